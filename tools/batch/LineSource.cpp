/*
 * Hands out lines as views into one buffer, refilled from the input whenever no newline is left
 * between begin_ and end_. Refill moves or reallocates those bytes, which is why a line lasts only
 * until the next call.
 */
#include "tools/batch/LineSource.h"

#include <cstring>

namespace batch {

LineSource::LineSource(platform::InputStream& input) : input_(input), buffer_(kBlock) {}

bool LineSource::Next(std::string_view& line) {
  while (true) {
    const char* start = buffer_.data() + begin_;
    const void* nl = std::memchr(start, '\n', end_ - begin_);
    if (nl != nullptr || eof_) {
      if (nl == nullptr && begin_ == end_)
        return false;
      const std::size_t length =
          nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - start)
                        : end_ - begin_;
      line = std::string_view(start, length);
      begin_ += nl != nullptr ? length + 1 : length;
      if (first_) {
        // Editors on Windows start UTF-8 files with a byte order mark.
        first_ = false;
        if (line.starts_with("\xEF\xBB\xBF"))
          line.remove_prefix(3);
      }
      return true;
    }
    Refill();
  }
}

void LineSource::Refill() {
  // Keep the unfinished line at the front and make room behind it.
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // Still full after the move, the buffer holds one unfinished line: 1 MiB becomes 2 MiB. Without
  // room, a read of nothing would pass for the end.
  if (end_ == buffer_.size())
    buffer_.resize(buffer_.size() * 2);
  const std::ptrdiff_t n = input_.Read(buffer_.data() + end_, buffer_.size() - end_);
  if (n < 0)
    readError_ = true;
  if (n <= 0) {
    // Bytes already held still come out as a last line, even after a failed read.
    eof_ = true;
  } else {
    end_ += static_cast<std::size_t>(n);
  }
}

} // namespace batch
