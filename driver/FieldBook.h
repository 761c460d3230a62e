#pragma once
// Reading a field book: the points of a day's survey as text, one point a line, NAME X Y, as
// surveyors type it or a spreadsheet saves it (code page 932 or UTF-8, a header row, more
// columns after X and Y). Read line by line, so a book of any size costs a fixed amount of
// memory.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "textinput/ColumnNames.h"
#include "textinput/Encoding.h"
#include "textinput/LineReader.h"

namespace registration {

/// The longest line of a field book, in bytes: as long as the longest record a dBASE table can
/// have (65535 bytes), so no line a layer could hold is refused, and a line that could never
/// be held is refused before more of it is read.
inline constexpr std::size_t kLongestFieldBookLine = 65535;

/// One point line of a field book, as typed; valid until the reader reads on.
struct FieldBookLine {
  std::int64_t number = 0; ///< 1-based line number in its file
  std::string_view name;   ///< the point name, in UTF-8
  std::string_view xText;  ///< plane X, metres north
  std::string_view yText;  ///< plane Y, metres east
};

/// One line that is not a point, and why.
struct FieldBookError {
  std::int64_t number = 0;
  std::string reason;
};

/// Reads the lines of one field book. Fields are separated by blanks, tabs or commas (a run of
/// them counts as one); a carriage return before a line feed is dropped; blank lines and lines
/// whose first field starts with "#" are skipped; a UTF-8 byte order mark at the start is
/// skipped. The first line that is not blank or a comment is a header, and skipped, when it
/// names an X and a Y column (textinput::PointHeader: "NAME,X,Y", "点名,X座標,Y座標,標高"); its
/// columns then say where the name, X and Y are. Otherwise they are the first three fields.
/// Columns after those are ignored. Every point line must hold the name, X and Y.
class FieldBookReader {
public:
  enum class Result {
    Point,     ///< `line` holds a point
    Bad,       ///< the line numbered `line.number` is no point; `error` says why
    TooLong,   ///< the line numbered `line.number` is longer than kLongestFieldBookLine
    End,       ///< no more lines
    ReadError, ///< reading failed
  };

  /// Reads from `lines`, text in `encoding` (names are handed over in UTF-8).
  FieldBookReader(textinput::LineReader& lines, textinput::Encoding encoding);

  Result Next(FieldBookLine& line, std::string& error);

private:
  textinput::LineReader& lines_;
  textinput::Encoding encoding_;
  textinput::PointColumns columns_;
  bool headerPossible_ = true;
  std::string name_; // the last name in UTF-8
};

/// Reads all of `text` (in `encoding`): each point line goes to `onPoint`, each bad line to
/// `onError`, in line order.
void ReadFieldBook(std::string_view text, const std::function<void(const FieldBookLine&)>& onPoint,
                   const std::function<void(const FieldBookError&)>& onError,
                   textinput::Encoding encoding = textinput::Encoding::Utf8);

} // namespace registration
