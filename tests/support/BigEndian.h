#pragma once
// Reading and patching the big-endian lengths and numbers of .shp/.shx bytes in tests.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shapefile/LittleEndian.h"
#include "shapefile/basCommon.h"

namespace testing_support {

inline std::int32_t GetBE(const std::vector<std::uint8_t>& b, std::size_t at) {
  return basCommon::SwapLong(shapefile::LoadLE<std::int32_t>(b.data() + at));
}

inline void PutBE(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
  shapefile::StoreLE(b.data() + at, basCommon::SwapLong(v));
}

/// The same bytes as an unsigned number, for lengths and offsets patched by arithmetic; written
/// byte by byte, independently of the code under test.
inline std::uint32_t GetBE32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

inline void PutBE32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i)
    b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

} // namespace testing_support
