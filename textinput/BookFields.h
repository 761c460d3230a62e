#pragma once
// The fields of a line of a table of points as a spreadsheet saves it: one separator for the
// whole book, quoted fields as comma-separated files quote them, blanks around a field not
// part of it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace textinput {

/// What separates the fields of a book.
enum class Separator {
  Comma,
  Tab,
  Semicolon,
  Blanks, ///< runs of blanks and tabs: a book that uses no other separator
};

/// The separator of a book whose first line (its header, or its first point) is `line`: the
/// one of tab, semicolon and comma found most often outside double quotes and inside the blanks
/// at the line's ends (a tie goes to the first of them in that order), blanks when none of them
/// is there twice (a name, X and Y need two separators: one alone is part of a field).
/// `least`: how often a separator must be there to count (a line that stands for a whole book
/// needs two, where a line read on its own may hold a single X,Y pair).
Separator SeparatorOf(std::string_view line, std::size_t least = 2) noexcept;

/// The character `separator` stands for (a blank for Separator::Blanks).
char SeparatorChar(Separator separator) noexcept;

/// The fields of one line, split at `separator`.
class BookFields {
public:
  enum class Status {
    Fields,    ///< fields() holds the line's fields
    OpenQuote, ///< a quoted field goes on past the end of the text: more lines belong to it
    BadQuote,  ///< a closing quote is followed by something other than a separator or blanks
  };

  /// Splits `text` (one line, or lines joined by "\n" while a quote is open). Every separator
  /// counts, so an empty cell is an empty field, except that with Separator::Blanks a run of
  /// blanks counts as one and blanks at either end separate nothing. A field that starts with
  /// a double quote (blanks before it aside) runs to the next lone double quote; inside it
  /// separators, blanks and line ends are part of the field and "" stands for one double
  /// quote. Blanks (spaces, and tabs unless they separate) around a field are not part of it.
  Status Split(std::string_view text, Separator separator);

  /// The fields of the last Split that gave Status::Fields, valid until the next Split and
  /// while the text split is (unquoted fields are views into it).
  const std::vector<std::string_view>& fields() const noexcept { return fields_; }
  /// Whether field `i` was quoted (a quoted "#..." is no comment).
  bool quoted(std::size_t i) const noexcept { return quoted_[i] != 0; }

private:
  std::string text_; // the quoted fields' characters, quotes taken out
  std::vector<std::size_t> bounds_;
  std::vector<std::string_view> fields_;
  std::vector<char> quoted_;
};

} // namespace textinput
