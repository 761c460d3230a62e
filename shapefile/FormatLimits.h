#pragma once
// The size limits of a point layer as other programs read it: GDAL (shapelib) and pyshp take
// the .shp length and every .shx offset as signed 32-bit counts of 16-bit words, and the .dbf
// record count as a 32-bit number. A layer past them is written fine but read wrong or not at
// all, so a run that would make one is refused before anything is written.

#include <cstdint>

namespace shapefile {

/// The most 16-bit words a .shp (or .shx) may hold: 2^31 - 1, just under 4 GiB.
inline constexpr std::int64_t kMaxFileWords = 0x7FFFFFFF;
/// The most records a layer may hold: 2^31 - 1.
inline constexpr std::int64_t kMaxRecords = 0x7FFFFFFF;
/// The words one point record takes in the .shp: an 8-byte header and 20 bytes of content.
inline constexpr std::int64_t kPointRecordWords = 14;

/// Which limit adding points to a layer would pass.
enum class LimitPassed {
  None,     ///< the layer stays within every limit
  Records,  ///< more than kMaxRecords records
  MainFile, ///< a .shp longer than kMaxFileWords words
};

/// Whether a point layer whose .shp is `mainWords` 16-bit words long (its header's FileLength)
/// and which holds `records` records can take `added` more point records (all of them
/// non-negative).
LimitPassed PointsPassLimit(std::int64_t mainWords, std::int64_t records,
                            std::int64_t added) noexcept;

} // namespace shapefile
