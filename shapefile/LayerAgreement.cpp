/*
 * Cross-checks the loaded .shp, .shx and .dbf of a layer and reports the first mismatch as a
 * LayerFault, which two lookups turn into an English phrase and a file extension. The checks run
 * from cheap to thorough: headers present, record counts, shape types, then a walk over the
 * records, whose running offset also settles the .shp length. Nothing is modified.
 */
#include "shapefile/LayerAgreement.h"

#include <optional>

#include "shapefile/clsDbfFile.h"
#include "shapefile/clsIndexFile.h"
#include "shapefile/clsMainFile.h"

namespace shapefile {

LayerFault FindLayerFault(const clsMainFile& main, const clsIndexFile& index,
                          const clsDbfFile& table) noexcept {
  const clsMainFileHeader* mainHeader = main.FileHeader();
  const clsMainFileHeader* indexHeader = index.Header();
  if (mainHeader == nullptr || indexHeader == nullptr)
    return LayerFault::NotLoaded;
  const std::int32_t count = main.RecordCount();
  // Equal counts come first because the loop below uses one number n for both the records and the
  // entries.
  if (index.RecordCount() != count)
    return LayerFault::IndexCount;
  if (table.RecordCount() != count)
    return LayerFault::TableCount;
  if (indexHeader->ShapeType != mainHeader->ShapeType)
    return LayerFault::ShapeTypes;
  // Each entry must say where its record lies and how long it is; the new entries and offsets
  // of a save are worked out from these.
  std::int64_t offset = clsMainFileHeader::kWords;
  for (std::int32_t n = 1; n <= count; ++n) {
    const std::optional<clsMainRecordHeader> record = main.RecordHeader(n);
    const std::optional<clsIndexRecord> entry = index.Record(n);
    if (!record || !entry)
      return LayerFault::NotLoaded;
    if (entry->Offset != offset || entry->DataLength != record->DataLength)
      return LayerFault::IndexEntries;
    // The 4 words are the record's own header, which DataLength leaves out: records of 10 words
    // start 14 words apart. After the last record, offset is the expected length of the whole
    // .shp.
    offset += std::int64_t{record->DataLength} + 4;
  }
  if (mainHeader->FileLength != offset)
    return LayerFault::MainLength;
  // Each entry takes 4 words, so 3 records need kWords + 12; the 64-bit product cannot overflow.
  if (std::int64_t{indexHeader->FileLength} != clsMainFileHeader::kWords + std::int64_t{4} * count)
    return LayerFault::IndexLength;
  return LayerFault::None;
}

const char* DescribeLayerFault(LayerFault fault) noexcept {
  switch (fault) {
  case LayerFault::None:
    return "";
  case LayerFault::NotLoaded:
    return "the layer is not loaded";
  case LayerFault::IndexCount:
    return "the .shx holds another number of entries than the .shp records";
  case LayerFault::TableCount:
    return "the .dbf holds another number of records than the .shp";
  case LayerFault::ShapeTypes:
    return "the .shx and the .shp differ in shape type";
  case LayerFault::IndexEntries:
    return "the offsets or lengths of the .shx disagree with the records of the .shp";
  case LayerFault::MainLength:
    return "the FileLength of the .shp is not its length";
  case LayerFault::IndexLength:
    return "the FileLength of the .shx is not its length";
  }
  return "";
}

const char* FileOfLayerFault(LayerFault fault) noexcept {
  switch (fault) {
  case LayerFault::TableCount:
    return ".dbf";
  case LayerFault::MainLength:
    return ".shp";
  // None and NotLoaded also end up here, so the extension means something only for a real
  // disagreement.
  default:
    return ".shx";
  }
}

} // namespace shapefile
