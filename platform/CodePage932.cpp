#include "platform/CodePage932.h"

#include <iconv.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

bool IsAscii(std::string_view text) noexcept {
  // Eight bytes at a time: this check runs over every field of a table being written.
  const char* p = text.data();
  size_t n = text.size();
  std::uint64_t seen = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    seen |= word;
  }
  for (; n > 0; ++p, --n)
    seen |= static_cast<unsigned char>(*p);
  return (seen & 0x8080808080808080ULL) == 0;
}

// One iconv descriptor per direction and thread, opened on first use: opening costs far more
// than converting a field, and a descriptor must not be shared between threads.
class Converter {
public:
  Converter(const char* to, const char* from) noexcept : cd_(::iconv_open(to, from)) {}
  ~Converter() {
    if (ok())
      ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const noexcept { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of `in` as it can, appending to `out`. Returns 0 when all of it was
  // converted, otherwise errno of the stop (EILSEQ, EINVAL) with `in` advanced to the byte that
  // stopped it.
  int Convert(std::string_view& in, std::string& out) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr); // back to the initial state
    while (!in.empty()) {
      const size_t before = out.size();
      const size_t room = in.size() * 4 + 16;
      out.resize(before + room);
      char* src = const_cast<char*>(in.data());
      size_t srcLeft = in.size();
      char* dst = out.data() + before;
      size_t dstLeft = room;
      const size_t result = ::iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      const int error = result == static_cast<size_t>(-1) ? errno : 0;
      out.resize(before + (room - dstLeft));
      in.remove_prefix(in.size() - srcLeft);
      if (error == E2BIG)
        continue;
      if (error != 0)
        return error;
    }
    return 0;
  }

private:
  iconv_t cd_;
};

Converter& ToCp932() {
  thread_local Converter converter("CP932", "UTF-8");
  return converter;
}

Converter& FromCp932() {
  thread_local Converter converter("UTF-8", "CP932");
  return converter;
}

// Length of the UTF-8 sequence that starts at text[0] when it is well-formed, otherwise 0.
size_t Utf8SequenceLength(std::string_view text) noexcept {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80)
    return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0)
      low = 0xA0; // overlong
    if (b0 == 0xED)
      high = 0x9F; // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0)
      low = 0x90; // overlong
    if (b0 == 0xF4)
      high = 0x8F; // past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length)
    return 0;
  if (byte(1) < low || byte(1) > high)
    return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF)
      return 0;
  }
  return length;
}

} // namespace

bool IsValidUtf8(std::string_view utf8) noexcept {
  while (!utf8.empty()) {
    const size_t length = Utf8SequenceLength(utf8);
    if (length == 0)
      return false;
    utf8.remove_prefix(length);
  }
  return true;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) noexcept {
  try {
    if (IsAscii(utf8))
      return std::string(utf8);
    // Checked here rather than left to the converter, so that what counts as valid does not
    // depend on its leniency.
    if (!IsValidUtf8(utf8))
      return std::nullopt;
    Converter& converter = ToCp932();
    if (!converter.ok())
      return std::nullopt;
    std::string out;
    out.reserve(utf8.size());
    if (converter.Convert(utf8, out) != 0)
      return std::nullopt;
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

std::string Utf8ToCp932Replacing(std::string_view utf8) {
  if (IsAscii(utf8))
    return std::string(utf8);
  Converter& converter = ToCp932();
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    // Hand the converter only the well-formed stretch, then replace what stopped it.
    size_t valid = 0;
    while (valid < utf8.size()) {
      const size_t length = Utf8SequenceLength(utf8.substr(valid));
      if (length == 0)
        break;
      valid += length;
    }
    std::string_view stretch = utf8.substr(0, valid);
    if (converter.ok()) {
      while (!stretch.empty() && converter.Convert(stretch, out) != 0) {
        out.push_back('?');
        stretch.remove_prefix(std::max<size_t>(1, Utf8SequenceLength(stretch)));
      }
    } else {
      for (size_t i = 0; i < stretch.size(); i += Utf8SequenceLength(stretch.substr(i))) {
        const unsigned char c = static_cast<unsigned char>(stretch[i]);
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
      }
    }
    utf8.remove_prefix(valid);
    if (!utf8.empty()) { // one byte of invalid UTF-8
      out.push_back('?');
      utf8.remove_prefix(1);
    }
  }
  return out;
}

std::string Cp932ToUtf8(std::string_view cp932) {
  if (IsAscii(cp932))
    return std::string(cp932);
  Converter& converter = FromCp932();
  std::string out;
  out.reserve(cp932.size() * 3 / 2 + 4);
  while (!cp932.empty()) {
    if (converter.ok() && converter.Convert(cp932, out) == 0)
      break;
    // The converter stopped at a byte it cannot read (or could not be opened at all): that
    // byte alone becomes U+FFFD and reading goes on with the next one, which may well be the
    // start of a valid character.
    const unsigned char c = static_cast<unsigned char>(cp932.front());
    if (converter.ok() || c >= 0x80) {
      out += kReplacementCharacter;
    } else {
      out.push_back(static_cast<char>(c));
    }
    cp932.remove_prefix(1);
  }
  return out;
}

bool IsCp932Representable(std::string_view utf8) noexcept {
  return Utf8ToCp932(utf8).has_value();
}

namespace {

// Which single bytes and which byte pairs survive a conversion to Unicode and back, found once
// by asking the converter itself.
class RoundTripTable {
public:
  RoundTripTable() {
    for (unsigned b = 0; b < 256; ++b) {
      const std::string bytes(1, static_cast<char>(b));
      single_[b] = !IsCp932LeadByte(static_cast<std::uint8_t>(b)) && Survives(bytes);
    }
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsCp932LeadByte(static_cast<std::uint8_t>(lead)))
        continue;
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
        const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
        pair_[(lead << 8) | trail] = Survives(bytes);
      }
    }
  }

  bool Check(std::string_view cp932) const noexcept {
    const size_t n = cp932.size();
    size_t i = 0;
    while (i < n) {
      const auto b = static_cast<std::uint8_t>(cp932[i]);
      if (single_[b]) {
        ++i;
      } else if (i + 1 < n && pair_[(b << 8) | static_cast<std::uint8_t>(cp932[i + 1])]) {
        i += 2;
      } else {
        return false;
      }
    }
    return true;
  }

private:
  static bool Survives(const std::string& bytes) {
    // An unreadable byte decodes to U+FFFD, which does not encode: such bytes fail here.
    const std::optional<std::string> back = Utf8ToCp932(Cp932ToUtf8(bytes));
    return back && *back == bytes;
  }

  std::bitset<256> single_;
  std::bitset<65536> pair_;
};

} // namespace

bool IsCp932RoundTrip(std::string_view cp932) noexcept {
  if (IsAscii(cp932))
    return true;
  try {
    static const RoundTripTable table;
    return table.Check(cp932);
  } catch (...) {
    return false;
  }
}

void FitCp932ToWidth(std::string& cp932, std::size_t width) {
  if (cp932.size() < width) {
    cp932.append(width - cp932.size(), ' ');
    return;
  }
  std::size_t i = 0;
  while (i < width) {
    if (IsCp932LeadByte(static_cast<std::uint8_t>(cp932[i]))) {
      if (i + 1 == width) {
        cp932[i] = ' '; // the second byte falls outside the width
        break;
      }
      i += 2;
    } else {
      ++i;
    }
  }
  cp932.resize(width);
}

} // namespace platform
