#pragma once
// The 8-byte header in front of every record of the main file.

#include <array>
#include <cstdint>

class clsMainRecordHeader {
 public:
  static constexpr std::size_t kSize = 8;  ///< bytes

  std::int32_t RecordNo = 0;    ///< 1-based record number
  std::int32_t DataLength = 0;  ///< record content in 16-bit words, this header not counted

  /// Reads both big-endian fields from the 8 bytes at `bytes`.
  static clsMainRecordHeader Decode(const std::uint8_t* bytes) noexcept;
  /// Writes both fields big-endian into 8 bytes.
  void EncodeTo(std::uint8_t* out) const noexcept;
  std::array<std::uint8_t, kSize> Encode() const noexcept;
};
