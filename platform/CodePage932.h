#pragma once
// Conversion between UTF-8 (the text of the program) and code page 932 (Shift_JIS as Windows
// writes it), the encoding of the attribute table.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// Converts UTF-8 text to code page 932 bytes. std::nullopt when the text is not valid UTF-8
/// or holds a character that code page 932 cannot represent (nothing is replaced by "?").
std::optional<std::string> Utf8ToCp932(std::string_view utf8) noexcept;

/// Converts code page 932 bytes to UTF-8. Bytes that are not valid code page 932 each become
/// U+FFFD; the conversion itself never fails.
std::string Cp932ToUtf8(std::string_view cp932);

/// True when `utf8` is valid UTF-8 that code page 932 can hold.
bool IsCp932Representable(std::string_view utf8) noexcept;

}  // namespace platform
