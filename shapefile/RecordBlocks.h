#pragma once
// Records made into a file while it is written, a block of about a megabyte at a time, so that
// writing a large layer never holds all of its made bytes at once.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"

namespace shapefile {

/// Makes records [first, end): `size(i)` says how many bytes record i takes, and
/// `encode(i, out)` writes exactly that many at `out`, false when it cannot.
template <typename Size, typename Encode> class RecordBlocks final : public platform::BlockSource {
public:
  RecordBlocks(std::size_t first, std::size_t end, Size size, Encode encode)
      : next_(first), end_(end), size_(size), encode_(encode) {}

  bool NextBlock(std::span<const std::uint8_t>& block) noexcept override {
    if (!MakeInto(buffer_))
      return false;
    block = buffer_;
    return true;
  }

  /// Makes the next block into `buffer` (empty once every record is made); false when a record
  /// cannot be made.
  bool MakeInto(std::vector<std::uint8_t>& buffer) noexcept {
    try {
      buffer.clear();
      while (next_ < end_ && buffer.size() < kBlockBytes) {
        const std::size_t at = buffer.size();
        buffer.resize(at + size_(next_));
        if (!encode_(next_, buffer.data() + at)) {
          next_ = end_; // once one cannot be made, none after it is
          return false;
        }
        ++next_;
      }
      return true;
    } catch (...) {
      next_ = end_;
      return false;
    }
  }

private:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  std::size_t next_;
  std::size_t end_;
  Size size_;
  Encode encode_;
  std::vector<std::uint8_t> buffer_;
};

/// As RecordBlocks, but each block is made on a second thread while the one made before it is
/// written: for many records that cost about as much to make as to write, so that making and
/// writing them take the longer of the two instead of both. The thread is started with the
/// first block and kept until the last (one thread a block would cost a start each, and land
/// on whichever core its parent last ran). `encode` runs on that thread, one record after the
/// other, never at the same time as anything else of the caller's that runs while the file is
/// written; nothing runs there any more once this object is gone.
template <typename Size, typename Encode>
class RecordBlocksAhead final : public platform::BlockSource {
public:
  RecordBlocksAhead(std::size_t first, std::size_t end, Size size, Encode encode)
      : making_(first, end, size, encode) {}
  ~RecordBlocksAhead() override {
    if (!maker_.joinable())
      return;
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    maker_.join();
  }
  RecordBlocksAhead(const RecordBlocksAhead&) = delete;
  RecordBlocksAhead& operator=(const RecordBlocksAhead&) = delete;

  bool NextBlock(std::span<const std::uint8_t>& block) noexcept override {
    if (!started_) {
      started_ = true;
      StartMaker();
      Ask();
    }
    // The block handed over last is written: its buffer takes the one after the next.
    if (!Settle())
      return false;
    std::swap(ready_, writing_);
    block = writing_;
    if (!writing_.empty())
      Ask();
    return true;
  }

private:
  void StartMaker() noexcept {
    try {
      maker_ = std::thread([this] { Make(); });
    } catch (...) {
      // No thread to be had: each block is made here, in turn.
    }
  }
  void Make() noexcept {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || asked_; });
      if (stopping_)
        return;
      lock.unlock();
      const bool made = making_.MakeInto(ready_);
      lock.lock();
      made_ = made;
      asked_ = false;
      changed_.notify_all();
    }
  }
  // Has the next block made into ready_, on the maker thread when there is one.
  void Ask() noexcept {
    if (!maker_.joinable()) {
      made_ = making_.MakeInto(ready_);
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      asked_ = true;
    }
    changed_.notify_all();
  }
  // Waits for the block being made; whether it was.
  bool Settle() noexcept {
    if (!maker_.joinable())
      return made_;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !asked_; });
    return made_;
  }

  RecordBlocks<Size, Encode> making_;
  std::vector<std::uint8_t> ready_;   // made, or being made, on the maker thread
  std::vector<std::uint8_t> writing_; // handed over to be written
  std::thread maker_;
  std::mutex mutex_;
  std::condition_variable changed_; // a block asked for, made, or the end
  bool asked_ = false;              // a block is being made into ready_
  bool made_ = true;                // the last block's outcome once it is settled
  bool stopping_ = false;
  bool started_ = false;
};

} // namespace shapefile
