#pragma once
// Lines of text read from a stream of bytes a block at a time, each no longer than a set limit,
// so that reading never holds more than one block and one line however large the input is.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace textinput {

/// Reads lines from a source of bytes. A line ends at "\n", "\r\n" or a lone "\r" (as old
/// spreadsheets save), any of them in one input; a UTF-8 byte order mark at the very start of
/// the input is no part of the first line. A last line without a line end counts.
class LineReader {
public:
  /// Reads up to `size` bytes into `data`: how many were read, 0 at the end, -1 on an error.
  using ReadFunction = std::function<std::ptrdiff_t(char* data, std::size_t size)>;

  enum class Status {
    Line,      ///< `line` holds the next line
    TooLong,   ///< the next line passed the limit: Next skips the rest of it
    End,       ///< no more lines
    ReadError, ///< reading failed
  };

  /// `maxLine`: the longest line taken, in bytes, its line end not counted.
  LineReader(ReadFunction read, std::size_t maxLine);

  /// The next line, valid until the next call. TooLong is answered as soon as a line passes
  /// the limit, before the rest of it is read; `line` then holds its first `maxLine` bytes.
  Status Next(std::string_view& line);

  /// The 1-based number of the line last answered (TooLong included).
  std::int64_t number() const noexcept { return number_; }

private:
  // Reads more bytes behind those not yet taken; false at the end or on an error.
  bool Refill();

  ReadFunction read_;
  std::size_t maxLine_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::int64_t number_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  bool first_ = true;
  bool skipping_ = false; // the rest of a line too long is being passed over
  bool afterCr_ = false;
  std::size_t scanned_ = 0; // bytes from begin_ on known to hold no line end  // the last line
                            // ended at "\r": a "\n" next is part of its end
};

} // namespace textinput
