/*
 * Converts the 8-byte record header to and from two big-endian integers, swapping around
 * little-endian loads and stores; the caller provides the 8 bytes.
 */
#include "shapefile/clsMainRecordHeader.h"

#include "shapefile/LittleEndian.h"
#include "shapefile/basCommon.h"

clsMainRecordHeader clsMainRecordHeader::Decode(const std::uint8_t* b) noexcept {
  clsMainRecordHeader h;
  h.RecordNo = basCommon::SwapLong(shapefile::LoadLE<std::int32_t>(b));
  // A point's 10 words are stored as 00 00 00 0A, load as 0x0A000000 and swap to 10.
  h.DataLength = basCommon::SwapLong(shapefile::LoadLE<std::int32_t>(b + 4));
  return h;
}

void clsMainRecordHeader::EncodeTo(std::uint8_t* b) const noexcept {
  shapefile::StoreLE(b, basCommon::SwapLong(RecordNo));
  shapefile::StoreLE(b + 4, basCommon::SwapLong(DataLength));
}

std::array<std::uint8_t, clsMainRecordHeader::kSize> clsMainRecordHeader::Encode() const noexcept {
  std::array<std::uint8_t, kSize> bytes{};
  EncodeTo(bytes.data());
  return bytes;
}
