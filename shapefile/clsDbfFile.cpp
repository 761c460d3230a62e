#include "shapefile/clsDbfFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "platform/CodePage932.h"
#include "platform/FileSystem.h"
#include "platform/LargeBuffer.h"
#include "platform/Today.h"
#include "shapefile/AttributeString.h"
#include "shapefile/LittleEndian.h"
#include "shapefile/NumberText.h"
#include "shapefile/PlainFilePath.h"
#include "shapefile/RecordBlocks.h"

namespace {

constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kDescriptorBytes = 32;
constexpr std::size_t kNameBytes = 11;
constexpr std::uint8_t kDeletedFlag = '*';
constexpr std::uint8_t kLiveFlag = ' ';
constexpr std::uint8_t kTerminator = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;

bool IsNumericType(std::uint8_t fieldType) {
  return fieldType == 'N' || fieldType == 'F';
}

bool IsAscii(const std::uint8_t* bytes, std::size_t size) {
  // Eight bytes at a time: every value of every record appended is looked at, more than once.
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + i, sizeof word);
    seen |= word;
  }
  for (; i < size; ++i)
    seen |= bytes[i];
  return (seen & 0x8080808080808080ull) == 0;
}

std::string_view AsText(const std::uint8_t* bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

// The .cpg file of the layer a table at `path` belongs to: the same name with the extension
// ".cpg" in place of the table's own.
std::string CpgPathBeside(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? path.substr(0, dot) : path) + ".cpg";
}

// Reads the records of a table file in blocks of about a megabyte, so that a walk over all of
// them costs a few large reads rather than one small read per record.
class RecordReader {
public:
  RecordReader(const platform::ReadableFile& file, std::uint64_t first, std::size_t recordBytes)
      : file_(file), first_(first), recordBytes_(recordBytes),
        blockRecords_(std::max<std::size_t>(1, (std::size_t{1} << 20) / recordBytes)) {}

  // The bytes of record `index` of the file, valid until the next call; nullptr when they
  // cannot be read.
  const std::uint8_t* Record(std::uint32_t index) {
    const std::uint64_t at = first_ + std::uint64_t{index} * recordBytes_;
    const std::uint64_t size = file_.Size();
    if (at > size || size - at < recordBytes_)
      return nullptr;
    if (const auto bytes = file_.Bytes(); !bytes.empty())
      return bytes.data() + at;
    if (index < begin_ || index - begin_ >= count_) {
      const std::size_t n = static_cast<std::size_t>(
          std::min<std::uint64_t>(blockRecords_, (size - at) / recordBytes_));
      block_.resize(n * recordBytes_);
      count_ = 0;
      if (!file_.ReadAt(at, block_))
        return nullptr;
      begin_ = index;
      count_ = n;
    }
    return block_.data() + std::size_t{index - begin_} * recordBytes_;
  }

private:
  const platform::ReadableFile& file_;
  std::uint64_t first_;
  std::size_t recordBytes_;
  std::size_t blockRecords_;
  std::vector<std::uint8_t> block_;
  std::uint32_t begin_ = 0;
  std::size_t count_ = 0;
};

} // namespace

bool clsDbfFile::Init(const std::string& sPath) noexcept {
  try {
    ClearData();
    mCpgDeclared = false;
    mCpg.reset();
    if (!shapefile::NamesPlainFile(*mFiles, sPath))
      return false;
    strPath = sPath;
    return true;
  } catch (...) {
    return false;
  }
}

void clsDbfFile::DeclareCpg(std::optional<std::string> cpgText) noexcept {
  mCpgDeclared = true;
  mCpg = std::move(cpgText);
}

bool clsDbfFile::FileRead() noexcept {
  return Load(false);
}

bool clsDbfFile::FileReadHead() noexcept {
  return Load(true);
}

bool clsDbfFile::Load(bool headOnly) noexcept {
  try {
    ClearData();
    std::optional<std::string> cpg = mCpg;
    if (!mCpgDeclared && !strPath.empty()) {
      const std::string beside = CpgPathBeside(strPath);
      if (mFiles->PlainFileExists(beside)) {
        std::vector<std::uint8_t> bytes;
        if (!mFiles->ReadWholeFile(beside, bytes)) {
          mLoadError = "the .cpg file beside the table cannot be read";
          return false;
        }
        cpg.emplace(bytes.begin(), bytes.end());
      }
    }
    if (ReadTable(cpg, headOnly))
      return true;
  } catch (...) {
    mLoadError = "out of memory";
  }
  const char* why = mLoadError;
  ClearData();
  mLoadError = why;
  return false;
}

