#pragma once
// One layer's main file (.shp) held whole in memory: header and records.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "shapefile/MapPoint.h"
#include "shapefile/clsMainFileHeader.h"
#include "shapefile/clsMainRecord.h"
#include "shapefile/clsMainRecordHeader.h"

/// Loads, edits and saves a .shp file of points (1), lines (3) or polygons (5). Records of
/// kinds it does not model are kept undecoded and written back unchanged. Records are addressed
/// by their 1-based position. No operation but GetBound lets an error out. Copyable: a copy is
/// an independent snapshot.
class clsMainFile {
 public:
  /// Clears the object and takes `sPath` when a plain file exists there.
  bool Init(const std::string& sPath) noexcept;
  /// Loads the whole file at the path given to Init. False (and nothing held) on any failure,
  /// including a truncated or inconsistent file.
  bool FileRead() noexcept;
  /// Writes the held header and records to the path, through a temporary file renamed over it.
  bool FileWrite() noexcept;
  /// The held header itself (shared, not a copy); nullptr before a successful FileRead.
  clsMainFileHeader* FileHeader() noexcept;
  const clsMainFileHeader* FileHeader() const noexcept;
  /// Refreshes the header's bounding box from the records. Throws std::runtime_error when
  /// there is no header, or no record to start from, leaving the header unchanged.
  bool GetBound();

  /// Appends a point record; returns its DataLength (10), or 0 on failure.
  std::int32_t AddPoint(const shapefile::MapPoint& vemoPoint) noexcept;
  /// Replaces the point at 1-based `vlngEditIndex`; returns 10, or 0 on failure.
  std::int32_t EditPoint(const shapefile::MapPoint& vemoPoint, std::int32_t vlngEditIndex) noexcept;
  /// Removes the record at 1-based `Index` and renumbers the rest.
  bool Delete(std::int32_t Index) noexcept;
  /// Appends a one-part line / polygon; returns its DataLength in words, or 0 on failure.
  std::int32_t AddLine(std::span<const shapefile::MapPoint> colPoint) noexcept;
  std::int32_t AddPolygon(std::span<const shapefile::MapPoint> colPoint) noexcept;
  /// Replaces the line / polygon at `vlngEditIndex`; returns its new DataLength, or 0.
  std::int32_t EditLine(std::span<const shapefile::MapPoint> colPoint,
                        std::int32_t vlngEditIndex) noexcept;
  std::int32_t EditPolygon(std::span<const shapefile::MapPoint> colPoint,
                           std::int32_t vlngEditIndex) noexcept;

  /// Exactly undoes the latest successful Add*: removes the last record and takes its length
  /// off FileLength without renumbering anything. False when there is no record.
  bool RemoveLastRecord() noexcept;

  /// Number of records held (0 when nothing is loaded).
  std::int32_t RecordCount() const noexcept;
  /// Record header at 1-based position `n`.
  std::optional<clsMainRecordHeader> RecordHeader(std::int32_t n) const noexcept;
  /// Point record at `n`, when the file is a point file and that record is modelled.
  std::optional<clsMainRecordPoint> PointRecord(std::int32_t n) const noexcept;
  /// Line or polygon record at `n`, when modelled.
  std::optional<clsMainRecordLine> LineRecord(std::int32_t n) const noexcept;

 private:
  void ClearData() noexcept;
  // ... implementation members
};
