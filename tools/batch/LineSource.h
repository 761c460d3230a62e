#pragma once
// The lines of an input file of the batch converters, read in large blocks.

#include <cstddef>
#include <string_view>
#include <vector>

namespace batch {

/// Reads the lines of an open file descriptor (not closed here). A last line without a newline
/// counts; a UTF-8 byte order mark at the very start of the input is not part of the first line.
class LineSource {
public:
  explicit LineSource(int fd);

  /// The next line without its newline, valid until the next call; false at the end of the
  /// input or on a read error.
  bool Next(std::string_view& line);

  /// True when reading failed; error() is then the errno value.
  bool readError() const { return readError_; }
  int error() const { return error_; }

private:
  static constexpr std::size_t kBlock = 1 << 20;

  void Refill();

  int fd_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool first_ = true;
  bool readError_ = false;
  int error_ = 0;
};

} // namespace batch