// FileRead's work once the declared encoding is known. Sets mLoadError when it refuses.
bool clsDbfFile::ReadTable(const std::optional<std::string>& cpg, bool headOnly) {
  const auto refuse = [this](const char* why) {
    mLoadError = why;
    return false;
  };
  if (!shapefile::NamesPlainFile(*mFiles, strPath))
    return refuse("no plain file at the path");
  std::shared_ptr<const platform::ReadableFile> file = mFiles->OpenForReading(strPath);
  if (!file)
    return refuse("the file cannot be opened");
  const std::uint64_t size = file->Size();
  if (size < kHeaderBytes)
    return refuse("shorter than a table header");
  std::vector<std::uint8_t> bytes(kHeaderBytes);
  if (!file->ReadAt(0, bytes))
    return refuse("the header cannot be read");

  clsDbfHeader header;
  header.Info = bytes[0];
  header.UpDateY = bytes[1];
  header.UpDateM = bytes[2];
  header.UpDateD = bytes[3];
  header.RecordCount = shapefile::LoadLE<std::int32_t>(&bytes[4]);
  header.HeaderLength = shapefile::LoadLE<std::uint16_t>(&bytes[8]);
  header.RecordLength = shapefile::LoadLE<std::uint16_t>(&bytes[10]);
  header.TranFlg = bytes[14];
  header.AngoFlg = bytes[15];
  header.MdxFlg = bytes[28];
  header.LangDriverID = bytes[29];

  const std::optional<shapefile::TableEncoding> encoding =
      shapefile::DeclaredEncoding(cpg, header.LangDriverID);
  if (!encoding)
    return refuse("the layer declares an encoding other than code page 932 and UTF-8");

  // The records start at HeaderLength. Before them come the descriptors, up to the terminator;
  // whatever lies between the terminator and the first record is kept as it is.
  const std::size_t headerLength = header.HeaderLength;
  if (headerLength < kHeaderBytes + 1)
    return refuse("HeaderLength leaves no room for the field terminator");
  if (headerLength > size)
    return refuse("HeaderLength runs past the end of the file");
  bytes.resize(headerLength);
  if (!file->ReadAt(0, bytes))
    return refuse("the field descriptors cannot be read");
  std::size_t terminator = kHeaderBytes;
  while (bytes[terminator] != kTerminator) {
    terminator += kDescriptorBytes;
    if (terminator >= headerLength)
      return refuse("no field terminator within HeaderLength");
  }
  const std::size_t fieldCount = (terminator - kHeaderBytes) / kDescriptorBytes;

  std::vector<clsDbfField> fields;
  std::vector<std::string> keys;
  std::vector<std::uint32_t> offsets;
  fields.reserve(fieldCount);
  std::size_t fieldBytes = 0;
  for (std::size_t i = 0; i < fieldCount; ++i) {
    const std::uint8_t* d = &bytes[kHeaderBytes + i * kDescriptorBytes];
    const std::size_t nameLength = static_cast<std::size_t>(std::find(d, d + kNameBytes, 0) - d);
    clsDbfField field;
    field.FieldName = shapefile::DecodeTableText(*encoding, AsText(d, nameLength));
    field.FieldType = d[11];
    field.FieldLength = d[16];
    field.SyosuLength = d[17];
    field.WorkID = d[20];
    field.MdxFlg = d[31];
    std::string key = shapefile::UpperCaseKey(field.FieldName);
    if (std::find(keys.begin(), keys.end(), key) != keys.end())
      return refuse("two fields have the same name");
    offsets.push_back(static_cast<std::uint32_t>(fieldBytes));
    fieldBytes += field.FieldLength;
    keys.push_back(std::move(key));
    fields.push_back(std::move(field));
  }
  // Fields that overlap cannot be kept; bytes after the last field (padding) can.
  if (1 + fieldBytes > header.RecordLength)
    return refuse("RecordLength is shorter than the fields");
  const std::size_t recordBytes = header.RecordLength;

  // The count comes from the file, so it is checked against the bytes actually there before
  // anything is sized by it.
  const std::size_t recordCount =
      header.RecordCount > 0 ? static_cast<std::size_t>(header.RecordCount) : 0;
  if (recordCount > 0) {
    const bool emptyField = std::any_of(fields.begin(), fields.end(),
                                        [](const clsDbfField& f) { return f.FieldLength == 0; });
    if (emptyField)
      return refuse("a field of width 0 in a table with records");
    if ((size - headerLength) / recordBytes < recordCount)
      return refuse("the file holds fewer records than RecordCount");
  }
  // One more than read: room for the record an edit is likely to add. A table read for
  // appending holds no reference per record: its records stay unread in the file.
  std::vector<RecordRef> records;
  if (!headOnly) {
    platform::ReserveLarge(records, recordCount + 1);
    records.resize(recordCount);
  }
  RecordReader reader(*file, headerLength, recordBytes);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::uint8_t* record = reader.Record(static_cast<std::uint32_t>(i));
    if (record == nullptr)
      return refuse("a record cannot be read");
    records[i] = {static_cast<std::uint32_t>(i),
                  record[0] == kDeletedFlag ? RecordSource::Deleted : RecordSource::File};
  }

  header.RecordCount = static_cast<std::int32_t>(recordCount);
  mHeader = header;
  colField = std::move(fields);
  colFieldKey = std::move(keys);
  colFieldOffset = std::move(offsets);
  colRecord = std::move(records);
  mFile = std::move(file);
  colHeadByte = std::move(bytes);
  mFirstRecordOffset = headerLength;
  mRecordBytes = recordBytes;
  mFieldBytes = fieldBytes;
  mEncoding = *encoding;
  mUnheldRecords = headOnly ? recordCount : 0;
  mHeadOnly = headOnly;
  mLoadError = "";
  return true;
}

