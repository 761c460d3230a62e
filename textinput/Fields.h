#pragma once
// Splitting a line of text input into fields.

#include <cstddef>
#include <string_view>

namespace textinput {

/// True for the characters that separate fields: blank, tab, comma and carriage return.
inline bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\r';
}

/// Splits `line` at runs of separators into at most `capacity` fields stored in `fields`;
/// returns the number of fields found, which is capacity + 1 when there are more.
std::size_t SplitFields(std::string_view line, std::string_view* fields, std::size_t capacity);

/// The text of `line` from the start of `field` (a view into `line`, as SplitFields gives) to
/// its end, without the separators that end the line: the columns a converter passes through.
std::string_view RestFrom(std::string_view line, std::string_view field);

/// True when the line holds no field or its first field starts with "#": a line to skip.
bool IsBlankOrComment(std::string_view line);

} // namespace textinput
