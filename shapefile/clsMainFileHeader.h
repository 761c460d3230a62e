#pragma once
// The 100-byte header shared by the main file (.shp) and the index file (.shx).

#include <array>
#include <cstdint>

class clsMainFileHeader {
 public:
  static constexpr std::size_t kSize = 100;  ///< bytes
  static constexpr std::int32_t kWords = 50;  ///< kSize in 16-bit words

  std::int32_t FileCode = 0;  ///< carried over from the loaded file (9994)
  std::int32_t Dummy1 = 0;    ///< reserved; never read from a file, written as zero
  std::int32_t Dummy2 = 0;
  std::int32_t Dummy3 = 0;
  std::int32_t Dummy4 = 0;
  std::int32_t Dummy5 = 0;
  std::int32_t FileLength = 0;  ///< whole file, header included, in 16-bit words
  std::int32_t Version = 0;     ///< carried over from the loaded file (1000)
  std::int32_t ShapeType = 0;   ///< 1 point, 3 line, 5 polygon
  double Xmin = 0, Ymin = 0, Xmax = 0, Ymax = 0;  ///< bounding box of all records
  double Zmin = 0, Zmax = 0, Mmin = 0, Mmax = 0;  ///< carried over from the loaded file

  /// Reads a header from the first 100 bytes at `bytes`; Dummy1..Dummy5 stay 0.
  static clsMainFileHeader Decode(const std::uint8_t* bytes) noexcept;

  /// Encodes the header into 100 bytes; bytes 4 to 23 are zero whatever the dummies hold.
  std::array<std::uint8_t, kSize> Encode() const noexcept;
  void EncodeTo(std::uint8_t* out) const noexcept;
};