std::vector<std::uint8_t> clsDbfFile::HeadBytes() const {
  if (!mHeader)
    return {};
  const clsDbfHeader& header = *mHeader;
  std::vector<std::uint8_t> out(colHeadByte.size(), 0);
  // Header: reserved bytes zero, today's date stamped, the lengths written back as held.
  const platform::CivilDate today = platform::Today();
  out[0] = header.Info;
  out[1] = static_cast<std::uint8_t>(today.year % 100 + 100);
  out[2] = static_cast<std::uint8_t>(today.month);
  out[3] = static_cast<std::uint8_t>(today.day);
  shapefile::StoreLE<std::int32_t>(&out[4], RecordCount());
  shapefile::StoreLE<std::uint16_t>(&out[8], header.HeaderLength);
  shapefile::StoreLE<std::uint16_t>(&out[10], header.RecordLength);
  out[14] = header.TranFlg;
  out[15] = header.AngoFlg;
  out[28] = header.MdxFlg;
  out[29] = header.LangDriverID;

  for (std::size_t i = 0; i < colField.size(); ++i) {
    const clsDbfField& field = colField[i];
    std::uint8_t* descriptor = &out[kHeaderBytes + i * kDescriptorBytes];
    std::array<std::uint8_t, 11> nameArea{};
    // A name goes back as the bytes it was read from. Bytes that are not text of the
    // table's encoding would otherwise come back as "?" and could make two names equal, and
    // the table would no longer load.
    const std::uint8_t* read = colHeadByte.data() + kHeaderBytes + i * kDescriptorBytes;
    const std::size_t readLength =
        static_cast<std::size_t>(std::find(read, read + kNameBytes, 0) - read);
    if (shapefile::DecodeTableText(mEncoding, AsText(read, readLength)) == field.FieldName) {
      std::copy(read, read + readLength, nameArea.begin());
    } else {
      StringToByte(field.FieldName, nameArea);
    }
    std::copy(nameArea.begin(), nameArea.end(), descriptor);
    descriptor[11] = field.FieldType;
    descriptor[16] = field.FieldLength;
    descriptor[17] = field.SyosuLength;
    descriptor[20] = field.WorkID;
    descriptor[31] = field.MdxFlg;
  }
  // The terminator, and what the header length leaves after it, as read.
  const std::size_t terminator = kHeaderBytes + colField.size() * kDescriptorBytes;
  std::copy(colHeadByte.begin() + static_cast<std::ptrdiff_t>(terminator), colHeadByte.end(),
            out.begin() + static_cast<std::ptrdiff_t>(terminator));

  return out;
}

