#pragma once
// Items kept between two passes over something large: put one after another, then taken back
// once in the same order. They stay in memory while they are few and go to a ScratchFile once
// they are more than the memory block holds, so that memory does not grow with their number.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/ScratchFile.h"

namespace platform {

template <typename T> class ScratchSpool {
  static_assert(std::is_trivially_copyable_v<T>, "items are kept as their bytes");

public:
  /// Keeps up to `buffered` items in memory at a time (at least one).
  explicit ScratchSpool(std::size_t buffered) : buffered_(buffered > 0 ? buffered : 1) {}

  /// Adds `item` after those put before. False when it cannot be kept (no scratch file to be
  /// had, or writing it failed): then failed() is true and nothing more is kept.
  bool Put(const T& item) {
    if (failed_)
      return false;
    if (buffer_.size() == buffered_ && !Spill())
      return Fail();
    buffer_.push_back(item);
    return true;
  }

  /// Every item is put: the first Take gives the first. False when they cannot be read back.
  bool Done() {
    if (failed_)
      return false;
    if (file_ && (!Spill() || !file_->Rewind()))
      return Fail();
    next_ = 0;
    return true;
  }

  /// The next item, in the order they were put; false after the last, or when it cannot be
  /// read (then failed() is true).
  bool Take(T& item) {
    if (failed_)
      return false;
    if (next_ == buffer_.size() && !Refill())
      return false;
    item = buffer_[next_++];
    return true;
  }

  /// Whether an item could not be kept or read back.
  bool failed() const noexcept { return failed_; }

private:
  // Writes the items in memory to the file (made on the first spill) and empties the buffer.
  bool Spill() {
    if (!file_) {
      file_ = std::make_unique<ScratchFile>();
      if (!file_->is_open())
        return false;
    }
    const bool written =
        file_->Write(reinterpret_cast<const char*>(buffer_.data()), buffer_.size() * sizeof(T));
    buffer_.clear();
    return written;
  }
  // The next block of items from the file; false at its end or when it cannot be read.
  bool Refill() {
    if (!file_)
      return false;
    buffer_.resize(buffered_);
    const std::ptrdiff_t got =
        file_->ReadFully(reinterpret_cast<char*>(buffer_.data()), buffered_ * sizeof(T));
    if (got < 0)
      return Fail();
    buffer_.resize(static_cast<std::size_t>(got) / sizeof(T));
    next_ = 0;
    return !buffer_.empty();
  }
  bool Fail() {
    failed_ = true;
    file_.reset();
    buffer_ = {};
    next_ = 0;
    return false;
  }

  std::size_t buffered_;
  std::unique_ptr<ScratchFile> file_;
  std::vector<T> buffer_;
  std::size_t next_ = 0;
  bool failed_ = false;
};

} // namespace platform
