#pragma once
// The lines of an input file of the batch converters, read in large blocks.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StandardStreams.h"

namespace batch {

/// Reads the lines of an open input (not closed here). A last line without a newline
/// counts; a UTF-8 byte order mark at the very start of the input is not part of the first line.
class LineSource {
public:
  explicit LineSource(platform::InputStream& input);

  /// The next line without its newline, valid until the next call; false at the end of the
  /// input or on a read error.
  bool Next(std::string_view& line);

  /// True when reading failed; error() then says why, for a person to read.
  bool readError() const { return readError_; }
  const std::string& error() const { return input_.error(); }

private:
  static constexpr std::size_t kBlock = 1 << 20;

  void Refill();

  platform::InputStream& input_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool first_ = true;
  bool readError_ = false;
};

} // namespace batch