bool clsDbfFile::FileWrite() noexcept {
  try {
    if (strPath.empty() || !mHeader || !mFile || mHeadOnly)
      return false;
    if (colRecord.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      return false;
    }

    // The file is written as pieces: the bytes before the records, then the records. Records
    // read from the file are written straight from the file read, in runs as long as they stay
    // in file order; records made by Add and Edit are made in `made`.
    const std::vector<std::uint8_t> out = HeadBytes();

    // The records go out in stretches: a long run of records as read, in file order, is
    // copied from the file where it lies; everything else (made records, and short runs of
    // read ones among them, which would otherwise make a million small pieces) is made a
    // block at a time.
    struct Stretch {
      bool fromFile;
      std::size_t begin, end; // records [begin, end)
    };
    constexpr std::size_t kLongRun = 64 * 1024; // bytes
    std::vector<Stretch> stretches;
    for (std::size_t i = 0; i < colRecord.size();) {
      std::size_t j = i + 1;
      if (colRecord[i].source != RecordSource::Memory) {
        while (j < colRecord.size() && colRecord[j].source != RecordSource::Memory &&
               colRecord[j].index == colRecord[j - 1].index + 1)
          ++j;
        if ((j - i) * mRecordBytes >= kLongRun) {
          stretches.push_back({true, i, j});
          i = j;
          continue;
        }
      }
      if (!stretches.empty() && !stretches.back().fromFile)
        stretches.back().end = j;
      else
        stretches.push_back({false, i, j});
      i = j;
    }

    RecordReader reader(*mFile, mFirstRecordOffset, mRecordBytes);
    const auto recordBytes = [this](std::size_t) { return mRecordBytes; };
    const auto encode = [this, &reader](std::size_t i, std::uint8_t* out) {
      const RecordRef& ref = colRecord[i];
      if (ref.source == RecordSource::Memory) {
        EncodeMade(ref.index, out);
        return true;
      }
      const std::uint8_t* read = reader.Record(static_cast<std::uint32_t>(ref.index));
      if (read == nullptr)
        return false;
      std::copy(read, read + mRecordBytes, out);
      return true;
    };
    using Made = shapefile::RecordBlocks<decltype(recordBytes), decltype(encode)>;
    std::vector<Made> made;
    made.reserve(stretches.size());
    static constexpr std::uint8_t kEnd[] = {kEndOfFile};

    std::vector<platform::WritePiece> pieces;
    pieces.reserve(stretches.size() + 2);
    pieces.push_back({out});
    for (const Stretch& stretch : stretches) {
      if (stretch.fromFile) {
        pieces.push_back(
            {{},
             mFile.get(),
             FileRecordOffset(static_cast<std::uint32_t>(colRecord[stretch.begin].index)),
             std::uint64_t{stretch.end - stretch.begin} * mRecordBytes});
      } else {
        made.emplace_back(stretch.begin, stretch.end, recordBytes, encode);
        pieces.push_back({{}, nullptr, 0, 0, &made.back()});
      }
    }
    pieces.push_back({kEnd});
    return mFiles->WriteWholeFilePieces(strPath, pieces);
  } catch (...) {
    return false;
  }
}

shapefile::MadeRecordPool::Handle clsDbfFile::StoreMade(const MemoryRecord& record) {
  std::array<shapefile::MadeValue, 16> few;
  std::vector<shapefile::MadeValue> many;
  std::span<shapefile::MadeValue> values;
  if (record.size() <= few.size()) {
    values = std::span(few).first(record.size());
  } else {
    many.resize(record.size());
    values = many;
  }
  for (std::size_t i = 0; i < record.size(); ++i)
    values[i] = {record[i].first, record[i].second};
  return colMadeRecord.Store(values);
}

void clsDbfFile::EncodeMade(shapefile::MadeRecordPool::Handle handle, std::uint8_t* out) const {
  std::fill(out, out + mRecordBytes, ' ');
  out[0] = kLiveFlag;
  colMadeRecord.ForEach(handle, [&](const shapefile::PackedValue& value) {
    std::uint8_t* at = out + 1 + colFieldOffset[value.field];
    const std::size_t width = colField[value.field].FieldLength;
    // ASCII is the same bytes in either encoding and is cut anywhere; the field is blank
    // already where the value is.
    const std::string_view rest = value.rest;
    if (IsAscii(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size())) {
      if (value.blanks < width)
        std::copy_n(rest.data(), std::min(rest.size(), width - value.blanks), at + value.blanks);
      return;
    }
    EncodeValue(value.field, value.Text(), at);
  });
}

void clsDbfFile::EncodeRecord(const MemoryRecord& record, std::uint8_t* out) const {
  std::fill(out, out + mRecordBytes, ' ');
  out[0] = kLiveFlag;
  for (const auto& [field, text] : record)
    EncodeValue(field, text, out + 1 + colFieldOffset[field]);
}

