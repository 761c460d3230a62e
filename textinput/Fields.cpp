/*
 * Cuts a line into views that point into the caller's text; nothing is copied, so the fields last
 * only as long as that text does.
 */
#include "textinput/Fields.h"

namespace textinput {

std::size_t SplitFields(std::string_view line, std::string_view* fields, std::size_t capacity) {
  std::size_t count = 0;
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
    // Tested only once a further field has been found, so a line of exactly `capacity` fields is
    // not reported as having more.
    if (count == capacity)
      return capacity + 1;
    fields[count++] = line.substr(start, i - start);
  }
}

std::string_view RestFrom(std::string_view line, std::string_view field) {
  std::string_view rest = line.substr(static_cast<std::size_t>(field.data() - line.data()));
  while (!rest.empty() && IsSeparator(rest.back()))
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
