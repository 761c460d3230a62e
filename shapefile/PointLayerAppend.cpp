#include "shapefile/PointLayerAppend.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/ScratchSpool.h"
#include "shapefile/LittleEndian.h"
#include "shapefile/RecordBlocks.h"
#include "shapefile/clsDbfFile.h"
#include "shapefile/clsMainRecordHeader.h"

namespace shapefile {
namespace {

constexpr std::int32_t kPointType = 1;
constexpr std::int32_t kPointWords = 10;                    // a point record's content
constexpr std::int64_t kPointRecordWords = kPointWords + 4; // with its record header
constexpr std::size_t kPointRecordBytes = 2 * kPointRecordWords;
constexpr std::size_t kEntryBytes = 8;
constexpr std::int64_t kEntryWords = 4;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::size_t kEntriesPerRead = 8192; // 64 KiB of .shx entries at a time
// From this many points on the table's records are made ahead on a thread of their own: a
// thread costs less than the time it saves for about a megabyte of records.
constexpr std::int64_t kRecordsMadeAhead = 4096;

// Big-endian words of the .shx, here where the compiler sees them: the check of a large layer
// reads a million of them, and a call each costs more than the reading.
std::int32_t LoadBE(const std::uint8_t* p) noexcept {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                   std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]});
}

void StoreBE(std::uint8_t* p, std::int32_t value) noexcept {
  const auto u = static_cast<std::uint32_t>(value);
  p[0] = static_cast<std::uint8_t>(u >> 24);
  p[1] = static_cast<std::uint8_t>(u >> 16);
  p[2] = static_cast<std::uint8_t>(u >> 8);
  p[3] = static_cast<std::uint8_t>(u);
}

// Whether `block` holds nothing but point entries, one after the other from `offset` (in
// words), as nearly every block of a layer does: compared with those as they lie, a word pair
// at a time, which costs much less than decoding each entry. False for any other block, which
// is then decoded entry by entry, and for one whose offsets would pass what an entry can hold.
bool HoldsPointsFrom(std::span<const std::uint8_t> block, std::int64_t offset) noexcept {
  const auto n = static_cast<std::int64_t>(block.size() / kEntryBytes);
  if (offset + kPointRecordWords * n > std::numeric_limits<std::int32_t>::max())
    return false;
  std::uint8_t expected[kEntryBytes];
  StoreBE(expected + 4, kPointWords);
  std::uint64_t differs = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    StoreBE(expected, static_cast<std::int32_t>(offset + kPointRecordWords * i));
    std::uint64_t want = 0, have = 0;
    std::memcpy(&want, expected, kEntryBytes);
    std::memcpy(&have, block.data() + kEntryBytes * static_cast<std::size_t>(i), kEntryBytes);
    differs |= want ^ have;
  }
  return differs == 0;
}

// The bounding box of points, grown as a loaded main file's GetBound grows it.
struct Box {
  bool started = false;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;

  void Take(const MapPoint& p) noexcept {
    if (!started) {
      minX = maxX = p.X;
      minY = maxY = p.Y;
      started = true;
    }
    if (minX > p.X) {
      minX = p.X;
    } else if (maxX < p.X) {
      maxX = p.X;
    }
    if (minY > p.Y) {
      minY = p.Y;
    } else if (maxY < p.Y) {
      maxY = p.Y;
    }
  }
};

// The new points between the table's pass and the main file's: in memory while they are few
// (1 MiB of them), else in a scratch file, so that memory does not grow with their number.
constexpr std::size_t kPointsBuffered = std::size_t{1} << 16;

} // namespace

