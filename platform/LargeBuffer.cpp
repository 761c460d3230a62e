/*
 * Rounds a buffer inward to whole 2 MiB blocks and advises only those through madvise, whose
 * result is ignored.
 */
#include "platform/LargeBuffer.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include <cstdint>

namespace platform {

void AdviseHugePages(const void* data, std::size_t size) noexcept {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (data == nullptr || size < 2 * kHuge)
    return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Start rounds up and end down, keeping neighbouring memory out: 5 MiB from address 1 MiB gives
  // 2 to 6 MiB.
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + size) & ~(kHuge - 1);
  if (last > first)
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

} // namespace platform
