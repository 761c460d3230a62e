#pragma once
// Standard output of the batch converters, written in large blocks.

#include <cstddef>
#include <string>

namespace batch {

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
