#pragma once
// Reading a field book: the points of a day's survey as text, one point a line, NAME X Y, as
// surveyors type it or a spreadsheet saves it (comma, tab or semicolon separated, quoted
// fields, code page 932 or UTF-8, a header row, more columns after X and Y). Read line by line, so
// a book of any size costs a fixed amount of memory.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textinput/BookRecords.h"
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
  std::int64_t number = 0; ///< 1-based line number in its file (the first, for a quoted
                           ///< field that spans lines)
  std::string_view name;   ///< the point name, in UTF-8
  std::string_view xText;  ///< plane X, metres north, as the plain decimal the book shows
  std::string_view yText;  ///< plane Y, metres east, likewise
  double x = 0, y = 0;     ///< the numbers they are
};

/// One line that is not a point, and why.
struct FieldBookError {
  std::int64_t number = 0;
  std::string reason;
};

/// Reads the lines of one field book, as a spreadsheet saves them (textinput::BookFields):
/// the separator is found once, from the first line that is not blank or a comment
/// (textinput::SeparatorOf); quoted fields may hold separators, blanks and line ends; blanks
/// around a field are not part of it. Blank lines, lines whose first character (blanks aside)
/// is "#", and lines whose fields are all empty are skipped. The first line read is a header,
/// and skipped, when it names an X and a Y column (textinput::PointHeader: "NAME,X,Y",
/// "点名,X座標,Y座標,標高"); its columns then say where the name, X and Y are. Otherwise they
/// are the first three fields. Every line must have as many fields as the header (or, without
/// one, the first point line) has columns, empty fields at its end aside. X and Y are read as
/// a spreadsheet shows numbers (textinput::PlainNumberText). Every field is read in the book's
/// encoding, and messages quote values in UTF-8.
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

  /// The header's names of the columns, in UTF-8 (empty without a header), once the first line
  /// was read.
  const std::vector<std::string>& header() const noexcept { return header_; }
  /// Where the name, X and Y are, once the first line was read.
  const textinput::PointColumns& columns() const noexcept { return columns_; }
  /// How many columns the book has (0 until a header or a point line said it).
  std::size_t width() const noexcept { return width_; }
  /// The fields of the last point, in UTF-8, valid until the reader reads on.
  const std::vector<std::string_view>& fields() const noexcept { return fields_; }

private:
  // The next record's fields in fields_ (decoded); a Result other than Point when there is none.
  Result NextRecord(std::int64_t& number, std::string& error);
  bool Number(std::size_t column, std::string& text, double& value, std::string& error);
  // Whether the point just read looks like X and Y written with decimal commas and split there.
  bool SplitByDecimalCommas() const;

  textinput::BookRecords records_;
  textinput::Encoding encoding_;
  textinput::PointColumns columns_;
  std::size_t width_ = 0; // the book's columns, 0 until known
  bool headerPossible_ = true;
  std::vector<std::string> header_;
  textinput::BookFields split_;
  std::string record_;               // a record of several lines joined
  std::vector<std::string> decoded_; // fields in UTF-8, for a book in code page 932
  std::vector<std::string_view> fields_;
  std::optional<std::size_t> badColumn_; // the first field not in the book's encoding
  std::string xText_, yText_;
};

/// Reads all of `text` (in `encoding`): each point line goes to `onPoint`, each bad line to
/// `onError`, in line order.
void ReadFieldBook(std::string_view text, const std::function<void(const FieldBookLine&)>& onPoint,
                   const std::function<void(const FieldBookError&)>& onError,
                   textinput::Encoding encoding = textinput::Encoding::Utf8);

} // namespace registration
