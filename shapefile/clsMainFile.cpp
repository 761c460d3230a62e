/*
 * Decodes a main file into one slot per record, with part starts, vertices and undecoded content
 * in shared pools, edits these in memory and writes the file back. colRecordHeader runs parallel
 * to colPointRecord or colLineRecord, whichever mLayout selects, so an index means the same record
 * in both. After a load the source file stays open: FileWrite copies the leading untouched records
 * from it and encodes only the rest. Code that changes or removes an existing record must
 * therefore call ChangedFrom, and code that resizes a pool range must shift the positions held by
 * later slots.
 */
#include "shapefile/clsMainFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "platform/LargeBuffer.h"
#include "shapefile/LittleEndian.h"
#include "shapefile/PlainFilePath.h"
#include "shapefile/RecordBlocks.h"

using shapefile::LoadLE;
using shapefile::MapPoint;
using shapefile::StoreLE;

namespace {

constexpr std::int32_t kPointType = 1;
constexpr std::int32_t kLineType = 3;
constexpr std::int32_t kPolygonType = 5;
// A shape type of 4 bytes and two 8-byte coordinates make 20 bytes, or 10 words. DataLength and
// FileLength count words, while buffer positions count bytes.
constexpr std::int32_t kPointWords = 10;
constexpr std::size_t kPointBytes = 20;
// 4 bytes of type, 32 of box and 4 for each of the two counts; the part starts and then the points
// follow.
constexpr std::size_t kLineFixedBytes = 44; // shape type, box, part and point counts
constexpr std::int64_t kLineFixedWords = 22;
constexpr std::int32_t kRecordHeaderWords = 4;

// The largest file whose length its header can still state (FileLength is 32-bit words).
constexpr std::uint64_t kMaxFileBytes = 2ull * std::numeric_limits<std::int32_t>::max();

bool FitsInt32(std::int64_t v) noexcept {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

// Line stands for polygons too, as both share one content layout. Raw content is kept byte for
// byte and can be deleted but not edited.
enum class RecordKind { Point, Line, Raw };

// What one record's content holds. False when the record claims a kind the file models but
// its lengths disagree with it.
bool ClassifyRecord(std::int32_t fileType, const std::uint8_t* content, std::size_t size,
                    RecordKind& kind, std::int64_t& parts, std::int64_t& points) noexcept {
  // Raw is the answer for each early `return true` below, so `parts` and `points` have a meaning
  // only when the kind is Line.
  kind = RecordKind::Raw;
  if (size < 4)
    return true; // not even a shape type: keep whatever is there
  const auto ownType = LoadLE<std::int32_t>(content);
  // A null shape (type 0) in a point file ends here and is kept as raw bytes.
  if (ownType != fileType)
    return true;
  if (fileType == kPointType) {
    if (size != kPointBytes)
      return false;
    kind = RecordKind::Point;
    return true;
  }
  if (fileType == kLineType || fileType == kPolygonType) {
    // Must come before the counts are read, as they lie at bytes 36 to 43 of the content.
    if (size < kLineFixedBytes)
      return false;
    parts = LoadLE<std::int32_t>(content + 36);
    points = LoadLE<std::int32_t>(content + 40);
    if (parts < 0 || points < 0)
      return false;
    // One part and three points need 44 + 4 + 48 = 96 bytes. The sum is taken in 64 bits, since 16
    // times a large 32-bit count would overflow.
    if (static_cast<std::int64_t>(kLineFixedBytes) + 4 * parts + 16 * points !=
        static_cast<std::int64_t>(size)) {
      return false;
    }
    kind = RecordKind::Line;
    return true;
  }
  return true; // a file type the engine does not model: every record stays raw
}

// Walks the records after the 100-byte header and hands each to `visit(header, content, size,
// kind, parts, points)`. Fewer than 8 bytes after the last record are no record and are left
// alone; `end` tells where the records end. False, with `why` set, when the file ends inside a
// record or a record is inconsistent.
template <typename Visit>
bool WalkRecords(std::span<const std::uint8_t> bytes, std::int32_t fileType, std::size_t& end,
                 const char*& why, Visit visit) {
  // `bytes` must hold at least the 100-byte header, or the unsigned subtraction in the loop
  // condition wraps. DecodeFile checks this before it calls.
  std::size_t pos = clsMainFileHeader::kSize;
  while (bytes.size() - pos >= clsMainRecordHeader::kSize) {
    const auto header = clsMainRecordHeader::Decode(bytes.data() + pos);
    pos += clsMainRecordHeader::kSize;
    // Tested before the cast below, which would turn a negative length into a huge size.
    if (header.DataLength < 0) {
      why = "a record has a negative DataLength";
      return false;
    }
    const auto size = static_cast<std::size_t>(header.DataLength) * 2;
    // Compared with the bytes that remain, so `pos` never passes the end and the subtraction stays
    // valid on the next round.
    if (size > bytes.size() - pos) {
      why = "the file ends inside a record";
      return false;
    }
    RecordKind kind{};
    std::int64_t parts = 0;
    std::int64_t points = 0;
    if (!ClassifyRecord(fileType, bytes.data() + pos, size, kind, parts, points)) {
      why = "a record's part or point counts disagree with its DataLength";
      return false;
    }
    // Called before the later records are checked, so a visitor may already have seen some records
    // when the walk returns false.
    visit(header, bytes.data() + pos, size, kind, parts, points);
    pos += size;
  }
  end = pos;
  return true;
}

// Makes room for `extra` more items with geometric growth (a plain reserve of the exact size
// would copy the whole pool on every append).
template <typename T> void Reserve(std::vector<T>& pool, std::size_t extra) {
  const std::size_t needed = pool.size() + extra;
  // A full pool of 100 items that needs one more gets room for 200, so a run of appends copies
  // each item only a few times on average.
  if (needed > pool.capacity())
    pool.reserve(std::max(needed, 2 * pool.capacity()));
}

// Turns the `oldCount` items of `pool` at `begin` into `count` items; the caller fills any new
// ones. Once Reserve has made room this neither allocates nor throws.
template <typename T>
void ResizeRange(std::vector<T>& pool, std::size_t begin, std::size_t oldCount, std::size_t count) {
  // The pools are shared, so items behind the range move. The caller must correct the begin
  // positions that later slots hold.
  if (count > oldCount) {
    Reserve(pool, count - oldCount);
    // The iterators are formed after Reserve, which may move the storage and make earlier ones
    // invalid. New items go in at the end of the old range.
    pool.insert(pool.begin() + static_cast<std::ptrdiff_t>(begin + oldCount), count - oldCount,
                T{});
  } else if (count < oldCount) {
    // The first `count` items stay: with begin 5, oldCount 4 and count 2, items 7 and 8 go.
    const auto first = pool.begin() + static_cast<std::ptrdiff_t>(begin + count);
    pool.erase(first, first + static_cast<std::ptrdiff_t>(oldCount - count));
  }
}

} // namespace

// The path survives, as FileRead clears everything before it loads. mFile and the two mUnchanged
// values belong together and are reset together.
void clsMainFile::ClearData() noexcept {
  mHeader.reset();
  colRecordHeader = {};
  colPointRecord = {};
  colLineRecord = {};
  colPartPool = {};
  colVertexPool = {};
  colRawByte = {};
  mLayout = Layout::Points;
  mFile.reset();
  mUnchangedRecords = 0;
  mUnchangedEnd = 0;
  mLoadError = "";
}

// Earlier data is dropped even when the new path is refused; strPath then keeps its former value.
bool clsMainFile::Init(const std::string& sPath) noexcept {
  ClearData();
  try {
    if (!shapefile::NamesPlainFile(*mFiles, sPath))
      return false;
    strPath = sPath;
    return true;
  } catch (...) {
    return false;
  }
}

bool clsMainFile::FileRead() noexcept {
  ClearData();
  // Stays in force if something throws; DecodeFile replaces it when it refuses the content.
  const char* why = "out of memory";
  try {
    if (!shapefile::NamesPlainFile(*mFiles, strPath)) {
      mLoadError = "no plain file at the path";
      return false;
    }
    auto& files = *mFiles;
    std::shared_ptr<const platform::ReadableFile> file = files.OpenForReading(strPath);
    if (!file) {
      mLoadError = "the file cannot be opened";
      return false;
    }
    // Decoded from memory: the file's own bytes when it is held there, else read whole.
    std::span<const std::uint8_t> bytes = file->Bytes();
    // Declared outside the branch because `bytes` may view it until DecodeFile has returned.
    std::vector<std::uint8_t> buffer;
    if (bytes.size() != file->Size()) {
      // Tested before the allocation, so an oversized file costs no memory. DecodeFile repeats the
      // test for files already held in memory.
      if (file->Size() > kMaxFileBytes) {
        mLoadError = "the file is larger than its header can state";
        return false;
      }
      const auto size = static_cast<std::size_t>(file->Size());
      platform::ReserveLarge(buffer, size);
      buffer.resize(size);
      if (!file->ReadAt(0, buffer)) {
        mLoadError = "the file cannot be read";
        return false;
      }
      bytes = buffer;
    }
    std::size_t end = 0;
    if (DecodeFile(bytes, end, why)) {
      // The slots and pools hold copies, so the buffer can go, but the file is kept as the source
      // for records that FileWrite copies. At this point that covers every record, up to `end`.
      mFile = std::move(file);
      mUnchangedRecords = colRecordHeader.size();
      mUnchangedEnd = end;
      return true;
    }
  } catch (...) {
  }
  // DecodeFile may have filled some pools before an exception. The reason is set afterwards
  // because ClearData empties it.
  ClearData();
  mLoadError = why;
  return false;
}

bool clsMainFile::DecodeFile(std::span<const std::uint8_t> bytes, std::size_t& end,
                             const char*& why) {
  if (bytes.size() < clsMainFileHeader::kSize) {
    why = "shorter than the 100-byte header";
    return false;
  }
  if (bytes.size() > kMaxFileBytes) {
    why = "the file is larger than its header can state";
    return false;
  }
  auto header = clsMainFileHeader::Decode(bytes.data());
  const std::int32_t fileType = header.ShapeType;
  // File types other than line and polygon use point slots. Where the type is not point either,
  // each slot merely refers to raw bytes.
  const Layout layout =
      (fileType == kLineType || fileType == kPolygonType) ? Layout::Lines : Layout::Points;

  // First pass: check every record and count what the pools need, so that nothing is
  // allocated from a count the file has not backed with bytes.
  std::size_t records = 0, partTotal = 0, vertexTotal = 0, rawTotal = 0;
  const bool consistent =
      WalkRecords(bytes, fileType, end, why,
                  [&](const clsMainRecordHeader&, const std::uint8_t*, std::size_t size,
                      RecordKind kind, std::int64_t parts, std::int64_t points) {
                    ++records;
                    // Point records need no pool, since their coordinates sit in the slot itself.
                    if (kind == RecordKind::Line) {
                      partTotal += static_cast<std::size_t>(parts);
                      vertexTotal += static_cast<std::size_t>(points);
                    } else if (kind == RecordKind::Raw) {
                      rawTotal += size;
                    }
                  });
  if (!consistent)
    return false;

  // Room for one more record too: adding a feature is what a loaded layer is usually for, and
  // growing a vector of a million records would copy it whole.
  platform::ReserveLarge(colRecordHeader, records + 1);
  if (layout == Layout::Points) {
    platform::ReserveLarge(colPointRecord, records + 1);
  } else {
    platform::ReserveLarge(colLineRecord, records + 1);
  }
  platform::ReserveLarge(colPartPool, partTotal);
  platform::ReserveLarge(colVertexPool, vertexTotal);
  platform::ReserveLarge(colRawByte, rawTotal);

  // The result needs no test: the same bytes passed the same walk above. The pools were reserved
  // from its totals, so the pushes below do not reallocate.
  WalkRecords(bytes, fileType, end, why,
              [&](const clsMainRecordHeader& recordHeader, const std::uint8_t* p, std::size_t size,
                  RecordKind kind, std::int64_t parts, std::int64_t points) {
                colRecordHeader.push_back(recordHeader);
                std::uint32_t raw = kNotRaw;
                if (kind == RecordKind::Raw) {
                  // The position is taken before the bytes are appended. The limit on the file
                  // size keeps it within 32 bits.
                  raw = static_cast<std::uint32_t>(colRawByte.size());
                  colRawByte.insert(colRawByte.end(), p, p + size);
                }
                if (layout == Layout::Points) {
                  PointSlot slot;
                  slot.Raw = raw;
                  if (kind == RecordKind::Point) {
                    slot.ShapeType = LoadLE<std::int32_t>(p);
                    slot.X = LoadLE<double>(p + 4);
                    slot.Y = LoadLE<double>(p + 12);
                  }
                  colPointRecord.push_back(slot);
                  return;
                }
                LineSlot slot;
                slot.Raw = raw;
                if (kind == RecordKind::Line) {
                  slot.ShapeType = LoadLE<std::int32_t>(p);
                  slot.Xmin = LoadLE<double>(p + 4);
                  slot.Ymin = LoadLE<double>(p + 12);
                  slot.Xmax = LoadLE<double>(p + 20);
                  slot.Ymax = LoadLE<double>(p + 28);
                  // The Count fields say what is written to the file, the Held fields how many
                  // pool items belong to the slot. They agree for a record as read and can part
                  // ways in AddShape and EditShape.
                  slot.PartsCount = static_cast<std::int32_t>(parts);
                  slot.PointsCount = static_cast<std::int32_t>(points);
                  slot.PartsHeld = static_cast<std::uint32_t>(parts);
                  slot.PointsHeld = static_cast<std::uint32_t>(points);
                  slot.PartsBegin = colPartPool.size();
                  slot.PointsBegin = colVertexPool.size();
                  const std::uint8_t* q = p + kLineFixedBytes;
                  for (std::int64_t i = 0; i < parts; ++i, q += 4) {
                    colPartPool.push_back(LoadLE<std::int32_t>(q));
                  }
                  for (std::int64_t i = 0; i < points; ++i, q += 16) {
                    colVertexPool.push_back(clsPoint{LoadLE<double>(q), LoadLE<double>(q + 8)});
                  }
                } else {
                  // A raw record owns no parts or vertices but still gets the current pool
                  // positions. EraseRecord and EditShape shift each later slot, raw ones included,
                  // and a position left at zero would wrap when lowered.
                  slot.PartsBegin = colPartPool.size();
                  slot.PointsBegin = colVertexPool.size();
                }
                colLineRecord.push_back(slot);
              });
  // The bytes after the last record are not written back. A header that counted them is made
  // to count what is written instead.
  if (end != bytes.size() &&
      std::uint64_t{static_cast<std::uint32_t>(header.FileLength)} * 2 == bytes.size()) {
    // Two point records end at 100 + 2 * 28 = 156. With 4 more bytes the file has 160 and a
    // FileLength of 80, which becomes 78. `end` is always even, since each record adds 8 bytes and
    // a whole number of words.
    header.FileLength = static_cast<std::int32_t>(end / 2);
  }
  // Set last, because a present header is what the other methods take as the sign of a loaded
  // file.
  mHeader = header;
  mLayout = layout;
  return true;
}

// Gives the content size without the 8-byte record header. It must match what EncodeRecord writes,
// since FileWrite states sizes through it. `i` is 0-based and must be in range.
std::size_t clsMainFile::ContentBytes(std::size_t i) const noexcept {
  if (mLayout == Layout::Points) {
    const auto& slot = colPointRecord[i];
    // Raw content has no fields to measure, so its size comes from the DataLength it was read
    // with.
    if (slot.Raw != kNotRaw)
      return static_cast<std::size_t>(colRecordHeader[i].DataLength) * 2;
    return kPointBytes;
  }
  const auto& slot = colLineRecord[i];
  if (slot.Raw != kNotRaw)
    return static_cast<std::size_t>(colRecordHeader[i].DataLength) * 2;
  // PointsCount includes the closing point of a built polygon, which is written but not held in
  // the pool.
  return kLineFixedBytes + 4 * static_cast<std::size_t>(slot.PartsCount) +
         16 * static_cast<std::size_t>(slot.PointsCount);
}

// Sends up to three pieces in file order: the header, the untouched records copied from the
// source, and the records encoded here. After editing record 990 of 1000, the first 989 are copied
// and 11 are encoded.
bool clsMainFile::FileWrite() noexcept {
  try {
    if (strPath.empty() || !mHeader)
      return false;
    // The leading records still as read are written straight from the file; the others are
    // made here.
    const std::size_t kept = mFile ? mUnchangedRecords : 0;
    // Encoded afresh each time, since bounds and FileLength can change while the records stay
    // untouched.
    std::uint8_t head[clsMainFileHeader::kSize];
    mHeader->EncodeTo(head);
    shapefile::RecordBlocks made(
        kept, colRecordHeader.size(),
        [this](std::size_t i) { return clsMainRecordHeader::kSize + ContentBytes(i); },
        [this](std::size_t i, std::uint8_t* out) {
          EncodeRecord(i, out);
          return true;
        });

    std::vector<platform::WritePiece> pieces;
    pieces.push_back({head});
    if (kept > 0) {
      // The stretch starts behind the old header and stops at mUnchangedEnd, the end of the last
      // untouched record, so that record's own header and content are included.
      pieces.push_back(
          {{}, mFile.get(), clsMainFileHeader::kSize, mUnchangedEnd - clsMainFileHeader::kSize});
    }
    pieces.push_back({{}, nullptr, 0, 0, &made});
    return mFiles->WriteWholeFilePieces(strPath, pieces);
  } catch (...) {
    return false;
  }
}

// `out` must have room for the 8-byte record header plus ContentBytes(i). Returns the position
// just behind the last byte written.
std::uint8_t* clsMainFile::EncodeRecord(std::size_t i, std::uint8_t* out) const noexcept {
  colRecordHeader[i].EncodeTo(out);
  out += clsMainRecordHeader::kSize;
  const std::uint32_t raw =
      mLayout == Layout::Points ? colPointRecord[i].Raw : colLineRecord[i].Raw;
  if (raw != kNotRaw) {
    const std::size_t size = ContentBytes(i);
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (size > 0)
      std::memcpy(out, colRawByte.data() + raw, size);
    return out + size;
  }
  if (mLayout == Layout::Points) {
    const auto& slot = colPointRecord[i];
    StoreLE(out, slot.ShapeType);
    StoreLE(out + 4, slot.X);
    StoreLE(out + 12, slot.Y);
    return out + kPointBytes;
  }
  const auto& slot = colLineRecord[i];
  StoreLE(out, slot.ShapeType);
  StoreLE(out + 4, slot.Xmin);
  StoreLE(out + 12, slot.Ymin);
  StoreLE(out + 20, slot.Xmax);
  StoreLE(out + 28, slot.Ymax);
  StoreLE(out + 36, slot.PartsCount);
  StoreLE(out + 40, slot.PointsCount);
  out += kLineFixedBytes;
  // Goes by PartsCount, not PartsHeld: an edited record can hold more part starts than it writes.
  for (std::int32_t k = 0; k < slot.PartsCount; ++k, out += 4) {
    StoreLE(out, colPartPool[slot.PartsBegin + static_cast<std::size_t>(k)]);
  }
  const clsPoint* vertex = colVertexPool.data() + slot.PointsBegin;
  // A polygon made by AddShape or EditShape holds its ring open. A triangle holds 3 vertices with
  // a PointsCount of 4, so 3 are copied and the first is repeated. Polygons as read are written
  // with exactly the points they came with.
  const bool closeRing = slot.Built && slot.ShapeType == kPolygonType;
  const std::int32_t copied = closeRing ? slot.PointsCount - 1 : slot.PointsCount;
  for (std::int32_t k = 0; k < copied; ++k, out += 16) {
    StoreLE(out, vertex[k].X);
    StoreLE(out + 8, vertex[k].Y);
  }
  if (closeRing) {
    StoreLE(out, vertex[0].X);
    StoreLE(out + 8, vertex[0].Y);
    out += 16;
  }
  return out;
}

// Cuts the run of untouched records so that it ends before record `i` (0-based). The run only ever
// shrinks, and a change behind it costs nothing.
void clsMainFile::ChangedFrom(std::size_t i) noexcept {
  if (i >= mUnchangedRecords)
    return;
  mUnchangedRecords = i;
  mUnchangedEnd = clsMainFileHeader::kSize;
  // Untouched records are encoded at the size they were read with, so summing sizes finds the
  // source position: two point records end at 100 + 28 + 28 = 156.
  for (std::size_t k = 0; k < i; ++k)
    mUnchangedEnd += clsMainRecordHeader::kSize + ContentBytes(k);
}

// A caller can alter ShapeType through this pointer while mLayout stays as loaded, so the methods
// that depend on both test both.
clsMainFileHeader* clsMainFile::FileHeader() noexcept {
  return mHeader ? &*mHeader : nullptr;
}

const clsMainFileHeader* clsMainFile::FileHeader() const noexcept {
  return mHeader ? &*mHeader : nullptr;
}

// Recomputes the X and Y bounds from the decoded records; the Z and M bounds stay. Raw records do
// not count. A point, line or polygon file without a decoded record throws before the header is
// touched. Other file types get the starting values, minimum 0 and maximum -1.
bool clsMainFile::GetBound() {
  if (!mHeader)
    throw std::runtime_error("GetBound: no header loaded");
  const std::int32_t type = mHeader->ShapeType;
  double minX = 0, minY = 0, maxX = -1, maxY = -1;
  if (type == kPointType) {
    bool started = false;
    if (mLayout == Layout::Points) {
      for (const auto& slot : colPointRecord) {
        if (slot.Raw != kNotRaw)
          continue;
        // The first decoded record sets the box, as starting from zero would pull the origin into
        // it.
        if (!started) {
          minX = maxX = slot.X;
          minY = maxY = slot.Y;
          started = true;
        }
        if (minX > slot.X) {
          // One `else if` is enough: the minimum never exceeds the maximum, so a value cannot lie
          // outside both.
          minX = slot.X;
        } else if (maxX < slot.X) {
          maxX = slot.X;
        }
        if (minY > slot.Y) {
          minY = slot.Y;
        } else if (maxY < slot.Y) {
          maxY = slot.Y;
        }
      }
    }
    if (!started)
      throw std::runtime_error("GetBound: no point record");
  } else if (type == kLineType || type == kPolygonType) {
    bool started = false;
    if (mLayout == Layout::Lines) {
      for (const auto& slot : colLineRecord) {
        if (slot.Raw != kNotRaw)
          continue;
        // Line records are merged by their stored boxes; the vertices are not read.
        if (!started) {
          minX = slot.Xmin;
          maxX = slot.Xmax;
          minY = slot.Ymin;
          maxY = slot.Ymax;
          started = true;
        }
        if (slot.Xmin < minX)
          minX = slot.Xmin;
        if (slot.Xmax > maxX)
          maxX = slot.Xmax;
        if (slot.Ymin < minY)
          minY = slot.Ymin;
        if (slot.Ymax > maxY)
          maxY = slot.Ymax;
      }
    }
    if (!started)
      throw std::runtime_error("GetBound: no line or polygon record");
  }
  mHeader->Xmin = minX;
  mHeader->Ymin = minY;
  mHeader->Xmax = maxX;
  mHeader->Ymax = maxY;
  return true;
}

// Returns the new content length in words, the unit clsIndexFile::Add takes, or 0 when nothing was
// added. ChangedFrom is not needed, as the new record lies behind the untouched run.
std::int32_t clsMainFile::AddPoint(const MapPoint& vemoPoint) noexcept {
  try {
    if (!mHeader || mHeader->ShapeType != kPointType || mLayout != Layout::Points)
      return 0;
    const auto count = colRecordHeader.size();
    if (count >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      return 0;
    // Each point adds 14 words: 10 of content and 4 of record header.
    const std::int64_t fileLength =
        std::int64_t{mHeader->FileLength} + kPointWords + kRecordHeaderWords;
    if (!FitsInt32(fileLength))
      return 0;
    // Both vectors get their room first. If the second push could throw, the headers and the slots
    // would end up with different lengths.
    Reserve(colRecordHeader, 1);
    Reserve(colPointRecord, 1);
    colRecordHeader.push_back({static_cast<std::int32_t>(count + 1), kPointWords});
    colPointRecord.push_back({mHeader->ShapeType, kNotRaw, vemoPoint.X, vemoPoint.Y});
    mHeader->FileLength = static_cast<std::int32_t>(fileLength);
    return kPointWords;
  } catch (...) {
    return 0;
  }
}

// A point's size is fixed, so FileLength stays as it is. The index is 1-based, and raw records are
// refused.
std::int32_t clsMainFile::EditPoint(const MapPoint& vemoPoint,
                                    std::int32_t vlngEditIndex) noexcept {
  if (!mHeader || mHeader->ShapeType != kPointType || mLayout != Layout::Points)
    return 0;
  if (vlngEditIndex < 1 || static_cast<std::size_t>(vlngEditIndex) > colRecordHeader.size()) {
    return 0;
  }
  const auto i = static_cast<std::size_t>(vlngEditIndex - 1);
  auto& slot = colPointRecord[i];
  if (slot.Raw != kNotRaw)
    return 0;
  ChangedFrom(i);
  // The number as read may differ from the position; an edited record gets its position.
  colRecordHeader[i].RecordNo = vlngEditIndex;
  colRecordHeader[i].DataLength = kPointWords;
  slot.ShapeType = mHeader->ShapeType;
  slot.X = vemoPoint.X;
  slot.Y = vemoPoint.Y;
  return kPointWords;
}

// Removes record `i` (0-based) and closes the gap it leaves in the vectors and pools. All checks
// come before the first change, so a refusal leaves everything as it was.
bool clsMainFile::EraseRecord(std::size_t i, bool renumber) noexcept {
  if (!mHeader || i >= colRecordHeader.size())
    return false;
  const std::int64_t fileLength =
      std::int64_t{mHeader->FileLength} - colRecordHeader[i].DataLength - kRecordHeaderWords;
  if (!FitsInt32(fileLength))
    return false;
  // Every later record moves. Renumbering changes the earlier ones too where their numbers as
  // read are not their positions.
  std::size_t changed = i;
  if (renumber) {
    // With numbers 1, 9, 3, 4, deleting the fourth record also changes the second, so only the
    // first can still be copied from the source.
    for (std::size_t k = 0; k < i; ++k) {
      if (colRecordHeader[k].RecordNo != static_cast<std::int32_t>(k + 1)) {
        changed = k;
        break;
      }
    }
  }
  ChangedFrom(changed);

  // Close up the pools behind the record; nothing here allocates.
  std::uint32_t raw = kNotRaw;
  if (mLayout == Layout::Points) {
    raw = colPointRecord[i].Raw;
  } else {
    const LineSlot slot = colLineRecord[i];
    raw = slot.Raw;
    // Erases the Held amounts, since those are what the slot owns in the pools; the Count amounts
    // can differ.
    ResizeRange(colPartPool, slot.PartsBegin, slot.PartsHeld, 0);
    ResizeRange(colVertexPool, slot.PointsBegin, slot.PointsHeld, 0);
    // Later slots begin lower by exactly what was erased. Raw slots are shifted too and stay in
    // order.
    for (std::size_t k = i + 1; k < colLineRecord.size(); ++k) {
      colLineRecord[k].PartsBegin -= slot.PartsHeld;
      colLineRecord[k].PointsBegin -= slot.PointsHeld;
    }
  }
  if (raw != kNotRaw) {
    // Must be read while the record header still exists, since ContentBytes takes a raw size from
    // it.
    const std::size_t size = ContentBytes(i);
    ResizeRange(colRawByte, raw, size, 0);
    // Raw bytes lie in record order, so only raw slots behind `i` have a position to lower. The
    // generic lambda serves both slot types.
    const auto shift = [&](auto& slots) {
      for (std::size_t k = i + 1; k < slots.size(); ++k) {
        if (slots[k].Raw != kNotRaw)
          slots[k].Raw -= static_cast<std::uint32_t>(size);
      }
    };
    if (mLayout == Layout::Points) {
      shift(colPointRecord);
    } else {
      shift(colLineRecord);
    }
  }
  const auto at = static_cast<std::ptrdiff_t>(i);
  if (mLayout == Layout::Points) {
    colPointRecord.erase(colPointRecord.begin() + at);
  } else {
    colLineRecord.erase(colLineRecord.begin() + at);
  }
  // Goes together with the slot erased above, so the two vectors stay parallel.
  colRecordHeader.erase(colRecordHeader.begin() + at);
  if (renumber) {
    for (std::size_t n = 0; n < colRecordHeader.size(); ++n) {
      colRecordHeader[n].RecordNo = static_cast<std::int32_t>(n + 1);
    }
  }
  mHeader->FileLength = static_cast<std::int32_t>(fileLength);
  return true;
}

// `Index` is 1-based; one past the last record is refused by EraseRecord.
bool clsMainFile::Delete(std::int32_t Index) noexcept {
  if (Index < 1)
    return false;
  return EraseRecord(static_cast<std::size_t>(Index - 1), true);
}

// Leaves the numbers of the other records alone, so no more than the last one drops out of the
// untouched run.
bool clsMainFile::RemoveLastRecord() noexcept {
  if (colRecordHeader.empty())
    return false;
  return EraseRecord(colRecordHeader.size() - 1, false);
}

// The type must match exactly: a polygon file refuses lines, and a line file refuses polygons.
bool clsMainFile::HoldsLines(std::int32_t shapeType) const noexcept {
  return mHeader && mHeader->ShapeType == shapeType && mLayout == Layout::Lines;
}

// Appends a shape of a single part and returns its content length in words, or 0 when nothing was
// added. A polygon is given as an open ring, whose closing point is counted here and written by
// EncodeRecord.
std::int32_t clsMainFile::AddShape(std::span<const MapPoint> colPoint, bool polygon) noexcept {
  try {
    if (!HoldsLines(polygon ? kPolygonType : kLineType) || colPoint.empty())
      return 0;
    const auto count = colRecordHeader.size();
    if (count >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      return 0;
    const auto n = static_cast<std::int64_t>(colPoint.size());
    const std::int64_t pointsCount = polygon ? n + 1 : n;
    // 22 fixed words, 2 for the one part start and 8 for each point. A triangle counts 4 points
    // and takes 22 + 2 + 32 = 56 words.
    const std::int64_t dataLength = kLineFixedWords + 2 + 8 * pointsCount;
    // This also keeps the point count within 32 bits, as it is smaller than the length.
    if (!FitsInt32(dataLength))
      return 0;
    const std::int64_t fileLength = mHeader->FileLength + dataLength + kRecordHeaderWords;
    if (!FitsInt32(fileLength))
      return 0;

    // All room is made before the first push, so a failed allocation cannot leave a half-added
    // record or orphaned vertices.
    Reserve(colRecordHeader, 1);
    Reserve(colLineRecord, 1);
    Reserve(colPartPool, 1);
    Reserve(colVertexPool, colPoint.size());

    LineSlot slot;
    slot.ShapeType = mHeader->ShapeType;
    slot.PartsCount = 1;
    slot.PointsCount = static_cast<std::int32_t>(pointsCount);
    slot.PartsHeld = 1;
    // The vertices given, without a polygon's closing point, which never enters the pool.
    slot.PointsHeld = static_cast<std::uint32_t>(n);
    slot.PartsBegin = colPartPool.size();
    slot.PointsBegin = colVertexPool.size();
    slot.Built = true;
    // Starts from the first point, so the box covers only the points given. A closing point
    // repeats the first and cannot widen it.
    slot.Xmin = slot.Xmax = colPoint.front().X;
    slot.Ymin = slot.Ymax = colPoint.front().Y;
    for (const auto& p : colPoint) {
      colVertexPool.push_back({p.X, p.Y});
      if (p.X < slot.Xmin)
        slot.Xmin = p.X;
      if (p.X > slot.Xmax)
        slot.Xmax = p.X;
      if (p.Y < slot.Ymin)
        slot.Ymin = p.Y;
      if (p.Y > slot.Ymax)
        slot.Ymax = p.Y;
    }
    // The single part starts at vertex 0.
    colPartPool.push_back(0);
    colLineRecord.push_back(slot);
    colRecordHeader.push_back(
        {static_cast<std::int32_t>(count + 1), static_cast<std::int32_t>(dataLength)});
    mHeader->FileLength = static_cast<std::int32_t>(fileLength);
    return static_cast<std::int32_t>(dataLength);
  } catch (...) {
    return 0;
  }
}

// Replaces a record's vertices inside the shared pool and moves the pool positions of all later
// slots. Returns the new content length in words, or 0 on refusal. The number is 1-based, and raw
// records cannot be edited.
std::int32_t clsMainFile::EditShape(std::span<const MapPoint> colPoint, std::int32_t vlngEditIndex,
                                    bool polygon) noexcept {
  try {
    if (!HoldsLines(polygon ? kPolygonType : kLineType) || colPoint.empty())
      return 0;
    if (vlngEditIndex < 1 || static_cast<std::size_t>(vlngEditIndex) > colRecordHeader.size()) {
      return 0;
    }
    const auto i = static_cast<std::size_t>(vlngEditIndex - 1);
    if (colLineRecord[i].Raw != kNotRaw)
      return 0;
    const std::int64_t oldLength = colRecordHeader[i].DataLength;
    const auto n = static_cast<std::int64_t>(colPoint.size());
    const std::int64_t pointsCount = polygon ? n + 1 : n;
    const std::int64_t dataLength = kLineFixedWords + 2 + 8 * pointsCount;
    if (!FitsInt32(dataLength))
      return 0;
    // A polygon going from 3 to 5 given points grows from 56 to 72 words, so FileLength rises by
    // 16. The record header stays and is not counted.
    const std::int64_t fileLength = mHeader->FileLength - oldLength + dataLength;
    if (!FitsInt32(fileLength))
      return 0;
    // PartsHeld goes up by one below and would wrap to zero here.
    if (colLineRecord[i].PartsHeld == std::numeric_limits<std::uint32_t>::max())
      return 0;

    // The only allocations; past them nothing can fail.
    LineSlot& slot = colLineRecord[i];
    // If a Reserve below throws, the record is still as it was; the next FileWrite merely encodes
    // more records than it had to.
    ChangedFrom(i);
    Reserve(colPartPool, 1);
    // The test guards an unsigned subtraction that would wrap when the shape gets smaller.
    if (colPoint.size() > slot.PointsHeld)
      Reserve(colVertexPool, colPoint.size() - slot.PointsHeld);

    // The new part start goes behind the ones the record holds; only the first is written.
    ResizeRange(colPartPool, slot.PartsBegin, slot.PartsHeld, slot.PartsHeld + 1);
    colPartPool[slot.PartsBegin + slot.PartsHeld] = 0;
    ResizeRange(colVertexPool, slot.PointsBegin, slot.PointsHeld, colPoint.size());
    // Signed, because the shape may shrink: 5 held vertices replaced by 3 move later slots by -2.
    const auto vertexShift =
        static_cast<std::ptrdiff_t>(colPoint.size()) - static_cast<std::ptrdiff_t>(slot.PointsHeld);
    for (std::size_t k = i + 1; k < colLineRecord.size(); ++k) {
      colLineRecord[k].PartsBegin += 1;
      colLineRecord[k].PointsBegin = static_cast<std::size_t>(
          static_cast<std::ptrdiff_t>(colLineRecord[k].PointsBegin) + vertexShift);
    }

    slot.ShapeType = mHeader->ShapeType;
    slot.PartsCount = 1;
    slot.PointsCount = static_cast<std::int32_t>(pointsCount);
    // Each edit adds a held part start while PartsCount stays 1: a record read with 2 parts holds
    // 3 after one edit and writes one.
    slot.PartsHeld += 1;
    slot.PointsHeld = static_cast<std::uint32_t>(n);
    // Makes EncodeRecord add the closing point if this is a polygon, even where the ring as read
    // was stored closed.
    slot.Built = true;
    slot.Xmin = slot.Xmax = colPoint.front().X;
    slot.Ymin = slot.Ymax = colPoint.front().Y;
    // Taken after the pool was resized, since inserting or erasing moves its contents.
    clsPoint* vertex = colVertexPool.data() + slot.PointsBegin;
    for (const auto& p : colPoint) {
      *vertex++ = {p.X, p.Y};
      if (p.X < slot.Xmin)
        slot.Xmin = p.X;
      if (p.X > slot.Xmax)
        slot.Xmax = p.X;
      if (p.Y < slot.Ymin)
        slot.Ymin = p.Y;
      if (p.Y > slot.Ymax)
        slot.Ymax = p.Y;
    }
    colRecordHeader[i].RecordNo = vlngEditIndex;
    colRecordHeader[i].DataLength = static_cast<std::int32_t>(dataLength);
    mHeader->FileLength = static_cast<std::int32_t>(fileLength);
    return static_cast<std::int32_t>(dataLength);
  } catch (...) {
    return 0;
  }
}

std::int32_t clsMainFile::AddLine(std::span<const MapPoint> colPoint) noexcept {
  return AddShape(colPoint, false);
}

// The closing point is added whatever the last point is: a ring given with its first point
// repeated, 4 points in all, is written with 5.
std::int32_t clsMainFile::AddPolygon(std::span<const MapPoint> colPoint) noexcept {
  return AddShape(colPoint, true);
}

std::int32_t clsMainFile::EditLine(std::span<const MapPoint> colPoint,
                                   std::int32_t vlngEditIndex) noexcept {
  return EditShape(colPoint, vlngEditIndex, false);
}

std::int32_t clsMainFile::EditPolygon(std::span<const MapPoint> colPoint,
                                      std::int32_t vlngEditIndex) noexcept {
  return EditShape(colPoint, vlngEditIndex, true);
}

std::string_view clsMainFile::LoadError() const noexcept {
  return mLoadError;
}

// The cast cannot lose anything: a loaded file has at least 8 bytes per record under the size
// limit, and the adding methods stop at the 32-bit maximum.
std::int32_t clsMainFile::RecordCount() const noexcept {
  return static_cast<std::int32_t>(colRecordHeader.size());
}

std::optional<clsMainRecordHeader> clsMainFile::RecordHeader(std::int32_t n) const noexcept {
  if (n < 1 || static_cast<std::size_t>(n) > colRecordHeader.size())
    return std::nullopt;
  return colRecordHeader[static_cast<std::size_t>(n - 1)];
}

// Gives a copy of the 1-based record. Empty for a number out of range, a raw record, or a file
// held as lines.
std::optional<clsMainRecordPoint> clsMainFile::PointRecord(std::int32_t n) const noexcept {
  if (mLayout != Layout::Points || n < 1 || static_cast<std::size_t>(n) > colPointRecord.size()) {
    return std::nullopt;
  }
  const auto& slot = colPointRecord[static_cast<std::size_t>(n - 1)];
  if (slot.Raw != kNotRaw)
    return std::nullopt;
  clsMainRecordPoint record;
  record.ShapeType = slot.ShapeType;
  record.X = slot.X;
  record.Y = slot.Y;
  return record;
}

// Gives copies of what the pools hold, which may differ from the counts beside them. A polygon
// built from 3 points reports a PointsCount of 4 with 3 Points, and an edited record can have more
// Parts than PartsCount. Running out of memory also gives an empty result.
std::optional<clsMainRecordLine> clsMainFile::LineRecord(std::int32_t n) const noexcept {
  try {
    if (mLayout != Layout::Lines || n < 1 || static_cast<std::size_t>(n) > colLineRecord.size()) {
      return std::nullopt;
    }
    const auto& slot = colLineRecord[static_cast<std::size_t>(n - 1)];
    if (slot.Raw != kNotRaw)
      return std::nullopt;
    clsMainRecordLine record;
    record.ShapeType = slot.ShapeType;
    record.Xmin = slot.Xmin;
    record.Xmax = slot.Xmax;
    record.Ymin = slot.Ymin;
    record.Ymax = slot.Ymax;
    record.PartsCount = slot.PartsCount;
    record.PointsCount = slot.PointsCount;
    const auto parts = colPartPool.begin() + static_cast<std::ptrdiff_t>(slot.PartsBegin);
    record.Parts.assign(parts, parts + slot.PartsHeld);
    const auto points = colVertexPool.begin() + static_cast<std::ptrdiff_t>(slot.PointsBegin);
    record.Points.assign(points, points + slot.PointsHeld);
    return record;
  } catch (...) {
    return std::nullopt;
  }
}
