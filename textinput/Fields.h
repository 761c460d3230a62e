#pragma once
// Splitting a line of text input into fields.

#include <cstddef>
#include <string>
#include <string_view>

namespace textinput {

/// True for the characters that separate fields: blank, tab, comma and carriage return.
inline bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\r';
}

/// The byte a book's record is written with before each of its fields (AppendBookRecord), so that
/// the converters split it exactly as the book did: no text of a book holds it.
inline constexpr char kFieldMark = '\x1F';

/// Appends `fields` as one line to `out`: kFieldMark and the character that separated them in
/// the book (`separator`), then kFieldMark before each field.
void AppendBookRecord(std::string& out, const std::string_view* fields, std::size_t count,
                      char separator);

/// The character that separated the fields of an AppendBookRecord `line` in its book; a blank for
/// any other line.
char RecordSeparator(std::string_view line) noexcept;

/// Splits `line` at runs of separators into at most `capacity` fields stored in `fields`;
/// returns the number of fields found, which is capacity + 1 when there are more. A line
/// that AppendBookRecord made is split at each kFieldMark instead, empty fields and all.
std::size_t SplitFields(std::string_view line, std::string_view* fields, std::size_t capacity);

/// The text of `line` from the start of `field` (a view into `line`, as SplitFields gives) to
/// its end, without the separators that end the line: the columns a converter passes through
/// (in an AppendBookRecord line, kFieldMark stands between them).
std::string_view RestFrom(std::string_view line, std::string_view field);

/// True when the line holds no field or its first field starts with "#": a line to skip.
bool IsBlankOrComment(std::string_view line);

} // namespace textinput
