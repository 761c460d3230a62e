#include "textinput/LineReader.h"

#include <algorithm>
#include <cstring>

namespace textinput {
namespace {

constexpr std::size_t kBlock = 1 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

LineReader::LineReader(ReadFunction read, std::size_t maxLine)
    : read_(std::move(read)), maxLine_(maxLine),
      // Room for a whole line of the longest kind, its "\r\n" and a byte order mark, and for
      // a block to be read behind it.
      buffer_(std::max(kBlock, maxLine + 8)) {}

bool LineReader::Refill() {
  if (eof_)
    return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size())
    return true; // full of an unfinished line: the caller decides
  const std::ptrdiff_t n = read_(buffer_.data() + end_, buffer_.size() - end_);
  if (n < 0)
    failed_ = true;
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(n);
  return true;
}

LineReader::Status LineReader::Next(std::string_view& line) {
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const void* nl = std::memchr(start, '\n', available);
    if (skipping_) {
      if (nl == nullptr) {
        begin_ = end_;
        if (!Refill())
          return failed_ ? Status::ReadError : Status::End;
        continue;
      }
      begin_ += static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1;
      skipping_ = false;
      continue;
    }
    if (first_) {
      // Enough bytes to tell whether the input starts with a byte order mark.
      first_ = false;
      while (end_ - begin_ < kByteOrderMark.size() && Refill()) {
      }
      if (failed_)
        return Status::ReadError;
      if (std::string_view(buffer_.data() + begin_, end_ - begin_).starts_with(kByteOrderMark))
        begin_ += kByteOrderMark.size();
      continue;
    }
    std::size_t length =
        nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : available;
    // A line is too long once it holds more than the limit besides a final "\r".
    const bool tooLong =
        length > maxLine_ + 1 || (length == maxLine_ + 1 && start[maxLine_] != '\r');
    if (tooLong) {
      ++number_;
      line = std::string_view(start, std::min(length, maxLine_));
      if (nl != nullptr) {
        begin_ += length + 1;
      } else {
        begin_ = end_;
        skipping_ = true;
      }
      return Status::TooLong;
    }
    if (nl == nullptr && !eof_) {
      if (!Refill()) {
        if (failed_)
          return Status::ReadError;
      }
      continue;
    }
    if (nl == nullptr && available == 0)
      return failed_ ? Status::ReadError : Status::End;
    ++number_;
    begin_ += nl != nullptr ? length + 1 : length;
    if (length > 0 && start[length - 1] == '\r')
      --length;
    line = std::string_view(start, length);
    return Status::Line;
  }
}

} // namespace textinput
