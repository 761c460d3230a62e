#pragma once
// Conversion between UTF-8 (the text of the program) and code page 932 (Shift_JIS as Windows
// writes it), the encoding of the attribute table. The mapping is that of glibc's iconv "CP932",
// compiled into the program (CodePage932Table.h): it is the same on every platform and needs
// nothing at run time. ASCII text takes a fast path that never reaches the tables.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// Converts UTF-8 text to code page 932 bytes. std::nullopt when the text is not valid UTF-8
/// or holds a character that code page 932 cannot represent (nothing is replaced by "?").
/// The compatibility mappings of the converter are accepted: U+00A5 YEN SIGN becomes 0x5C,
/// U+301C WAVE DASH becomes 0x81 0x60, and so on.
std::optional<std::string> Utf8ToCp932(std::string_view utf8) noexcept;

/// Like Utf8ToCp932, but every character that code page 932 cannot hold (and every byte of
/// invalid UTF-8) becomes one "?". Used where text that came out of a file must go back into
/// one: a U+FFFD that stood for an unreadable byte cannot be written as anything better.
std::string Utf8ToCp932Replacing(std::string_view utf8);

/// Converts code page 932 bytes to UTF-8. Bytes that are not valid code page 932 each become
/// U+FFFD; the conversion itself never fails.
std::string Cp932ToUtf8(std::string_view cp932);

/// True when `cp932` converts to Unicode and back to exactly the same bytes: every byte
/// belongs to a complete, valid character whose preferred code is the one used (0x87 0x9A and
/// 0xED 0x40, for example, come back as 0x81 0xE6 and 0xFA 0x5C, so they do not qualify).
/// Such bytes can be copied instead of being converted twice.
bool IsCp932RoundTrip(std::string_view cp932) noexcept;

/// True when `utf8` is valid UTF-8 that code page 932 can hold.
bool IsCp932Representable(std::string_view utf8) noexcept;

/// The characters that Japanese Windows writes as a code page 932 character which reads back
/// as another one: U+301C WAVE DASH and U+FF5E FULLWIDTH TILDE (0x81 0x60, read as U+FF5E),
/// U+2212 MINUS SIGN (0x81 0x7C, read as U+FF0D), U+2014 EM DASH (0x81 0x5C, read as U+2015),
/// U+2016 DOUBLE VERTICAL LINE (0x81 0x61, read as U+2225), U+00A2 CENT SIGN (0x81 0x91, read
/// as U+FFE0), U+00A3 POUND SIGN (0x81 0x92, read as U+FFE1) and U+00AC NOT SIGN (0x81 0xCA,
/// read as U+FFE2). Text typed on a Japanese system holds them, and Windows stores them so.
bool IsWindowsCp932Mapping(char32_t c) noexcept;

/// The first character of `utf8` (as UTF-8) that code page 932 cannot give back unchanged:
/// one without a code, or one whose code reads back as another character (U+00A5 YEN SIGN
/// becomes 0x5C, read as "\"). With `windowsMappings` the characters of
/// IsWindowsCp932Mapping are let through. Empty when every character comes back; the first
/// byte of invalid UTF-8 when the text is not UTF-8.
std::string FirstCharacterNotKept(std::string_view utf8, bool windowsMappings);

/// True when `utf8` is well-formed UTF-8 (no overlong forms, surrogates or values past
/// U+10FFFF).
bool IsValidUtf8(std::string_view utf8) noexcept;

/// True for the first byte of a double-byte character: 0x81-0x9F and 0xE0-0xFC.
constexpr bool IsCp932LeadByte(std::uint8_t byte) noexcept {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

/// Makes `cp932` exactly `width` bytes: pads it with spaces, or keeps its first `width` bytes.
/// When the cut would keep only the first byte of a double-byte character, that byte becomes a
/// space, so the result never ends in half a character. Characters are walked from the start.
void FitCp932ToWidth(std::string& cp932, std::size_t width);

} // namespace platform
