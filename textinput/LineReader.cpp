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

namespace {

// The first line end ("\n" or "\r") in [p, end), or end.
const char* LineEnd(const char* p, const char* end) noexcept {
  while (p != end && *p != '\n' && *p != '\r')
    ++p;
  return p;
}

} // namespace

LineReader::Status LineReader::Next(std::string_view& line) {
  for (;;) {
    if (afterCr_) {
      // A line ended at "\r": a "\n" right after it belongs to that end.
      if (begin_ == end_ && !Refill()) {
        afterCr_ = false;
        if (failed_)
          return Status::ReadError;
        continue;
      }
      if (begin_ < end_) {
        if (buffer_[begin_] == '\n')
          ++begin_;
        afterCr_ = false;
      }
      continue;
    }
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const char* const stop = start + available;
    // The bytes of an unfinished line already looked at hold no line end: a long line read in
    // small pieces is looked at once, not again with every piece.
    const char* const found = LineEnd(start + std::min(scanned_, available), stop);
    const bool ended = found != stop;
    scanned_ = 0;
    if (skipping_) {
      if (!ended) {
        begin_ = end_;
        if (!Refill())
          return failed_ ? Status::ReadError : Status::End;
        continue;
      }
      begin_ += static_cast<std::size_t>(found - start) + 1;
      afterCr_ = *found == '\r';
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
    const std::size_t length = static_cast<std::size_t>(found - start);
    if (length > maxLine_) {
      ++number_;
      line = std::string_view(start, maxLine_);
      if (ended) {
        begin_ += length + 1;
        afterCr_ = *found == '\r';
      } else {
        begin_ = end_;
        skipping_ = true;
      }
      return Status::TooLong;
    }
    if (!ended && !eof_) {
      scanned_ = available; // begin_ stays where it is
      if (!Refill()) {
        if (failed_)
          return Status::ReadError;
      }
      continue;
    }
    if (!ended && available == 0)
      return failed_ ? Status::ReadError : Status::End;
    ++number_;
    begin_ += ended ? length + 1 : length;
    afterCr_ = ended && *found == '\r';
    line = std::string_view(start, length);
    return Status::Line;
  }
}

} // namespace textinput
