#pragma once
// Reading and writing little-endian numbers in byte buffers. The formats are little-endian
// and so is every machine we build for; the big-endian fields go through basCommon::SwapLong.

#include <bit>
#include <cstdint>
#include <cstring>

namespace shapefile {

static_assert(std::endian::native == std::endian::little, "the file formats assume a little-endian host");

template <typename T>
inline T LoadLE(const std::uint8_t* p) noexcept {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <typename T>
inline void StoreLE(std::uint8_t* p, T value) noexcept {
  std::memcpy(p, &value, sizeof value);
}

}  // namespace shapefile
