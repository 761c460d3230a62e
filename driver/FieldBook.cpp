#include "driver/FieldBook.h"

#include <array>
#include <cctype>

namespace registration {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',';
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

} // namespace

void ReadFieldBook(std::string_view text, std::vector<FieldBookLine>& lines,
                   std::vector<FieldBookError>& errors) {
  if (text.starts_with(kByteOrderMark))
    text.remove_prefix(kByteOrderMark.size());
  bool headerPossible = true;
  std::int64_t number = 0;
  std::array<std::string_view, 4> fields;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r'))
      line.remove_suffix(1);

    // Up to four fields: a fourth is only there to say that there are too many.
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < line.size()) {
      while (at < line.size() && IsSeparator(line[at]))
        ++at;
      if (at == line.size())
        break;
      std::size_t stop = at;
      while (stop < line.size() && !IsSeparator(line[stop]))
        ++stop;
      if (count < fields.size())
        fields[count] = line.substr(at, stop - at);
      ++count;
      at = stop;
    }
    if (count == 0 || fields[0].starts_with('#'))
      continue;
    if (headerPossible) {
      headerPossible = false;
      if (count == 3 && EqualsIgnoringCase(fields[0], "NAME") &&
          EqualsIgnoringCase(fields[1], "X") && EqualsIgnoringCase(fields[2], "Y"))
        continue;
    }
    if (count != 3) {
      errors.push_back({number, "expected three fields NAME X Y, found " + std::to_string(count)});
      continue;
    }
    lines.push_back(
        {number, std::string(fields[0]), std::string(fields[1]), std::string(fields[2])});
  }
}

} // namespace registration
