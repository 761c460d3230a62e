/*
 * Decodes an index file into a header and a vector of offset and length pairs, changes that copy,
 * and encodes it again. Init sets the path that FileRead and FileWrite use, and the editing
 * methods refuse until a successful FileRead has left a header. Add and Delete keep FileLength in
 * step with the number of entries. Offsets behind an edited or deleted entry stay as they were
 * until SetOffset runs. Callers number entries from 1, the vector from 0.
 */
#include "shapefile/clsIndexFile.h"

#include <algorithm>
#include <limits>

#include "platform/FileSystem.h"
#include "platform/LargeBuffer.h"
#include "shapefile/LittleEndian.h"
#include "shapefile/PlainFilePath.h"
#include "shapefile/RecordBlocks.h"
#include "shapefile/basCommon.h"

namespace {

// Two 32-bit integers make an entry: 8 bytes, or 4 of the 16-bit words that FileLength counts.
constexpr std::size_t kEntryBytes = 8;
constexpr std::int32_t kEntryWords = 4;
constexpr std::int32_t kRecordHeaderWords = 4;

bool FitsInt32(std::int64_t v) noexcept {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

// (fileLength - 50) / 4 taken to the nearest whole number, a half going to the even neighbour;
// done in integers so that no floating-point rounding mode can change it.
std::int64_t EntriesFor(std::int32_t fileLength) noexcept {
  // A FileLength of 58 leaves 8 words and gives 2 entries; 52 leaves half an entry and goes down
  // to 0, 56 leaves one and a half and goes up to 2.
  const std::int64_t words = std::int64_t{fileLength} - clsMainFileHeader::kWords;
  std::int64_t q = words / 4;
  std::int64_t r = words % 4;
  // C++ division cuts towards zero, so -5 / 4 gives -1 with remainder -1; this makes it -2 with
  // remainder 3, which the test below rounds to -1.
  if (r < 0) { // floor division
    r += 4;
    q -= 1;
  }
  if (r == 3 || (r == 2 && q % 2 != 0))
    ++q;
  return q;
}

} // namespace

// strPath stays, so FileRead can clear first and still load from it.
void clsIndexFile::ClearData() noexcept {
  mHeader.reset();
  colRecord = {};
  mLoadError = "";
}

// A refused path leaves the earlier strPath in place, but the loaded data is gone by then.
bool clsIndexFile::Init(const std::string& sPath) noexcept {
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

bool clsIndexFile::FileRead() noexcept {
  ClearData();
  // ClearData empties mLoadError, so the reason is set after it. Only the pointer is kept, so pass
  // string literals.
  const auto refuse = [this](const char* why) {
    ClearData();
    mLoadError = why;
    return false;
  };
  try {
    if (!shapefile::NamesPlainFile(*mFiles, strPath))
      return refuse("no plain file at the path");
    auto& files = *mFiles;
    std::vector<std::uint8_t> bytes;
    if (!files.ReadWholeFile(strPath, bytes))
      return refuse("the file cannot be read");
    if (bytes.size() < clsMainFileHeader::kSize)
      return refuse("shorter than the 100-byte header");
    const auto header = clsMainFileHeader::Decode(bytes.data());
    // A count below zero reads no entry at all.
    const std::int64_t entries = std::max<std::int64_t>(EntriesFor(header.FileLength), 0);
    // Every entry must come from bytes the file holds; bytes behind the last are ignored.
    if (static_cast<std::uint64_t>(entries) >
        (bytes.size() - clsMainFileHeader::kSize) / kEntryBytes) {
      return refuse("FileLength counts more entries than the file holds");
    }
    // One entry more than read: room for the feature an edit is likely to add.
    std::vector<clsIndexRecord> records;
    platform::ReserveLarge(records, static_cast<std::size_t>(entries) + 1);
    records.resize(static_cast<std::size_t>(entries));
    const std::uint8_t* p = bytes.data() + clsMainFileHeader::kSize;
    for (auto& record : records) {
      // Entries are big-endian: the bytes 00 00 00 32 load as 0x32000000 and swap to offset 50.
      record.Offset = basCommon::SwapLong(shapefile::LoadLE<std::int32_t>(p));
      record.DataLength = basCommon::SwapLong(shapefile::LoadLE<std::int32_t>(p + 4));
      p += kEntryBytes;
    }
    // The members are set only once every entry is decoded.
    mHeader = header;
    colRecord = std::move(records);
    return true;
  } catch (...) {
    return refuse("out of memory");
  }
}

bool clsIndexFile::FileWrite() noexcept {
  try {
    if (strPath.empty() || !mHeader)
      return false;
    std::uint8_t head[clsMainFileHeader::kSize];
    mHeader->EncodeTo(head);
    shapefile::RecordBlocks entries(
        0, colRecord.size(), [](std::size_t) { return kEntryBytes; },
        [this](std::size_t i, std::uint8_t* out) {
          shapefile::StoreLE(out, basCommon::SwapLong(colRecord[i].Offset));
          shapefile::StoreLE(out + 4, basCommon::SwapLong(colRecord[i].DataLength));
          return true;
        });
    // The second piece refers to `entries`, whose callbacks read colRecord, so both must stay as
    // they are until the write returns.
    const platform::WritePiece pieces[] = {{head}, {{}, nullptr, 0, 0, &entries}};
    return mFiles->WriteWholeFilePieces(strPath, pieces);
  } catch (...) {
    return false;
  }
}

bool clsIndexFile::Add(std::int32_t lngDataLength) noexcept {
  try {
    if (lngDataLength == 0 || !mHeader)
      return false;
    const std::int64_t fileLength = std::int64_t{mHeader->FileLength} + kEntryWords;
    if (!FitsInt32(fileLength))
      return false;
    clsIndexRecord record;
    // The new record follows the last one: offset 50 with 10 words of content puts the next at 50
    // + 10 + 4 = 64. In an empty index the entry keeps offset 0 until SetOffset runs.
    if (!colRecord.empty()) {
      const auto& last = colRecord.back();
      const std::int64_t offset = std::int64_t{last.Offset} + last.DataLength + kRecordHeaderWords;
      if (!FitsInt32(offset))
        return false;
      record.Offset = static_cast<std::int32_t>(offset);
    }
    record.DataLength = lngDataLength;
    // push_back may throw, so FileLength changes after it: either both change or neither does.
    colRecord.push_back(record);
    mHeader->FileLength = static_cast<std::int32_t>(fileLength);
    return true;
  } catch (...) {
    return false;
  }
}

bool clsIndexFile::Edit(std::int32_t lngDataLength, std::int32_t vlngEditIndex) noexcept {
  if (lngDataLength == 0 || !mHeader)
    return false;
  if (vlngEditIndex < 1 || static_cast<std::size_t>(vlngEditIndex) > colRecord.size()) {
    return false;
  }
  // Entries have a fixed size, so FileLength does not depend on the length stored here.
  colRecord[static_cast<std::size_t>(vlngEditIndex - 1)].DataLength = lngDataLength;
  return true;
}

bool clsIndexFile::Delete(std::int32_t Index) noexcept {
  if (!mHeader || Index < 1 || static_cast<std::size_t>(Index) > colRecord.size())
    return false;
  const std::int64_t fileLength = std::int64_t{mHeader->FileLength} - kEntryWords;
  if (!FitsInt32(fileLength))
    return false;
  colRecord.erase(colRecord.begin() + (Index - 1));
  mHeader->FileLength = static_cast<std::int32_t>(fileLength);
  return true;
}

bool clsIndexFile::SetOffset() noexcept {
  if (!mHeader)
    return false;
  // Check the whole run first so that an overflow leaves every entry as it was.
  std::int64_t offset = clsMainFileHeader::kWords;
  for (const auto& record : colRecord) {
    // The position behind the last entry is never stored, so that one may exceed the range.
    if (!FitsInt32(offset))
      return false;
    offset += std::int64_t{record.DataLength} + kRecordHeaderWords;
  }
  offset = clsMainFileHeader::kWords;
  for (auto& record : colRecord) {
    record.Offset = static_cast<std::int32_t>(offset);
    offset += std::int64_t{record.DataLength} + kRecordHeaderWords;
  }
  return true;
}

bool clsIndexFile::SetBound(const clsMainFileHeader* cHeader) {
  if (cHeader == nullptr || !mHeader)
    return false;
  mHeader->Xmin = cHeader->Xmin;
  mHeader->Xmax = cHeader->Xmax;
  mHeader->Ymin = cHeader->Ymin;
  mHeader->Ymax = cHeader->Ymax;
  mHeader->Zmin = cHeader->Zmin;
  mHeader->Zmax = cHeader->Zmax;
  mHeader->Mmin = cHeader->Mmin;
  mHeader->Mmax = cHeader->Mmax;
  return true;
}

// The pointer leads into mHeader and is dead once Init or FileRead clears it.
const clsMainFileHeader* clsIndexFile::Header() const noexcept {
  return mHeader ? &*mHeader : nullptr;
}

std::string_view clsIndexFile::LoadError() const noexcept {
  return mLoadError;
}

std::int32_t clsIndexFile::RecordCount() const noexcept {
  return static_cast<std::int32_t>(colRecord.size());
}

std::optional<clsIndexRecord> clsIndexFile::Record(std::int32_t n) const noexcept {
  if (n < 1 || static_cast<std::size_t>(n) > colRecord.size())
    return std::nullopt;
  return colRecord[static_cast<std::size_t>(n - 1)];
}
