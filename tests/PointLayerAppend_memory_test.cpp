// Adding points to a layer holds neither the layer nor the points: the heap a run uses stays
// within a few blocks of a megabyte whatever their number. Measured by counting what operator
// new hands out in this program (left out of sanitizer builds, which bring their own).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/FileSystem.h"
#include "shapefile/PointLayerAppend.h"
#include "support/EditLayerFiles.h"

#if !defined(__SANITIZE_ADDRESS__)

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};
constexpr std::size_t kPrefix = 16; // keeps the block's size; a multiple of the alignment

void* Allocate(std::size_t size) noexcept {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kPrefix));
  if (block == nullptr)
    return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t now = live += size;
  for (std::size_t seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
  }
  return block + kPrefix;
}

void Free(void* p) noexcept {
  if (p == nullptr)
    return;
  auto* block = static_cast<unsigned char*>(p) - kPrefix;
  live -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

} // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size))
    return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size))
    return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Free(p);
}
void operator delete[](void* p) noexcept {
  Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Free(p);
}

namespace {

class Generated final : public shapefile::PointSource {
public:
  explicit Generated(std::int64_t count) : count_(count) {}
  bool Next(shapefile::MapPoint& at,
            std::span<const shapefile::AttributePair>& values) noexcept override {
    if (given_ == count_)
      return false;
    at = {135.0 + static_cast<double>(given_ % 1000) * 1e-3,
          35.0 + static_cast<double>(given_ % 999) * 1e-3};
    name_ = "P" + std::to_string(given_);
    pairs_ = {{{"TENNAME", name_}, {"X", "1.5"}, {"Y", "2.5"}, {"USER", "u"}}};
    values = pairs_;
    ++given_;
    return true;
  }

private:
  std::int64_t count_;
  std::int64_t given_ = 0;
  std::string name_;
  std::array<shapefile::AttributePair, 4> pairs_;
};

TEST(PointLayerAppendMemory, TheHeapDoesNotGrowWithThePoints) {
  testsupport::ScratchFolder scratch;
  const std::string from = std::string(BIN_DIR) + "/NewData/point";
  const std::string to = scratch.Subfolder("to") + "point";
  // Six hundred thousand points would take about ten megabytes held as coordinates alone, and
  // several times that held as records.
  constexpr std::int64_t kPoints = 600000;
  Generated points(kPoints);
  std::string why;
  const std::size_t before = live;
  peak = before;
  ASSERT_TRUE(shapefile::AppendPoints(platform::NativeFileSystem(), from, to, kPoints, points, why))
      << why;
  EXPECT_LT(peak - before, std::size_t{8} << 20) << "peak heap " << (peak - before) << " bytes";
  const auto shx = testsupport::ReadBytes(to + ".shx");
  ASSERT_TRUE(shx);
  EXPECT_EQ(shx->size(), 100u + 8u * kPoints);
}

} // namespace

#endif
