// Writes platform/CodePage932Table.cpp: the code page 932 mapping of the host's iconv "CP932"
// (GNU libc's), in both directions, as static data. The programs use that file and never iconv,
// so they convert the same on every platform and need nothing at run time.
//
// Run it on a GNU/Linux host after a change of the table's layout (or to follow glibc):
//   cmake --build build --target cp932-table
// or by hand, from the top of the repository:
//   c++ -std=c++20 -O2 -I. platform/cp932-table/generate.cpp -o /tmp/cp932-generate
//   /tmp/cp932-generate platform/CodePage932Table.cpp
//
// Every single byte, every byte pair and every Unicode scalar value is put to the converter
// one at a time. The generator stops with a message, writing nothing, when the converter does
// something the table cannot express (a pair whose first byte is no lead byte, a character
// outside the Basic Multilingual Plane, a code that does not decode). One difference is made on
// purpose: the language tags, which glibc drops, get no code (see below).

#include <gnu/libc-version.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/CodePage932.h"
#include "platform/CodePage932Table.h"

namespace {

using platform::cp932::kDoubleByteColumns;
using platform::cp932::kFirstTrailByte;
using platform::cp932::kLastTrailByte;
using platform::cp932::kLeadByteCount;
using platform::cp932::kNoCharacter;
using platform::cp932::kNoCode;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "cp932-table: %s\n", why.c_str());
  std::exit(1);
}

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

class Converter {
public:
  Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      Fail(std::string("iconv cannot convert from ") + from + " to " + to);
  }
  ~Converter() { ::iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The whole of `in` converted, or nothing when the converter refuses any of it.
  std::optional<std::string> Convert(const std::string& in) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char out[64];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out;
    size_t dstLeft = sizeof out;
    if (::iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0)
      return std::nullopt;
    if (::iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1))
      return std::nullopt;
    return std::string(out, dst);
  }

private:
  iconv_t cd_;
};

std::string Utf32(char32_t c) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>((c >> (8 * i)) & 0xFF);
  return bytes;
}

// The one character `bytes` decode to, or kNoCharacter when they are not exactly one.
char32_t DecodeOne(Converter& decoder, const std::string& bytes) {
  const std::optional<std::string> utf32 = decoder.Convert(bytes);
  if (!utf32 || utf32->size() != 4)
    return kNoCharacter;
  char32_t c = 0;
  for (int i = 3; i >= 0; --i)
    c = (c << 8) | static_cast<unsigned char>((*utf32)[i]);
  return c;
}

struct Table {
  std::vector<char16_t> single = std::vector<char16_t>(256, kNoCharacter);
  // By lead row and trail byte minus kFirstTrailByte.
  std::vector<char16_t> pairs =
      std::vector<char16_t>(kLeadByteCount * kDoubleByteColumns, kNoCharacter);
  std::vector<std::uint16_t> codes = std::vector<std::uint16_t>(0x10000, kNoCode);
  std::size_t singleCount = 0, pairCount = 0, encodedCount = 0, compatibilityCount = 0;
};

char16_t ToTableCharacter(char32_t c, const std::string& what) {
  if (c > 0xFFFF || c == kNoCharacter || (c >= 0xD800 && c <= 0xDFFF))
    Fail(what + " decodes to U+" + Hex(static_cast<unsigned>(c), 4) +
         ", which the table cannot hold");
  return static_cast<char16_t>(c);
}

