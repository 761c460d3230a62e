/*
 * Writes a book record's fields as one marked line and splits lines back into fields. SplitFields
 * and RecordSeparator know such a line by its leading kFieldMark; other lines split at runs of
 * separators. The fields are views, so the line must outlive them.
 */
#include "textinput/Fields.h"

#include <algorithm>

namespace textinput {

void AppendBookRecord(std::string& out, const std::string_view* fields, std::size_t count,
                      char separator) {
  out += kFieldMark;
  out += separator;
  for (std::size_t i = 0; i < count; ++i) {
    out += kFieldMark;
    out.append(fields[i]);
  }
}

std::size_t SplitFields(std::string_view line, std::string_view* fields, std::size_t capacity) {
  std::size_t count = 0;
  if (line.size() >= 2 && line.front() == kFieldMark) {
    // No fields at all; a single empty field would add its own mark, making three bytes.
    if (line.size() == 2)
      return 0;
    // Starts past both marks and the separator. With "a" and an empty field, the second search
    // begins at 5, the line's size, and stores the empty field.
    for (std::size_t at = 3;;) {
      const std::size_t end = std::min(line.find(kFieldMark, at), line.size());
      if (count == capacity)
        return capacity + 1;
      fields[count++] = line.substr(at, end - at);
      if (end == line.size())
        return count;
      at = end + 1;
    }
  }
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (true) {
    while (i < n && IsSeparator(line[i]))
      ++i;
    if (i == n)
      return count;
    const std::size_t start = i;
    while (i < n && !IsSeparator(line[i]))
      ++i;
    if (count == capacity)
      return capacity + 1;
    fields[count++] = line.substr(start, i - start);
  }
}

char RecordSeparator(std::string_view line) noexcept {
  return line.size() >= 2 && line.front() == kFieldMark ? line[1] : ' ';
}

std::string_view RestFrom(std::string_view line, std::string_view field) {
  std::string_view rest = line.substr(static_cast<std::size_t>(field.data() - line.data()));
  // Trailing empty fields of a record go too.
  while (!rest.empty() && (IsSeparator(rest.back()) || rest.back() == kFieldMark))
    rest.remove_suffix(1);
  return rest;
}

bool IsBlankOrComment(std::string_view line) {
  for (const char c : line) {
    if (!IsSeparator(c))
      return c == '#';
  }
  return true;
}

} // namespace textinput
