#pragma once
// Large buffers: a layer of a million features means buffers of hundreds of megabytes, and
// faulting them in page by page can cost more than the work done in them. Such buffers ask for
// huge pages.

#include <cstddef>
#include <vector>

namespace platform {

/// Asks the system to back the 2 MiB-aligned part of [data, data + size) with huge pages, when
/// it is large enough for that to matter. Call it before the memory is first touched. Nothing
/// changes in what the memory holds; where huge pages are not available it does nothing (on
/// Windows they need a privilege that users do not hold, so it never asks there).
void AdviseHugePages(const void* data, std::size_t size) noexcept;

/// Reserves room for `count` elements in `v` and, for a large reservation, advises huge pages
/// for it. May throw as std::vector::reserve does.
template <typename T> void ReserveLarge(std::vector<T>& v, std::size_t count) {
  v.reserve(count);
  AdviseHugePages(v.data(), v.capacity() * sizeof(T));
}

} // namespace platform