LayerFault CheckPointLayer(const platform::ReadableFile& shp, const platform::ReadableFile& shx,
                           std::int64_t records, PointLayerFacts& facts) noexcept {
  try {
    facts = PointLayerFacts{};
    std::array<std::uint8_t, clsMainFileHeader::kSize> head{};
    if (shp.Size() < head.size() || !shp.ReadAt(0, head))
      return LayerFault::NotLoaded;
    facts.main = clsMainFileHeader::Decode(head.data());
    if (shx.Size() < head.size() || !shx.ReadAt(0, head))
      return LayerFault::NotLoaded;
    facts.index = clsMainFileHeader::Decode(head.data());
    if (records < 0 ||
        shx.Size() != clsMainFileHeader::kSize + kEntryBytes * std::uint64_t(records))
      return LayerFault::IndexCount;
    if (facts.index.ShapeType != facts.main.ShapeType)
      return LayerFault::ShapeTypes;

    // Each entry must start where the one before ends; the records end where the last does.
    const std::uint64_t size = shp.Size();
    std::int64_t offset = clsMainFileHeader::kWords;
    std::int32_t lastOffset = 0;
    std::int32_t lastLength = 0;
    std::vector<std::uint8_t> entries(
        kEntryBytes * static_cast<std::size_t>(std::min<std::int64_t>(records, kEntriesPerRead)));
    for (std::int64_t first = 0; first < records;) {
      const auto n = static_cast<std::size_t>(
          std::min<std::int64_t>(records - first, static_cast<std::int64_t>(kEntriesPerRead)));
      const std::span<std::uint8_t> block(entries.data(), n * kEntryBytes);
      if (!shx.ReadAt(clsMainFileHeader::kSize + kEntryBytes * std::uint64_t(first), block))
        return LayerFault::NotLoaded;
      // A block of points alone is compared whole; any other block's entries are looked at
      // without a branch each. The offsets only grow while every length is positive, so the
      // block's end tells whether one went past the .shp.
      bool wrong = false;
      if (HoldsPointsFrom(block, offset)) {
        offset += kPointRecordWords * static_cast<std::int64_t>(n);
      } else {
        for (std::size_t i = 0; i < n; ++i) {
          const std::int32_t at = LoadBE(block.data() + kEntryBytes * i);
          const std::int32_t length = LoadBE(block.data() + kEntryBytes * i + 4);
          wrong |= (at != offset) | (length < 0);
          offset += std::int64_t{length} + 4;
        }
      }
      if (wrong || std::uint64_t(offset) * 2 > size)
        return LayerFault::IndexEntries;
      lastOffset = LoadBE(block.data() + kEntryBytes * (n - 1));
      lastLength = LoadBE(block.data() + kEntryBytes * (n - 1) + 4);
      first += static_cast<std::int64_t>(n);
    }
    // The .shp itself says how long its last record is: an entry a few words short of it would
    // otherwise pass for bytes after the records.
    if (records > 0) {
      std::array<std::uint8_t, clsMainRecordHeader::kSize> last{};
      if (!shp.ReadAt(static_cast<std::uint64_t>(lastOffset) * 2, last))
        return LayerFault::NotLoaded;
      if (clsMainRecordHeader::Decode(last.data()).DataLength != lastLength)
        return LayerFault::IndexEntries;
    }
    const auto end = static_cast<std::uint64_t>(offset) * 2;
    facts.recordsEnd = end;
    // Eight bytes or more after the last entry's record would be another record.
    if (size - end >= clsMainRecordHeader::kSize)
      return LayerFault::IndexCount;
    if (end != size && std::uint64_t{static_cast<std::uint32_t>(facts.main.FileLength)} * 2 == size)
      facts.main.FileLength = static_cast<std::int32_t>(offset);
    if (facts.main.FileLength != offset)
      return LayerFault::MainLength;
    if (std::int64_t{facts.index.FileLength} != clsMainFileHeader::kWords + kEntryWords * records)
      return LayerFault::IndexLength;
    return LayerFault::None;
  } catch (...) {
    return LayerFault::NotLoaded;
  }
}

