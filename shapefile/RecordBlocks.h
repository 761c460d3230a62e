#pragma once
// Records made into a file while it is written, a block of about a megabyte at a time, so that
// writing a large layer never holds all of its made bytes at once.

#include <cstddef>
#include <cstdint>
#include <span>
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
    try {
      buffer_.clear();
      while (next_ < end_ && buffer_.size() < kBlockBytes) {
        const std::size_t at = buffer_.size();
        buffer_.resize(at + size_(next_));
        if (!encode_(next_, buffer_.data() + at))
          return false;
        ++next_;
      }
      block = buffer_;
      return true;
    } catch (...) {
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

} // namespace shapefile
