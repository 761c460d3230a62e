#pragma once
// Reading a field book: the points of a day's survey as text, one point a line, NAME X Y.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace registration {

/// One point line of a field book, as typed; the views point into the text being read.
struct FieldBookLine {
  std::int64_t number = 0; ///< 1-based line number in its file
  std::string_view name;   ///< the point name
  std::string_view xText;  ///< plane X, metres north
  std::string_view yText;  ///< plane Y, metres east
};

/// One line that is not a point, and why.
struct FieldBookError {
  std::int64_t number = 0;
  std::string reason;
};

/// Reads the text of one field book line by line, without a copy of it. Fields are separated
/// by blanks, tabs or commas (a run of them counts as one); a carriage return before a line
/// feed is dropped; blank lines and lines whose first field starts with "#" are skipped; a
/// UTF-8 byte order mark at the start is skipped; the first line that is not blank or a comment
/// is a header, and skipped, when its fields read NAME, X, Y in any letter case. Every other
/// line must hold exactly three fields.
class FieldBookReader {
public:
  explicit FieldBookReader(std::string_view text);

  /// The next line that is a point (true, `error` empty) or that has another number of fields
  /// (true, `error` says so, `line.number` is its number); false at the end.
  bool Next(FieldBookLine& line, std::string& error);

private:
  std::string_view rest_;
  std::int64_t number_ = 0;
  bool headerPossible_ = true;
};

/// Reads all of `text`: each point line goes to `onPoint`, each bad line to `onError`, in
/// line order.
void ReadFieldBook(std::string_view text, const std::function<void(const FieldBookLine&)>& onPoint,
                   const std::function<void(const FieldBookError&)>& onError);

} // namespace registration