Table Build() {
  Table table;
  Converter decoder("UTF-32LE", "CP932");
  Converter encoder("CP932", "UTF-32LE");

  for (unsigned b = 0; b < 256; ++b) {
    const char32_t c = DecodeOne(decoder, std::string(1, static_cast<char>(b)));
    if (c == kNoCharacter)
      continue;
    if (platform::IsCp932LeadByte(static_cast<std::uint8_t>(b)))
      Fail("lead byte " + Hex(b, 2) + " decodes on its own");
    table.single[b] = ToTableCharacter(c, "byte " + Hex(b, 2));
    ++table.singleCount;
  }
  for (unsigned first = 0x80; first < 256; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      const std::string bytes{static_cast<char>(first), static_cast<char>(second)};
      const char32_t c = DecodeOne(decoder, bytes);
      if (c == kNoCharacter)
        continue;
      const std::string what = "code " + Hex(first, 2) + " " + Hex(second, 2);
      if (!platform::IsCp932LeadByte(static_cast<std::uint8_t>(first)))
        Fail(what + " decodes, but its first byte is no lead byte");
      if (second < kFirstTrailByte || second > kLastTrailByte)
        Fail(what + " decodes, but its second byte lies outside the table");
      table.pairs[platform::cp932::LeadRow(static_cast<std::uint8_t>(first)) * kDoubleByteColumns +
                  (second - kFirstTrailByte)] = ToTableCharacter(c, what);
      ++table.pairCount;
    }
  }

  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF)
      continue; // surrogates are no characters
    const std::optional<std::string> bytes = encoder.Convert(Utf32(c));
    if (!bytes)
      continue;
    const std::string what = "U+" + Hex(static_cast<unsigned>(c), 4);
    if (bytes->empty()) {
      // glibc drops the language tags U+E0000-U+E007F in every conversion to a code page.
      // That is no mapping of code page 932, and a character that vanishes silently is text
      // changed without a word: the table leaves them without a code, so they are refused.
      if (c >= 0xE0000 && c <= 0xE007F)
        continue;
      Fail(what + " encodes to nothing");
    }
    if (c > 0xFFFF)
      Fail(what + " encodes, but the table holds only the Basic Multilingual Plane");
    std::uint16_t code = 0;
    char16_t back = kNoCharacter;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>((*bytes)[i]); };
    if (bytes->size() == 1) {
      code = byte(0);
      back = table.single[code];
    } else if (bytes->size() == 2 && platform::IsCp932LeadByte(byte(0)) &&
               byte(1) >= kFirstTrailByte && byte(1) <= kLastTrailByte) {
      code = static_cast<std::uint16_t>((byte(0) << 8) | byte(1));
      back = table.pairs[platform::cp932::LeadRow(byte(0)) * kDoubleByteColumns +
                         (byte(1) - kFirstTrailByte)];
    }
    if (back == kNoCharacter)
      Fail(what + " encodes to bytes that do not decode");
    table.codes[c] = code;
    ++table.encodedCount;
    if (back != c)
      ++table.compatibilityCount;
  }
  // Text read from a table goes back into it: every character that decodes must encode.
  for (unsigned b = 0; b < 256; ++b) {
    if (table.single[b] != kNoCharacter && table.codes[table.single[b]] == kNoCode)
      Fail("byte " + Hex(b, 2) + " decodes to a character without a code");
  }
  for (std::size_t i = 0; i < table.pairs.size(); ++i) {
    if (table.pairs[i] != kNoCharacter && table.codes[table.pairs[i]] == kNoCode)
      Fail("a double-byte code decodes to U+" + Hex(table.pairs[i], 4) + ", which has no code");
  }
  return table;
}

// Bit i % 32 of word i / 32 for each of 256 byte values, set when `holds(i)`, as two rows of
// four hexadecimal words.
template <class Holds> std::string RoundTripBits(Holds holds, const std::string& indent) {
  std::string out;
  for (unsigned word = 0; word < 8; ++word) {
    std::uint32_t bits = 0;
    for (unsigned bit = 0; bit < 32; ++bit) {
      if (holds(word * 32 + bit))
        bits |= std::uint32_t{1} << bit;
    }
    out += (word % 4 == 0 ? indent : " ") + "0x" + Hex(bits, 8) + ",";
    if (word % 4 == 3)
      out += '\n';
  }
  return out;
}

// Writes `values` as rows of eight hexadecimal numbers.
void WriteValues(std::string& out, const std::uint16_t* values, std::size_t count,
                 const std::string& indent) {
  for (std::size_t i = 0; i < count; i += 8) {
    out += indent;
    for (std::size_t j = i; j < i + 8 && j < count; ++j) {
      out += "0x" + Hex(values[j], 4) + ",";
      if (j + 1 < i + 8 && j + 1 < count)
        out += ' ';
    }
    out += '\n';
  }
}

