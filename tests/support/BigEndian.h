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

}  // namespace testing_support
