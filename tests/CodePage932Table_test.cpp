// The compiled-in code page 932 mapping against the converter it was generated from, glibc's
// iconv "CP932": every byte, every byte pair and every Unicode character must come out as the
// converter has them. The library itself never calls iconv; only this test does.

#include "platform/CodePage932.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#if __has_include(<iconv.h>)
#include <iconv.h>

#include <cerrno>
#define HAVE_ICONV 1
#endif

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

#ifdef HAVE_ICONV
// Helpers of the comparison with iconv below (not on Windows, which has no iconv).
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string Name(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

bool IsLanguageTag(char32_t c) {
  return c >= 0xE0000 && c <= 0xE007F;
}
#endif

// Text read from a table goes back into it: a character that was readable must never come
// back as "?". Every code that decodes must have its character encode again.
TEST(CodePage932Table, EveryReadableCharacterWritesBack) {
  for (unsigned first = 0; first < 256; ++first) {
    for (unsigned second = 0; second < 257; ++second) { // 256: the single byte alone
      std::string bytes(1, static_cast<char>(first));
      if (second < 256)
        bytes += static_cast<char>(second);
      const std::string text = platform::Cp932ToUtf8(bytes);
      if (text.find(kFffd) != std::string::npos)
        continue; // not all of it was readable
      const std::optional<std::string> back = platform::Utf8ToCp932(text);
      ASSERT_TRUE(back.has_value()) << testing::PrintToString(bytes) << " reads as " << text;
      ASSERT_EQ(platform::Cp932ToUtf8(*back), text) << testing::PrintToString(bytes);
    }
  }
}

#ifdef HAVE_ICONV

// iconv, used the way the library used it before it had its own tables.
class Iconv {
public:
  Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~Iconv() {
    if (ok())
      ::iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of `in` as the converter takes, appending to `out`; false when it stopped
  // early, with `in` advanced to the byte that stopped it.
  bool Convert(std::string_view& in, std::string& out) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (!in.empty()) {
      char buffer[256];
      char* src = const_cast<char*>(in.data());
      size_t srcLeft = in.size();
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      const size_t result = ::iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      const int error = result == static_cast<size_t>(-1) ? errno : 0;
      out.append(buffer, dst);
      in.remove_prefix(in.size() - srcLeft);
      if (error != 0 && error != E2BIG)
        return false;
    }
    return true;
  }

private:
  iconv_t cd_;
};

class CodePage932AgainstIconv : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(decoder_.ok()) << "iconv cannot convert from CP932: nothing to compare with";
    ASSERT_TRUE(encoder_.ok()) << "iconv cannot convert to CP932: nothing to compare with";
  }

  // What iconv makes of `cp932`: each byte it stops at becomes U+FFFD on its own.
  std::string IconvDecode(std::string_view cp932) {
    std::string out;
    while (!decoder_.Convert(cp932, out)) {
      out += kFffd;
      cp932.remove_prefix(1);
    }
    return out;
  }

  std::optional<std::string> IconvEncode(std::string_view utf8) {
    std::string out;
    if (!encoder_.Convert(utf8, out))
      return std::nullopt;
    return out;
  }

  Iconv decoder_{"UTF-8", "CP932"};
  Iconv encoder_{"CP932", "UTF-8"};
};

TEST_F(CodePage932AgainstIconv, EveryByteAndBytePairDecodesAsIconvDecodesIt) {
  std::vector<std::string> inputs;
  for (unsigned first = 0; first < 256; ++first) {
    inputs.emplace_back(1, static_cast<char>(first));
    for (unsigned second = 0; second < 256; ++second)
      inputs.push_back({static_cast<char>(first), static_cast<char>(second)});
  }
  int mismatches = 0;
  for (const std::string& bytes : inputs) {
    const std::string expected = IconvDecode(bytes);
    const std::optional<std::string> back = IconvEncode(expected);
    const bool roundTrip = back == bytes;
    const std::string ours = platform::Cp932ToUtf8(bytes);
    if (ours != expected || platform::IsCp932RoundTrip(bytes) != roundTrip) {
      ADD_FAILURE() << testing::PrintToString(bytes) << ": iconv gives "
                    << testing::PrintToString(expected) << (roundTrip ? ", which" : ", which not")
                    << " encodes back to the same bytes; the table gives "
                    << testing::PrintToString(ours);
      ASSERT_LT(++mismatches, 20);
    }
  }
}

TEST_F(CodePage932AgainstIconv, EveryCharacterEncodesAsIconvEncodesIt) {
  int mismatches = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF)
      continue;
    const std::string utf8 = Utf8(c);
    std::optional<std::string> expected = IconvEncode(utf8);
    if (IsLanguageTag(c)) {
      // glibc drops these instead of refusing them; the table refuses them.
      ASSERT_EQ(expected, std::optional<std::string>("")) << Name(c);
      expected = std::nullopt;
    }
    const std::optional<std::string> ours = platform::Utf8ToCp932(utf8);
    const bool agrees = ours == expected &&
                        platform::IsCp932Representable(utf8) == expected.has_value() &&
                        platform::Utf8ToCp932Replacing(utf8) == expected.value_or("?");
    if (!agrees) {
      ADD_FAILURE() << Name(c) << ": iconv gives " << testing::PrintToString(expected)
                    << ", the table " << testing::PrintToString(ours);
      ASSERT_LT(++mismatches, 20);
    }
  }
}

TEST_F(CodePage932AgainstIconv, TextDecodesAsIconvDecodesIt) {
  // Strings of bytes around every boundary of the code page: how reading goes on after a byte
  // that is no character, or after half of one, must not differ either.
  const unsigned char alphabet[] = {0x00, 0x3F, 0x40, 0x5C, 0x7E, 0x7F, 0x80, 0x81, 0x82,
                                    0x84, 0x85, 0x87, 0x9F, 0xA0, 0xA1, 0xDF, 0xE0, 0xEA,
                                    0xEB, 0xED, 0xEF, 0xF0, 0xF9, 0xFA, 0xFC, 0xFD, 0xFF};
  std::uint32_t state = 932;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  for (int round = 0; round < 50000; ++round) {
    std::string bytes(next() % 9, '\0');
    for (char& b : bytes)
      b = static_cast<char>(alphabet[next() % sizeof alphabet]);
    ASSERT_EQ(platform::Cp932ToUtf8(bytes), IconvDecode(bytes)) << testing::PrintToString(bytes);
  }
}

#else

TEST(CodePage932AgainstIconv, NeedsIconvToCompareWith) {
  GTEST_SKIP() << "this platform has no iconv to compare the table with";
}

#endif

} // namespace
