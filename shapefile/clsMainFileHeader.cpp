/*
 * Converts the 100-byte file header between raw bytes and fields at fixed offsets. The file code
 * and length are big-endian, so they go through SwapLong on top of the little-endian load or
 * store; everything from byte 28 on is little-endian. Neither direction checks values, and callers
 * must supply 100 accessible bytes.
 */
#include "shapefile/clsMainFileHeader.h"

#include <algorithm>

#include "shapefile/LittleEndian.h"
#include "shapefile/basCommon.h"

using shapefile::LoadLE;
using shapefile::StoreLE;

clsMainFileHeader clsMainFileHeader::Decode(const std::uint8_t* b) noexcept {
  clsMainFileHeader h;
  h.FileCode = basCommon::SwapLong(LoadLE<std::int32_t>(b + 0));
  // A bare header's length of 50 words is stored as 00 00 00 32, loads as 0x32000000 and swaps to
  // 50.
  h.FileLength = basCommon::SwapLong(LoadLE<std::int32_t>(b + 24));
  h.Version = LoadLE<std::int32_t>(b + 28);
  h.ShapeType = LoadLE<std::int32_t>(b + 32);
  h.Xmin = LoadLE<double>(b + 36);
  h.Ymin = LoadLE<double>(b + 44);
  h.Xmax = LoadLE<double>(b + 52);
  h.Ymax = LoadLE<double>(b + 60);
  h.Zmin = LoadLE<double>(b + 68);
  h.Zmax = LoadLE<double>(b + 76);
  h.Mmin = LoadLE<double>(b + 84);
  h.Mmax = LoadLE<double>(b + 92);
  return h;
}

void clsMainFileHeader::EncodeTo(std::uint8_t* b) const noexcept {
  // Bytes 4 to 23 get no store below, so without this fill they would keep whatever the caller's
  // buffer held.
  std::fill_n(b, kSize, std::uint8_t{0});
  StoreLE(b + 0, basCommon::SwapLong(FileCode));
  StoreLE(b + 24, basCommon::SwapLong(FileLength));
  StoreLE(b + 28, Version);
  StoreLE(b + 32, ShapeType);
  StoreLE(b + 36, Xmin);
  StoreLE(b + 44, Ymin);
  StoreLE(b + 52, Xmax);
  StoreLE(b + 60, Ymax);
  StoreLE(b + 68, Zmin);
  StoreLE(b + 76, Zmax);
  StoreLE(b + 84, Mmin);
  StoreLE(b + 92, Mmax);
}

std::array<std::uint8_t, clsMainFileHeader::kSize> clsMainFileHeader::Encode() const noexcept {
  std::array<std::uint8_t, kSize> bytes{};
  EncodeTo(bytes.data());
  return bytes;
}