void clsDbfFile::EncodeValue(std::size_t field, std::string_view text, std::uint8_t* at) const {
  const std::size_t width = colField[field].FieldLength;
  if (IsAscii(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {
    std::copy_n(text.data(), std::min(text.size(), width), at);
    return;
  }
  std::vector<std::uint8_t> bytes;
  AppendFieldBytes(text, static_cast<std::uint8_t>(width), bytes);
  std::copy(bytes.begin(), bytes.end(), at);
}

bool clsDbfFile::BuildAddRecord(const std::string& strAttr, bool blnNotIDFlg, MemoryRecord& record,
                                clsDbfMisfit& misfit) const {
  const auto refuse = [&misfit](const char* why) {
    misfit.Reason = why;
    return false;
  };
  if (!mHeader)
    return refuse("no table is loaded");
  if (!platform::IsValidUtf8(strAttr))
    return refuse("the attribute string is not UTF-8");
  return BuildAddRecord(shapefile::ParseAttributeString(strAttr), blnNotIDFlg, record, misfit);
}

bool clsDbfFile::BuildAddRecord(std::span<const shapefile::AttributePair> values, bool blnNotIDFlg,
                                MemoryRecord& record, clsDbfMisfit& misfit, double* newId) const {
  const auto refuse = [&misfit](const char* why) {
    misfit.Reason = why;
    return false;
  };
  if (!mHeader)
    return refuse("no table is loaded");
  if (RecordCount() >= std::numeric_limits<std::int32_t>::max())
    return refuse("the table holds as many records as it can number");
  // A table with records may have no field of width 0 (it would not load again), so a table
  // with one can take no record.
  for (const clsDbfField& field : colField) {
    if (field.FieldLength == 0) {
      misfit.FieldName = field.FieldName;
      return refuse("a field of width 0: the table can hold no records");
    }
  }
  record.clear();
  if (!blnNotIDFlg) {
    if (colField.empty())
      return refuse("the table has no field to number");
    const clsDbfField& idField = colField[0];
    std::optional<double> number = mLastAppendedIdNumber;
    if (!number) {
      std::string previous;
      if (RecordCount() > 0) {
        std::optional<std::string> last = LastValue(0);
        if (!last) {
          misfit.FieldName = idField.FieldName;
          misfit.FieldLength = idField.FieldLength;
          return refuse("the last record has no ID to follow");
        }
        previous = std::move(*last);
      }
      number = shapefile::ReadLeadingNumber(previous);
    }
    if (!number) {
      misfit.FieldName = idField.FieldName;
      misfit.FieldLength = idField.FieldLength;
      return refuse("the last record's ID is too large to follow");
    }
    if (newId != nullptr)
      *newId = *number + 1;
    // An ID cut to the field's width would repeat an earlier one.
    std::string id = shapefile::FormatId(*number + 1);
    if (id.size() > idField.FieldLength) {
      misfit.FieldName = idField.FieldName;
      misfit.FieldLength = idField.FieldLength;
      misfit.Value = std::move(id);
      return refuse("the new ID is wider than its field");
    }
    record.emplace_back(0, shapefile::RightAlign(id, idField.FieldLength));
  }
  for (const shapefile::AttributePair& pair : values) {
    const int field = FindField(pair.name);
    if (field < 0)
      continue;
    const bool held = std::any_of(record.begin(), record.end(),
                                  [&](const auto& value) { return value.first == field; });
    if (held)
      continue; // the first value given stays
    std::optional<std::string> value =
        ValueForField(static_cast<std::size_t>(field), pair.value, misfit);
    if (!value)
      return false;
    record.emplace_back(static_cast<std::uint16_t>(field), std::move(*value));
  }
  return true;
}

bool clsDbfFile::Add(const std::string& strAttr, bool blnNotIDFlg) noexcept {
  try {
    if (mHeadOnly)
      return false;
    MemoryRecord record;
    clsDbfMisfit misfit;
    if (!BuildAddRecord(strAttr, blnNotIDFlg, record, misfit))
      return false;
    const auto handle = StoreMade(record);
    try {
      colRecord.push_back({handle, RecordSource::Memory});
    } catch (...) {
      colMadeRecord.ForgetIfLast(handle);
      throw;
    }
    ++mHeader->RecordCount;
    return true;
  } catch (...) {
    return false;
  }
}

bool clsDbfFile::AppendRecord(const std::string& strAttr, std::vector<std::uint8_t>& out) noexcept {
  try {
    if (!mHeadOnly || !platform::IsValidUtf8(strAttr))
      return false;
    const std::vector<shapefile::AttributePair> pairs = shapefile::ParseAttributeString(strAttr);
    const std::size_t at = out.size();
    out.resize(at + mRecordBytes);
    if (AppendRecord(pairs, out.data() + at))
      return true;
    out.resize(at);
    return false;
  } catch (...) {
    return false;
  }
}

bool clsDbfFile::AppendRecord(std::span<const shapefile::AttributePair> values,
                              std::uint8_t* out) noexcept {
  try {
    if (!mHeadOnly)
      return false;
    // Nearly every name and value is ASCII, which is valid UTF-8 without decoding it.
    const auto utf8 = [](std::string_view text) {
      return IsAscii(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) ||
             platform::IsValidUtf8(text);
    };
    for (const shapefile::AttributePair& pair : values) {
      if (!utf8(pair.name) || !utf8(pair.value))
        return false;
    }
    // Kept between records, so that its room is made once and not for every record.
    MemoryRecord& record = mAppendRecord;
    clsDbfMisfit misfit;
    double newId = 0;
    if (!BuildAddRecord(values, false, record, misfit, &newId) || record.empty())
      return false;
    EncodeRecord(record, out);
    mLastAppendedId = std::move(record.front().second);
    // A whole number of up to 15 digits is written as its digits and so reads back as itself:
    // the next ID can follow from it without reading the text again.
    if (std::fabs(newId) < 1e15 && newId == std::trunc(newId))
      mLastAppendedIdNumber = newId;
    else
      mLastAppendedIdNumber.reset();
    ++mAppended;
    return true;
  } catch (...) {
    return false;
  }
}

std::uint64_t clsDbfFile::FileRecordsOffset() const noexcept {
  return mFirstRecordOffset;
}

std::uint64_t clsDbfFile::FileRecordsBytes() const noexcept {
  return std::uint64_t{mUnheldRecords} * mRecordBytes;
}

std::shared_ptr<const platform::ReadableFile> clsDbfFile::File() const noexcept {
  return mFile;
}

std::optional<clsDbfMisfit> clsDbfFile::AddMisfit(const std::string& strAttr,
                                                  bool blnNotIDFlg) const noexcept {
  try {
    MemoryRecord record;
    clsDbfMisfit misfit;
    if (BuildAddRecord(strAttr, blnNotIDFlg, record, misfit))
      return std::nullopt;
    return misfit;
  } catch (...) {
    clsDbfMisfit misfit;
    misfit.Reason = "out of memory";
    return misfit;
  }
}

bool clsDbfFile::Edit(const std::string& strAttr, std::int32_t vlngEditIndex,
                      bool vblnNotIDFlg) noexcept {
  try {
    if (strAttr.empty() || !mHeader || colField.empty() || mHeadOnly)
      return false;
    if (vlngEditIndex < 1 || static_cast<std::size_t>(vlngEditIndex) > colRecord.size()) {
      return false;
    }
    if (!platform::IsValidUtf8(strAttr))
      return false;
    const std::size_t position = static_cast<std::size_t>(vlngEditIndex) - 1;
    // The old ID is looked up even when it is not kept: a record without one cannot be edited.
    const std::optional<std::string> oldId = FieldValue(position, 0);
    if (!oldId)
      return false;

    MemoryRecord record;
    if (!vblnNotIDFlg) {
      record.emplace_back(0, shapefile::RightAlign(*oldId, colField[0].FieldLength));
    }
    clsDbfMisfit misfit;
    for (const shapefile::AttributePair& pair : shapefile::ParseAttributeString(strAttr)) {
      const int field = FindField(shapefile::TrimSpaces(pair.name));
      if (field < 0)
        continue;
      const bool held = std::any_of(record.begin(), record.end(),
                                    [&](const auto& value) { return value.first == field; });
      if (held)
        return false;
      std::optional<std::string> value =
          ValueForField(static_cast<std::size_t>(field), pair.value, misfit);
      if (!value)
        return false;
      record.emplace_back(static_cast<std::uint16_t>(field), std::move(*value));
    }

    // The new record takes the old one's place.
    colRecord[position] = {StoreMade(record), RecordSource::Memory};
    return true;
  } catch (...) {
    return false;
  }
}

bool clsDbfFile::Delete(std::int32_t Index) noexcept {
  if (!mHeader || mHeadOnly || Index < 1 || static_cast<std::size_t>(Index) > colRecord.size())
    return false;
  const auto at = colRecord.begin() + (Index - 1);
  // Undoing the latest Add gives its slot back, so add-and-remove cycles do not pile up.
  if (at->source == RecordSource::Memory)
    colMadeRecord.ForgetIfLast(at->index);
  colRecord.erase(at);
  --mHeader->RecordCount;
  return true;
}

std::int32_t clsDbfFile::CurrentRec(const std::string& sKey, const std::string& sVal) noexcept {
  try {
    if (sKey.empty() || sVal.empty() || !mHeader || mHeadOnly)
      return 0;
    const int field = FindField(sKey);
    const std::string_view wanted = shapefile::TrimSpaces(sVal);
    std::optional<RecordReader> reader;
    if (mFile)
      reader.emplace(*mFile, mFirstRecordOffset, mRecordBytes);
    for (std::size_t i = 0; i < colRecord.size(); ++i) {
      if (field < 0)
        return 0; // no record holds a value under an unknown name
      const RecordRef& ref = colRecord[i];
      if (ref.source == RecordSource::File) {
        const std::uint8_t* record = reader ? reader->Record(ref.index) : nullptr;
        if (record == nullptr)
          return 0; // the record cannot be read: it holds no value to compare
        // ASCII decodes to itself in either encoding: compare it where it lies.
        const std::uint8_t* value = record + 1 + colFieldOffset[field];
        const std::uint8_t width = colField[field].FieldLength;
        if (IsAscii(value, width)) {
          if (shapefile::TrimSpaces(AsText(value, width)) == wanted) {
            return static_cast<std::int32_t>(i + 1);
          }
          continue;
        }
      }
      const std::optional<std::string> value = FieldValue(i, static_cast<std::size_t>(field));
      if (!value)
        return 0;
      if (shapefile::TrimSpaces(*value) == wanted)
        return static_cast<std::int32_t>(i + 1);
    }
    return 0;
  } catch (...) {
    return 0;
  }
}

const clsDbfHeader* clsDbfFile::Header() const noexcept {
  return mHeader ? &*mHeader : nullptr;
}

const std::vector<clsDbfField>& clsDbfFile::Fields() const noexcept {
  return colField;
}

std::int32_t clsDbfFile::RecordCount() const noexcept {
  return static_cast<std::int32_t>(mUnheldRecords + static_cast<std::size_t>(mAppended) +
                                   colRecord.size());
}

shapefile::TableEncoding clsDbfFile::Encoding() const noexcept {
  return mEncoding;
}

std::string_view clsDbfFile::LoadError() const noexcept {
  return mLoadError;
}

std::optional<std::string> clsDbfFile::Value(std::int32_t n, std::string_view fieldName) const {
  if (n < 1 || n > RecordCount())
    return std::nullopt;
  const int field = FindField(fieldName);
  if (field < 0)
    return std::nullopt;
  if (mHeadOnly) {
    // Of a table read for appending only the last record is known.
    if (n != RecordCount())
      return std::nullopt;
    return LastValue(static_cast<std::size_t>(field));
  }
  return FieldValue(static_cast<std::size_t>(n) - 1, static_cast<std::size_t>(field));
}

void clsDbfFile::ClearData() noexcept {
  mHeader.reset();
  colField = {};
  colFieldKey = {};
  colFieldOffset = {};
  colRecord = {};
  colMadeRecord.Clear();
  mFile.reset();
  colHeadByte = {};
  mFirstRecordOffset = 0;
  mRecordBytes = 0;
  mFieldBytes = 0;
  mEncoding = shapefile::TableEncoding::Cp932;
  mHeadOnly = false;
  mUnheldRecords = 0;
  mAppended = 0;
  mLastAppendedId.clear();
  mLastAppendedIdNumber.reset();
  mLoadError = "";
}

void clsDbfFile::StringToByte(const std::string& text,
                              std::array<std::uint8_t, 11>& nameArea) const {
  nameArea.fill(0);
  std::string bytes = shapefile::EncodeTableTextReplacing(mEncoding, text);
  if (bytes.size() > nameArea.size())
    shapefile::FitTableText(mEncoding, bytes, nameArea.size());
  std::copy(bytes.begin(), bytes.end(), nameArea.begin());
}

std::string clsDbfFile::FuncFormatString(const std::string& text, std::uint8_t width) const {
  std::vector<std::uint8_t> bytes;
  AppendFieldBytes(text, width, bytes);
  return shapefile::DecodeTableText(mEncoding, AsText(bytes.data(), bytes.size()));
}

// The bytes a field of `width` bytes receives for `text`: the text in the table's encoding,
// left-aligned, padded with spaces or cut, never ending in part of a character.
void clsDbfFile::AppendFieldBytes(std::string_view text, std::uint8_t width,
                                  std::vector<std::uint8_t>& out) const {
  std::string bytes = shapefile::EncodeTableTextReplacing(mEncoding, text);
  shapefile::FitTableText(mEncoding, bytes, width);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::uint64_t clsDbfFile::FileRecordOffset(std::uint32_t index) const noexcept {
  return mFirstRecordOffset + std::uint64_t{index} * mRecordBytes;
}

std::optional<std::string> clsDbfFile::FieldValue(std::size_t record, std::size_t field) const {
  return ValueOf(colRecord[record], field);
}

std::optional<std::string> clsDbfFile::LastValue(std::size_t field) const {
  if (!mHeadOnly)
    return FieldValue(colRecord.size() - 1, field);
  if (mAppended > 0)
    return field == 0 ? std::optional<std::string>(mLastAppendedId) : std::nullopt;
  // The last record of the file, looked at alone: its flag says whether it holds values.
  const auto index = static_cast<std::uint32_t>(mUnheldRecords - 1);
  std::uint8_t flag = 0;
  if (!mFile || !mFile->ReadAt(FileRecordOffset(index), {&flag, 1}))
    return std::nullopt;
  return ValueOf({index, flag == kDeletedFlag ? RecordSource::Deleted : RecordSource::File}, field);
}

std::optional<std::string> clsDbfFile::ValueOf(const RecordRef& ref, std::size_t field) const {
  switch (ref.source) {
  case RecordSource::File: {
    std::uint8_t value[255];
    const std::size_t width = colField[field].FieldLength;
    // A record that can no longer be read holds no value.
    if (!mFile || !mFile->ReadAt(FileRecordOffset(static_cast<std::uint32_t>(ref.index)) + 1 +
                                     colFieldOffset[field],
                                 {value, width}))
      return std::nullopt;
    return shapefile::DecodeTableText(mEncoding, AsText(value, width));
  }
  case RecordSource::Memory: {
    const auto held = colMadeRecord.Find(ref.index, field);
    if (!held)
      return std::nullopt;
    return held->Text();
  }
  case RecordSource::Deleted:
    break;
  }
  return std::nullopt;
}

int clsDbfFile::FindField(std::string_view name) const {
  // An ASCII name (as the field names of nearly every table are) is matched without making its
  // key: the key of ASCII text is its upper case.
  if (std::all_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    for (std::size_t i = 0; i < colFieldKey.size(); ++i) {
      const std::string& key = colFieldKey[i];
      if (key.size() == name.size() && std::equal(name.begin(), name.end(), key.begin(),
                                                  [&](char a, char b) { return upper(a) == b; }))
        return static_cast<int>(i);
    }
    return -1;
  }
  const std::string key = shapefile::UpperCaseKey(name);
  const auto found = std::find(colFieldKey.begin(), colFieldKey.end(), key);
  return found == colFieldKey.end() ? -1 : static_cast<int>(found - colFieldKey.begin());
}

std::optional<std::string> clsDbfFile::ValueForField(std::size_t field, std::string_view text,
                                                     clsDbfMisfit& misfit) const {
  const clsDbfField& descriptor = colField[field];
  const auto refuse = [&](std::string value, const char* why) {
    misfit.FieldName = descriptor.FieldName;
    misfit.FieldLength = descriptor.FieldLength;
    misfit.Value = std::move(value);
    misfit.Reason = why;
    return std::nullopt;
  };
  if (IsNumericType(descriptor.FieldType)) {
    std::optional<std::string> formatted =
        shapefile::FormatNumericField(text, descriptor.SyosuLength, descriptor.FieldLength);
    if (formatted)
      return formatted;
    // A number cut to the field's width would be another number.
    const std::optional<double> number = shapefile::ReadLeadingNumber(text);
    return refuse(number ? shapefile::FormatFixed(*number, descriptor.SyosuLength)
                         : std::string(text),
                  "the number is wider than its field");
  }
  // Text the table cannot hold is refused rather than written as "?".
  if (!shapefile::CanHoldText(mEncoding, text))
    return refuse(std::string(text), "the text holds characters the table's encoding cannot");
  return std::string(text);
}