bool AppendPoints(platform::FileSystem& files, const std::string& from, const std::string& to,
                  std::int64_t count, PointSource& points, std::string& why,
                  const CheckedPointLayer* checked,
                  std::optional<std::uint8_t> languageDriver) noexcept {
  try {
    clsDbfFile table(files);
    if (!table.Init(from + ".dbf") || !table.FileReadHead()) {
      why = from + ".dbf: " + std::string(table.LoadError());
      return false;
    }
    const std::int64_t records = table.RecordCount();
    // Checked already for a table of as many records: the .shx entries need no second pass.
    const bool reuse = checked != nullptr && checked->shp && checked->shx &&
                       checked->records == records && records >= 0;
    const auto shp = reuse ? checked->shp : files.OpenForReading(from + ".shp");
    const auto shx = reuse ? checked->shx : files.OpenForReading(from + ".shx");
    if (!shp || !shx) {
      why = from + (shp ? ".shx" : ".shp") + ": the file cannot be opened";
      return false;
    }
    PointLayerFacts facts;
    if (reuse) {
      facts = checked->facts;
    } else if (const auto fault = CheckPointLayer(*shp, *shx, records, facts);
               fault != LayerFault::None) {
      why = from + FileOfLayerFault(fault) + ": " + DescribeLayerFault(fault);
      return false;
    }
    if (facts.main.ShapeType != kPointType) {
      why = from + ".shp: not a point layer";
      return false;
    }
    const std::int64_t total = records + count;
    const std::int64_t mainWords = facts.main.FileLength + kPointRecordWords * count;
    const std::int64_t indexWords = clsMainFileHeader::kWords + kEntryWords * total;
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    if (count < 0 || total > kMax || mainWords > kMax || indexWords > kMax) {
      why = from + ": the layer cannot take " + std::to_string(count) + " more points";
      return false;
    }

    // The table first: its pass over the points also finds their bounding box and keeps the
    // points aside for the main file, whose header comes before them and holds that box.
    Box box;
    if (records > 0) {
      box = {true, facts.main.Xmin, facts.main.Ymin, facts.main.Xmax, facts.main.Ymax};
    }
    const std::size_t recordBytes = table.Header()->RecordLength;
    std::vector<std::uint8_t> tableHead = table.HeadBytes();
    StoreLE<std::int32_t>(&tableHead[4], static_cast<std::int32_t>(total));
    if (languageDriver)
      tableHead[29] = *languageDriver;
    std::span<const AttributePair> values;
    MapPoint at;
    platform::ScratchSpool<MapPoint> aside(kPointsBuffered);
    // Made on a thread of their own while the records before them are written, once there
    // are many: making a record costs about as much as writing it.
    const auto newRecord = [&](std::size_t, std::uint8_t* out) {
      if (!points.Next(at, values) || !table.AppendRecord(values, out))
        return false;
      box.Take(at);
      return aside.Put(at);
    };
    const auto newRecordBytes = [&](std::size_t) { return recordBytes; };
    RecordBlocks fewRecords(0, static_cast<std::size_t>(count), newRecordBytes, newRecord);
    RecordBlocksAhead manyRecords(0, static_cast<std::size_t>(count), newRecordBytes, newRecord);
    platform::BlockSource& newRecords =
        count >= kRecordsMadeAhead ? static_cast<platform::BlockSource&>(manyRecords) : fewRecords;
    static constexpr std::uint8_t kEnd[] = {kEndOfFile};
    const auto tableFile = table.File();
    std::vector<platform::WritePiece> pieces;
    pieces.push_back({tableHead});
    if (table.FileRecordsBytes() > 0)
      pieces.push_back({{}, tableFile.get(), table.FileRecordsOffset(), table.FileRecordsBytes()});
    pieces.push_back({{}, nullptr, 0, 0, &newRecords});
    pieces.push_back({kEnd});
    if (!files.WriteWholeFilePieces(to + ".dbf", pieces) || !aside.Done()) {
      why = to + ".dbf: the table could not be written";
      return false;
    }

    // The main file: its header grown by the new records and their box.
    clsMainFileHeader mainHeader = facts.main;
    mainHeader.FileLength = static_cast<std::int32_t>(mainWords);
    if (box.started) {
      mainHeader.Xmin = box.minX;
      mainHeader.Ymin = box.minY;
      mainHeader.Xmax = box.maxX;
      mainHeader.Ymax = box.maxY;
    }
    std::uint8_t mainHead[clsMainFileHeader::kSize];
    mainHeader.EncodeTo(mainHead);
    RecordBlocks newShapes(
        0, static_cast<std::size_t>(count), [](std::size_t) { return kPointRecordBytes; },
        [&](std::size_t i, std::uint8_t* out) {
          if (!aside.Take(at))
            return false;
          clsMainRecordHeader{static_cast<std::int32_t>(records + std::int64_t(i) + 1), kPointWords}
              .EncodeTo(out);
          StoreLE(out + 8, kPointType);
          StoreLE(out + 12, at.X);
          StoreLE(out + 20, at.Y);
          return true;
        });
    pieces.clear();
    pieces.push_back({mainHead});
    if (facts.recordsEnd > clsMainFileHeader::kSize)
      pieces.push_back(
          {{}, shp.get(), clsMainFileHeader::kSize, facts.recordsEnd - clsMainFileHeader::kSize});
    pieces.push_back({{}, nullptr, 0, 0, &newShapes});
    if (!files.WriteWholeFilePieces(to + ".shp", pieces)) {
      why = to + ".shp: the main file could not be written";
      return false;
    }

    // The index: one entry more per point, its header's box that of the main file.
    clsMainFileHeader indexHeader = facts.index;
    indexHeader.FileLength = static_cast<std::int32_t>(indexWords);
    indexHeader.Xmin = mainHeader.Xmin;
    indexHeader.Ymin = mainHeader.Ymin;
    indexHeader.Xmax = mainHeader.Xmax;
    indexHeader.Ymax = mainHeader.Ymax;
    indexHeader.Zmin = mainHeader.Zmin;
    indexHeader.Zmax = mainHeader.Zmax;
    indexHeader.Mmin = mainHeader.Mmin;
    indexHeader.Mmax = mainHeader.Mmax;
    std::uint8_t indexHead[clsMainFileHeader::kSize];
    indexHeader.EncodeTo(indexHead);
    const std::int64_t firstOffset = facts.main.FileLength;
    RecordBlocks newEntries(
        0, static_cast<std::size_t>(count), [](std::size_t) { return kEntryBytes; },
        [&](std::size_t i, std::uint8_t* out) {
          StoreBE(out,
                  static_cast<std::int32_t>(firstOffset + kPointRecordWords * std::int64_t(i)));
          StoreBE(out + 4, kPointWords);
          return true;
        });
    pieces.clear();
    pieces.push_back({indexHead});
    if (records > 0)
      pieces.push_back(
          {{}, shx.get(), clsMainFileHeader::kSize, kEntryBytes * std::uint64_t(records)});
    pieces.push_back({{}, nullptr, 0, 0, &newEntries});
    if (!files.WriteWholeFilePieces(to + ".shx", pieces)) {
      why = to + ".shx: the index could not be written";
      return false;
    }
    return true;
  } catch (...) {
    why = "out of memory";
    return false;
  }
}

} // namespace shapefile
