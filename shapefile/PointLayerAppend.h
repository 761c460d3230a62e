#pragma once
// Adding points behind the features of a point layer without loading it: the records that do
// not change are copied from the old files as they lie (inside the kernel where the file seam
// can), only the headers are made anew, and the new records are made one at a time. Memory
// does not grow with the layer or with the number of points added.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "shapefile/AttributeString.h"
#include "shapefile/LayerAgreement.h"
#include "shapefile/MapPoint.h"
#include "shapefile/clsMainFileHeader.h"

namespace platform {
class FileSystem;
class ReadableFile;
} // namespace platform

namespace shapefile {

/// The points to add, handed over one at a time, each once.
class PointSource {
public:
  virtual ~PointSource() = default;
  /// The next point: where it lies (X longitude, Y latitude, degrees) and its attributes, the
  /// name=value pairs of an attribute string (valid until the next call). False when there is
  /// none or it cannot be made.
  virtual bool Next(MapPoint& at, std::span<const AttributePair>& values) noexcept = 0;
};

/// What the .shp and .shx of a point layer say about its records, from their headers and the
/// entries of the .shx alone.
struct PointLayerFacts {
  clsMainFileHeader main;       ///< the .shp header as read
  clsMainFileHeader index;      ///< the .shx header as read
  std::uint64_t recordsEnd = 0; ///< where the records of the .shp end, in bytes
};

/// Whether `shp` and `shx` agree with each other and with a table of `records` records, as far
/// as their headers and the .shx entries tell: the .shx holds one entry per record and its
/// FileLength says so, both files are of one shape type, the entries lie one after the other
/// from the .shp header on, and the .shp ends where the last one does (fewer than 8 bytes after
/// it are no record and are dropped, and a FileLength that counted them is taken as where the
/// records end). The records of the .shp are not read. `facts` is filled as far as the files
/// could be read; LayerFault::NotLoaded when a header cannot be read.
LayerFault CheckPointLayer(const platform::ReadableFile& shp, const platform::ReadableFile& shx,
                           std::int64_t records, PointLayerFacts& facts) noexcept;

/// A layer's .shp and .shx as opened and found by CheckPointLayer to agree with a table of
/// `records` records. What was checked stays what they read: a change made to either since
/// makes reading it fail.
struct CheckedPointLayer {
  std::shared_ptr<const platform::ReadableFile> shp, shx;
  std::int64_t records = -1; ///< -1: nothing checked
  PointLayerFacts facts;
};

/// Writes, at `to` (a path without extension; .shp, .shx and .dbf are written there, each
/// through a temporary file), the point layer at `from` with `count` points of `points` added
/// behind its features: the same bytes an edit that loads the layer, adds the points and saves
/// it would write, provided the .shp header's bounding box is that of its points (the new box
/// is the old one grown to take the new points; from an empty layer, theirs alone). `from` is
/// checked with CheckPointLayer and its table loaded without its records; a .cpg beside it says
/// what the table's text is in. False, with `why` in English words, when `from` cannot be used,
/// a point cannot be made or stored, or a file cannot be written; the files at `to` may then be
/// partly written. Every file is read and written through `files`. With `checked` (the .shp
/// and .shx of `from`, checked already) and a table of as many records, the .shx entries are
/// not read again. With `languageDriver` the new table's header gives that language driver byte
/// instead of the old one's.
bool AppendPoints(platform::FileSystem& files, const std::string& from, const std::string& to,
                  std::int64_t count, PointSource& points, std::string& why,
                  const CheckedPointLayer* checked = nullptr,
                  std::optional<std::uint8_t> languageDriver = std::nullopt) noexcept;

} // namespace shapefile
