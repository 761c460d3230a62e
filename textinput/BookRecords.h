#pragma once
// The records of a book of text as a spreadsheet saves it: its lines, a quoted field that
// spans lines joined into one record, split into fields at the book's one separator.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textinput/BookFields.h"
#include "textinput/LineReader.h"

namespace textinput {

/// Splits `line`, a line read on its own rather than as part of a book (as programs that take
/// lines of several tools put together read them), into `fields`, and says in `separator` what
/// separated them: one comma or semicolon is enough, blanks at its ends are dropped, and in a
/// line with a single tab runs of tabs and blanks count as one.
BookFields::Status SplitOnItsOwn(std::string_view line, BookFields& fields, Separator& separator);

/// Reads the records of a book from `lines`. The separator is that of the first record
/// (SeparatorOf, over all the lines its quotes span). Skipped: blank lines, lines whose first
/// character (blanks and separators aside) is "#", and rows of nothing but blanks and
/// separators or of empty fields.
class BookRecords {
public:
  enum class Status {
    Record,    ///< fields() holds the next record's fields
    Bad,       ///< the record numbered number() is no record: problem() says why
    TooLong,   ///< the line numbered number() passed the limit of `lines`
    End,       ///< no more records
    ReadError, ///< reading failed
  };
  enum class Problem {
    StrayQuote,     ///< text follows a closing quote
    QuoteNotClosed, ///< a quote is not closed by the end of the book or within `maxRecord`
  };

  /// `maxRecord`: the longest record taken, in bytes, the line ends joined in it counted.
  BookRecords(LineReader& lines, std::size_t maxRecord) : lines_(lines), maxRecord_(maxRecord) {}

  Status Next();

  /// The 1-based number of the first line of the record last answered.
  std::int64_t number() const noexcept { return number_; }
  /// The fields of the last Record, in the book's bytes, valid until the next call.
  const std::vector<std::string_view>& fields() const noexcept { return split_.fields(); }
  Problem problem() const noexcept { return problem_; }
  /// The book's separator, once the first record was read.
  std::optional<Separator> separator() const noexcept { return separator_; }

private:
  // Appends the next line to record_; false (with the status to answer) when there is none.
  bool Join(Status& status);

  LineReader& lines_;
  std::size_t maxRecord_;
  std::optional<Separator> separator_;
  BookFields split_;
  std::string record_;
  std::int64_t number_ = 0;
  Problem problem_ = Problem::StrayQuote;
};

} // namespace textinput