std::string Render(const Table& table) {
  // Unicode blocks of 256 characters: the empty one first, then each one that holds a code.
  std::vector<std::uint8_t> pageOf(256, 0);
  std::vector<unsigned> pages;
  for (unsigned page = 0; page < 256; ++page) {
    for (unsigned low = 0; low < 256; ++low) {
      if (table.codes[(page << 8) | low] != kNoCode) {
        pages.push_back(page);
        pageOf[page] = static_cast<std::uint8_t>(pages.size()); // row 0 is the empty block
        break;
      }
    }
  }
  if (pages.size() >= 256)
    Fail("too many Unicode blocks for one byte of index");

  std::string out;
  out += "// Generated by platform/cp932-table/generate.cpp from the iconv \"CP932\" of GNU libc " +
         std::string(gnu_get_libc_version()) + ".\n// Do not edit; regenerate instead.\n";
  out += "//\n// " + std::to_string(table.singleCount) + " single-byte and " +
         std::to_string(table.pairCount) + " double-byte codes decode; " +
         std::to_string(table.encodedCount) + " characters encode, " +
         std::to_string(table.compatibilityCount) +
         " of them\n// to a code that decodes to another character.\n";
  out += "// clang-format off\n\n#include \"platform/CodePage932Table.h\"\n\n";
  out += "namespace platform::cp932 {\n\n";

  out += "const char16_t kSingleByte[256] = {\n";
  std::vector<std::uint16_t> values(table.single.begin(), table.single.end());
  WriteValues(out, values.data(), values.size(), "    ");
  out += "};\n\n";

  out += "const char16_t kDoubleByte[kLeadByteCount][kDoubleByteColumns] = {\n";
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!platform::IsCp932LeadByte(static_cast<std::uint8_t>(lead)))
      continue;
    out += "    { // " + Hex(lead, 2) + " " + Hex(kFirstTrailByte, 2) + " to " + Hex(lead, 2) +
           " " + Hex(kLastTrailByte, 2) + "\n";
    values.assign(table.pairs.begin() + platform::cp932::LeadRow(static_cast<std::uint8_t>(lead)) *
                                            kDoubleByteColumns,
                  table.pairs.begin() +
                      (platform::cp932::LeadRow(static_cast<std::uint8_t>(lead)) + 1) *
                          kDoubleByteColumns);
    WriteValues(out, values.data(), values.size(), "        ");
    out += "    },\n";
  }
  out += "};\n\n";

  // A code comes back unchanged when it decodes and its character encodes to it again.
  const auto comesBack = [&](char16_t c, unsigned code) {
    return c != kNoCharacter && table.codes[c] == code;
  };
  out += "const std::uint32_t kRoundTripSingle[8] = {\n" +
         RoundTripBits([&](unsigned b) { return comesBack(table.single[b], b); }, "    ") +
         "};\n\n";
  out += "const std::uint32_t kRoundTripPair[kLeadByteCount][8] = {\n";
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!platform::IsCp932LeadByte(static_cast<std::uint8_t>(lead)))
      continue;
    const std::size_t row = platform::cp932::LeadRow(static_cast<std::uint8_t>(lead));
    const auto holds = [&](unsigned trail) {
      return trail >= kFirstTrailByte && trail <= kLastTrailByte &&
             comesBack(table.pairs[row * kDoubleByteColumns + (trail - kFirstTrailByte)],
                       (lead << 8) | trail);
    };
    out += "    { // " + Hex(lead, 2) + "\n" + RoundTripBits(holds, "        ") + "    },\n";
  }
  out += "};\n\n";

  out += "const std::uint8_t kEncodeBlock[256] = {\n";
  values.assign(pageOf.begin(), pageOf.end());
  for (std::size_t i = 0; i < 256; i += 16) {
    out += "    ";
    for (std::size_t j = i; j < i + 16; ++j)
      out += std::to_string(values[j]) + (j + 1 < i + 16 ? ", " : ",");
    out += '\n';
  }
  out += "};\n\n";

  out += "const std::uint16_t kEncodeCode[" + std::to_string(pages.size() + 1) + "][256] = {\n";
  out += "    { // no character of the block has a code\n";
  values.assign(256, kNoCode);
  WriteValues(out, values.data(), values.size(), "        ");
  out += "    },\n";
  for (unsigned page : pages) {
    out += "    { // U+" + Hex(page << 8, 4) + " to U+" + Hex((page << 8) | 0xFF, 4) + "\n";
    WriteValues(out, &table.codes[page << 8], 256, "        ");
    out += "    },\n";
  }
  out += "};\n\n} // namespace platform::cp932\n";
  return out;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  const std::string text = Render(Build());
  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
      std::fclose(file) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
