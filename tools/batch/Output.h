#pragma once
// Standard output of the batch converters, written in large blocks.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "textinput/Fields.h"

namespace batch {

/// Puts `rest`, the columns of the input line after the point, at the end of the output line
/// just appended to `out` (before its newline), after a separator: "," with `csv`, else " ".
/// The columns pass through as they were, as cs2cs passes them. Nothing when `rest` is empty.
/// The fields of a book's record (textinput::AppendBookRecord) are put one after the other with
/// `separator`, the character that separated them in the book.
inline void AppendRest(std::string& out, std::string_view rest, bool csv, char separator = ' ') {
  if (rest.empty())
    return;
  out.pop_back(); // the newline
  out += csv ? ',' : ' ';
  const std::size_t at = out.size();
  out += rest;
  // The fields of a book's record, each after the one before.
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), textinput::kFieldMark,
               separator);
  out += '\n';
}

class Output {
public:
  static constexpr std::size_t kBlock = 1 << 20;

  Output() { buffer_.reserve(kBlock + 4096); }

  /// The text not written yet; append lines to it, then call FlushIfFull.
  std::string& Buffer() { return buffer_; }

  void FlushIfFull() {
    if (buffer_.size() >= kBlock)
      Flush();
  }

  /// Writes out the buffer. After a failure nothing more is written and failed() is true.
  void Flush();

  bool failed() const { return failed_; }
  /// Why writing failed, for a person to read.
  const std::string& error() const { return error_; }

private:
  std::string buffer_;
  bool failed_ = false;
  std::string error_;
};

} // namespace batch
