#pragma once
// One layer's main file (.shp) held whole in memory: header and records.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shapefile/MapPoint.h"
#include "shapefile/clsMainFileHeader.h"
#include "shapefile/clsMainRecord.h"
#include "shapefile/clsMainRecordHeader.h"

namespace platform {
class FileSystem;
class ReadableFile;
} // namespace platform

/// Loads, edits and saves a .shp file of points (1), lines (3) or polygons (5). Records of
/// kinds it does not model are kept undecoded and written back unchanged. Records are addressed
/// by their 1-based position. No operation but GetBound lets an error out. Copyable: a copy is
/// an independent snapshot. The file read stays open: FileWrite copies the records still as
/// read from it, and fails when someone else has changed it in place since.
class clsMainFile {
public:
  /// A main file whose reads and writes all go through `files`, which must outlive it.
  explicit clsMainFile(platform::FileSystem& files) noexcept : mFiles(&files) {}

  /// Clears the object and takes `sPath` when a plain file exists there.
  bool Init(const std::string& sPath) noexcept;
  /// Loads the whole file at the path given to Init. False (and nothing held, LoadError saying
  /// why) on any failure, including a truncated or inconsistent file. Fewer than 8 bytes after
  /// the last record are no record: they are not kept, and a FileLength that counted them is
  /// lowered to where the records end.
  bool FileRead() noexcept;
  /// Why the last FileRead failed; empty after a successful one.
  std::string_view LoadError() const noexcept;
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

  // No record points into colRawByte at this offset.
  static constexpr std::uint32_t kNotRaw = 0xFFFFFFFFu;

  // A record of a point file: a modelled point, or (Raw != kNotRaw) content kept undecoded at
  // offset Raw of colRawByte, its length being the record header's DataLength.
  struct PointSlot {
    std::int32_t ShapeType = 0;
    std::uint32_t Raw = kNotRaw;
    double X = 0;
    double Y = 0;
  };

  // A record of a line or polygon file. Parts and vertices live in the shared pools, record
  // after record in file order with no gaps, so Delete and RemoveLastRecord can close them up.
  struct LineSlot {
    double Xmin = 0, Xmax = 0, Ymin = 0, Ymax = 0;
    std::size_t PartsBegin = 0;  // into colPartPool
    std::size_t PointsBegin = 0; // into colVertexPool
    std::int32_t ShapeType = 0;
    std::int32_t PartsCount = 0;  // written to the file
    std::int32_t PointsCount = 0; // written to the file
    std::uint32_t PartsHeld = 0;  // entries of Parts; more than PartsCount after an edit
    std::uint32_t PointsHeld = 0; // entries of Points; PointsCount - 1 in a ring built here
    std::uint32_t Raw = kNotRaw;
    // Built by AddLine/AddPolygon/EditLine/EditPolygon rather than loaded: only such a
    // polygon gets its closing vertex made on writing.
    bool Built = false;
  };

  enum class Layout : std::uint8_t { Points, Lines };

  /// Decodes the header and records; `end` is where the records end. False, with `why`, when
  /// the file cannot be held.
  bool DecodeFile(std::span<const std::uint8_t> bytes, std::size_t& end, const char*& why);
  /// Writes record `i` (header and content) at `out`; returns the end of what it wrote.
  std::uint8_t* EncodeRecord(std::size_t i, std::uint8_t* out) const noexcept;
  /// Records from `i` on may no longer be as read.
  void ChangedFrom(std::size_t i) noexcept;
  std::size_t ContentBytes(std::size_t i) const noexcept;
  bool HoldsLines(std::int32_t shapeType) const noexcept;
  std::int32_t AddShape(std::span<const shapefile::MapPoint> colPoint, bool polygon) noexcept;
  std::int32_t EditShape(std::span<const shapefile::MapPoint> colPoint, std::int32_t vlngEditIndex,
                         bool polygon) noexcept;
  bool EraseRecord(std::size_t i, bool renumber) noexcept;

  std::optional<clsMainFileHeader> mHeader;
  std::vector<clsMainRecordHeader> colRecordHeader;
  std::vector<PointSlot> colPointRecord; // parallel to colRecordHeader in a point layout
  std::vector<LineSlot> colLineRecord;   // parallel to colRecordHeader in a line layout
  std::vector<std::int32_t> colPartPool;
  std::vector<clsPoint> colVertexPool;
  std::vector<std::uint8_t> colRawByte;
  Layout mLayout = Layout::Points;
  platform::FileSystem* mFiles;
  std::string strPath;
  /// The file as read, kept open: the leading records still as read are written back from it.
  std::shared_ptr<const platform::ReadableFile> mFile;
  std::size_t mUnchangedRecords = 0; ///< how many leading records are still as read
  std::uint64_t mUnchangedEnd = 0;   ///< where they end in the file
  const char* mLoadError = "";
};
