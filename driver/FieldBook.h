#pragma once
// Reading a field book: the points of a day's survey as text, one point a line, NAME X Y.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace registration {

/// One point line of a field book, as typed.
struct FieldBookLine {
  std::int64_t number = 0; ///< 1-based line number in its file
  std::string name;        ///< the point name
  std::string xText;       ///< plane X, metres north
  std::string yText;       ///< plane Y, metres east
};

/// One line that is not a point, and why.
struct FieldBookError {
  std::int64_t number = 0;
  std::string reason;
};

/// Splits the text of one field book into point lines. Fields are separated by blanks, tabs
/// or commas (a run of them counts as one); a carriage return before a line feed is dropped;
/// blank lines and lines whose first field starts with "#" are skipped; a UTF-8 byte order
/// mark at the start is skipped; the first line that is not blank or a comment is a header,
/// and skipped, when its fields read NAME, X, Y in any letter case. Every other line must hold
/// exactly three fields; a line that does not is added to `errors`.
void ReadFieldBook(std::string_view text, std::vector<FieldBookLine>& lines,
                   std::vector<FieldBookError>& errors);

} // namespace registration
