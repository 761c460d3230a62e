/*
 * Decides which of two encodings a table declares, and converts, checks and fits text for it. Work
 * on code page 932 goes to the platform functions, while decoding, replacing and cutting UTF-8
 * step through the bytes with one shared character scanner. A byte that starts no well-formed
 * character is handled alone, so these loops move on at least one byte each time. The functions
 * keep no state between calls; a field's text is encoded first and then fitted, because widths
 * count encoded bytes.
 */
#include "shapefile/TableEncoding.h"

#include <algorithm>
#include <array>

#include "platform/CodePage932.h"

namespace shapefile {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Every ASCII character is itself in both encodings a table may use.
bool IsAscii(std::string_view text) {
  // OR-ing the bytes together keeps the top bit if one byte had it, so a single test after the
  // loop is enough; empty text counts as ASCII.
  unsigned char seen = 0;
  for (const char c : text)
    seen |= static_cast<unsigned char>(c);
  return seen < 0x80;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// `text` without blanks (and a UTF-8 byte-order mark) around it, upper-cased in ASCII.
std::string NormalisedName(std::string_view text) {
  // The mark is looked for only at the very start, before blanks are trimmed; one that follows a
  // blank stays in the name, which then matches nothing.
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    text.remove_prefix(3);
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  std::string name(text);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// Compares exactly, so `name` must already have come through NormalisedName: "utf-8" in lower case
// would not be found.
std::optional<TableEncoding> EncodingNamed(const std::string& name) {
  static constexpr std::array<std::string_view, 11> kCp932Names = {
      "932",       "CP932",    "MS932",  "WINDOWS-31J", "SJIS",    "SHIFT_JIS",
      "SHIFT-JIS", "SHIFTJIS", "X-SJIS", "CSSHIFTJIS",  "MS_KANJI"};
  static constexpr std::array<std::string_view, 3> kUtf8Names = {"UTF-8", "UTF8", "65001"};
  if (std::find(kCp932Names.begin(), kCp932Names.end(), name) != kCp932Names.end()) {
    return TableEncoding::Cp932;
  }
  if (std::find(kUtf8Names.begin(), kUtf8Names.end(), name) != kUtf8Names.end()) {
    return TableEncoding::Utf8;
  }
  return std::nullopt;
}

// The length of the well-formed UTF-8 character at the start of `text`, 0 when there is none
// (a stray continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a cut).
std::size_t Utf8CharacterLength(std::string_view text) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // Reads the first byte unchecked, so `text` must not be empty; the callers' loop conditions see
  // to that.
  const std::uint8_t b0 = byte(0);
  if (b0 < 0x80)
    return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF; // range of the second byte
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0)
      low = 0xA0; // no overlong forms
    if (b0 == 0xED)
      high = 0x9F; // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    // F0 8F BF BF would spell U+FFFF, which fits in three bytes, so the second byte must start at
    // 0x90.
    if (b0 == 0xF0)
      low = 0x90;
    if (b0 == 0xF4)
      high = 0x8F; // nothing past U+10FFFF
  } else {
    return 0;
  }
  // Has to come before the later bytes are read, or a character cut off at the end would be read
  // past the view.
  if (text.size() < length)
    return 0;
  if (byte(1) < low || byte(1) > high)
    return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80)
      return 0;
  }
  return length;
}

} // namespace

std::optional<TableEncoding> DeclaredEncoding(const std::optional<std::string>& cpgText,
                                              std::uint8_t languageDriver) noexcept {
  try {
    if (cpgText) {
      const std::string name = NormalisedName(*cpgText);
      // A name that is not blank settles the matter: an unlisted one gives std::nullopt here and
      // the driver byte is not consulted.
      if (!name.empty())
        return EncodingNamed(name);
    }
  } catch (...) {
    return std::nullopt;
  }
  switch (languageDriver) {
  case 0x00:
  case 0x13:
  case 0x57:
    return TableEncoding::Cp932;
  default:
    return std::nullopt;
  }
}

std::string_view CpgText(TableEncoding encoding) noexcept {
  return encoding == TableEncoding::Cp932 ? "932" : "UTF-8";
}

std::uint8_t LanguageDriverOf(TableEncoding encoding) noexcept {
  // DeclaredEncoding takes 0x00 for code page 932, so a UTF-8 table reads back as UTF-8 only with
  // its .cpg text.
  return encoding == TableEncoding::Cp932 ? 0x13 : 0x00;
}

std::string DecodeTableText(TableEncoding encoding, std::string_view bytes) {
  if (encoding == TableEncoding::Cp932)
    return platform::Cp932ToUtf8(bytes);
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = Utf8CharacterLength(bytes);
    // Only one byte is dropped, so a cut character gives several marks: "A" E3 81 becomes "A" and
    // two U+FFFD.
    if (length == 0) {
      text.append(kReplacement);
      bytes.remove_prefix(1);
    } else {
      text.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    }
  }
  return text;
}

std::optional<std::string> EncodeTableText(TableEncoding encoding, std::string_view text) {
  if (encoding == TableEncoding::Cp932)
    return platform::Utf8ToCp932(text);
  // Checked first, since the bytes are then copied unchanged.
  if (!platform::IsValidUtf8(text))
    return std::nullopt;
  return std::string(text);
}

std::string EncodeTableTextReplacing(TableEncoding encoding, std::string_view text) {
  if (encoding == TableEncoding::Cp932)
    return platform::Utf8ToCp932Replacing(text);
  std::string bytes;
  bytes.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = Utf8CharacterLength(text);
    if (length == 0) {
      bytes.push_back('?');
      text.remove_prefix(1);
    } else {
      bytes.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return bytes;
}

bool CanHoldText(TableEncoding encoding, std::string_view text) noexcept {
  if (IsAscii(text))
    return true;
  if (encoding == TableEncoding::Cp932)
    return platform::IsCp932Representable(text);
  return platform::IsValidUtf8(text);
}

void FitTableText(TableEncoding encoding, std::string& bytes, std::size_t width) {
  if (encoding == TableEncoding::Cp932) {
    platform::FitCp932ToWidth(bytes, width);
    return;
  }
  if (bytes.size() > width) {
    // Keep the whole characters that end within the width; a byte that starts no character
    // counts as one of its own.
    std::size_t kept = 0;
    // With width 4 and two three-byte characters, the first brings kept to 3, the second would
    // reach 6 and stops the loop, and one space fills the last byte.
    while (kept < width) {
      const std::size_t length =
          std::max<std::size_t>(1, Utf8CharacterLength(std::string_view(bytes).substr(kept)));
      if (kept + length > width)
        break;
      kept += length;
    }
    bytes.resize(kept);
  }
  bytes.resize(width, ' ');
}

} // namespace shapefile
