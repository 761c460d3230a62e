#include "driver/TemplateLayer.h"
#include "messages/Texts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <optional>

#include "platform/FileSystem.h"
#include "shapefile/AttributeString.h"
#include "shapefile/FormatLimits.h"
#include "shapefile/LayerAgreement.h"
#include "shapefile/NumberText.h"
#include "shapefile/PointLayerAppend.h"
#include "shapefile/ShapeTypeName.h"
#include "shapefile/TableEncoding.h"

namespace registration {
namespace {

// The shapefile code for plain 2D points. Load refuses every other type, including points with Z
// or M values, whose records are longer than the 28 bytes SizesAgree counts on.
constexpr std::int32_t kPointShapeType = 1;
constexpr std::uint64_t kHeaderBytes = 100; // of a .shp and a .shx
// Keep these in upper case: Load compares them directly with the upper-cased name of the first
// field.
constexpr const char* kRequiredFields[] = {"TENNAME", "X", "Y", "USER"};

bool IsNumeric(const clsDbfField& field) {
  return field.FieldType == 'N' || field.FieldType == 'F';
}

// Letter case is ignored on both sides, and the first of several matching fields wins. The pointer
// goes into `fields`, so it is good only while that vector is unchanged.
const clsDbfField* FindField(const std::vector<clsDbfField>& fields, const std::string& name) {
  const std::string key = shapefile::UpperCaseKey(name);
  for (const auto& field : fields) {
    if (shapefile::UpperCaseKey(field.FieldName) == key)
      return &field;
  }
  return nullptr;
}

std::string FaultText(shapefile::LayerFault fault) {
  using shapefile::LayerFault;
  switch (fault) {
  case LayerFault::IndexCount:
  case LayerFault::TableCount:
    return texts::Say(texts::Key::FaultRecordCount);
  case LayerFault::ShapeTypes:
    return texts::Say(texts::Key::FaultShapeType);
  case LayerFault::IndexEntries:
    return texts::Say(texts::Key::FaultIndexEntries);
  case LayerFault::MainLength:
  case LayerFault::IndexLength:
    return texts::Say(texts::Key::FaultFileLength);
  default:
    return shapefile::DescribeLayerFault(fault);
  }
}

// Reads the 32-byte header of the table at `path`: its record count, header length and record
// length. False when it cannot be read.
bool ReadTableHeader(platform::FileSystem& fs, const std::string& path, std::uint64_t& size,
                     std::uint32_t& records, std::uint32_t& headerLength,
                     std::uint32_t& recordLength) {
  // The output arguments are set only once the whole header has been read; a file that cannot be
  // opened and one shorter than 32 bytes both give false.
  const auto table = fs.OpenForReading(path);
  std::array<std::uint8_t, 32> header{};
  if (!table || !table->ReadAt(0, header))
    return false;
  size = table->Size();
  // Numbers in the table header are little-endian: bytes 10 27 00 00 (hex) make 0x2710, or 10000
  // records. Each byte is widened before the shift so that the top one cannot run into a sign bit.
  records = std::uint32_t{header[4]} | std::uint32_t{header[5]} << 8 |
            std::uint32_t{header[6]} << 16 | std::uint32_t{header[7]} << 24;
  headerLength = std::uint32_t{header[8]} | std::uint32_t{header[9]} << 8;
  recordLength = std::uint32_t{header[10]} | std::uint32_t{header[11]} << 8;
  return true;
}

// The shape type the header of the .shp at `path` gives; std::nullopt when it cannot be read.
std::optional<std::int32_t> MainShapeType(platform::FileSystem& fs, const std::string& path) {
  const auto shp = fs.OpenForReading(path);
  std::array<std::uint8_t, 4> type{};
  if (!shp || shp->Size() < kHeaderBytes || !shp->ReadAt(32, type))
    return std::nullopt;
  return static_cast<std::int32_t>(std::uint32_t{type[0]} | std::uint32_t{type[1]} << 8 |
                                   std::uint32_t{type[2]} << 16 | std::uint32_t{type[3]} << 24);
}

// Whether the last of `records` records of the table at `path` is marked deleted.
bool LastRecordMarkedDeleted(platform::FileSystem& fs, const std::string& path,
                             std::uint32_t records) {
  std::uint64_t size = 0;
  std::uint32_t count = 0, headerLength = 0, recordLength = 0;
  const auto table = fs.OpenForReading(path);
  if (records == 0 || !table || !ReadTableHeader(fs, path, size, count, headerLength, recordLength))
    return false;
  std::array<std::uint8_t, 1> flag{};
  return table->ReadAt(headerLength + std::uint64_t{records - 1} * recordLength, flag) &&
         flag[0] == '*';
}

// An empty file gives 0, while one that cannot be opened gives no value, so callers can tell the
// two apart.
std::optional<std::uint64_t> FileSize(platform::FileSystem& fs, const std::string& path) {
  const auto opened = fs.OpenForReading(path);
  if (!opened)
    return std::nullopt;
  return opened->Size();
}

} // namespace

bool TemplateLayer::SizesAgree(const std::string& base,
                               const std::function<std::string(const std::string&)>& file,
                               std::string& why) const {
  // The table's count is checked against its own size, the index's size against that count,
  // and the main file's size against the sizes its records can have (a null shape takes 12
  // bytes, a point 28): a file far larger than its count is refused unread.
  std::uint64_t tableSize = 0;
  std::uint32_t records = 0, headerLength = 0, recordLength = 0;
  if (!ReadTableHeader(*fs_, base + ".dbf", tableSize, records, headerLength, recordLength)) {
    why = texts::Say(texts::Key::DoesNotLoadAsTable,
                     {file(base + ".dbf"), texts::Say(texts::Key::FaultShortHeader)});
    return false;
  }
  // Widened to 64 bits so that the products below cannot wrap, whatever count the header claims.
  const std::uint64_t n = records;
  // Extra bytes at the end are accepted, since a table may close with an end-of-file mark. With a
  // 193-byte header and 10 records of 60 bytes, 793 bytes or more pass and 792 do not.
  if (recordLength == 0 || headerLength + n * recordLength > tableSize) {
    why = texts::Say(texts::Key::DoesNotLoadAsTable,
                     {file(base + ".dbf"), texts::Say(texts::Key::FaultRecordsMissing)});
    return false;
  }
  const auto shx = FileSize(*fs_, base + ".shx");
  // The index has one 8-byte entry per record, so its size must match exactly: 10 records make 180
  // bytes.
  if (!shx || *shx != kHeaderBytes + 8 * n) {
    why = texts::Say(texts::Key::DisagreesBecause,
                     {file(base + ".shx"), base + ".dbf", texts::Say(texts::Key::FaultSizes)});
    return false;
  }
  const auto shp = FileSize(*fs_, base + ".shp");
  // For 3 records the main file may have 136 to 184 bytes; for none, exactly the 100 of its
  // header.
  if (!shp || *shp < kHeaderBytes + 12 * n || *shp > kHeaderBytes + 28 * n) {
    why = texts::Say(texts::Key::DisagreesBecause,
                     {file(base + ".shp"), base + ".shx", texts::Say(texts::Key::FaultSizes)});
    return false;
  }
  return true;
}

// Returns the full path, or an empty string when all three exist. Only absence counts here: a
// folder with such a name passes and is refused by Load as not a plain file.
std::string TemplateLayer::FirstMissingFile(platform::FileSystem& fs, const std::string& base) {
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    if (fs.Kind(base + ext) == platform::EntryKind::Missing)
      return base + ext;
  }
  return {};
}

bool TemplateLayer::Load(const std::string& base, bool isTemplate, std::string& why) {
  const auto file = [isTemplate](const std::string& path) {
    return isTemplate ? texts::Say(texts::Key::TemplateFile, {path})
                      : texts::Say(texts::Key::LayerFile, {path});
  };
  role_ = isTemplate ? texts::Say(texts::Key::TemplateWord) : texts::Say(texts::Key::LayerWord);
  checked_ = {};
  auto& fs = *fs_;
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    const std::string path = base + ext;
    switch (fs.Kind(path)) {
    case platform::EntryKind::File:
      break;
    case platform::EntryKind::Missing:
      why = texts::Say(texts::Key::FileDoesNotExist, {file(path)});
      return false;
    default:
      why = texts::Say(texts::Key::NotAPlainFile, {file(path)});
      return false;
    }
  }
  // A layer of another shape type is named as such before its sizes are weighed as points'.
  if (const auto type = MainShapeType(fs, base + ".shp"); type && *type != kPointShapeType) {
    why = texts::Say(texts::Key::NotAPointLayer,
                     {file(base + ".shp"), shapefile::ShapeTypeName(*type), std::to_string(*type)});
    return false;
  }
  if (!SizesAgree(base, file, why))
    return false;
  // Only the headers and the .shx entries are read: a registration copies the records as
  // they lie, and what it needs of them (where they end, the last ID) is there.
  dbfPath_ = base + ".dbf";
  clsDbfFile dbf(fs);
  if (!dbf.Init(dbfPath_) || !dbf.FileReadHead()) {
    why = texts::Say(texts::Key::DoesNotLoadAsTable, {file(dbfPath_), dbf.LoadError()});
    return false;
  }
  const auto shp = fs.OpenForReading(base + ".shp");
  const auto shx = fs.OpenForReading(base + ".shx");
  if (!shp || !shx) {
    const std::string path = base + (shp ? ".shx" : ".shp");
    why = texts::Say(shp ? texts::Key::DoesNotLoadAsIndex : texts::Key::DoesNotLoadAsMainFile,
                     {file(path), "the file cannot be opened"});
    return false;
  }
  shapefile::PointLayerFacts facts;
  const auto fault = shapefile::CheckPointLayer(*shp, *shx, dbf.RecordCount(), facts);
  if (fault == shapefile::LayerFault::NotLoaded) {
    why = texts::Say(texts::Key::DoesNotLoadAsMainFile,
                     {file(base + ".shp"), "the headers cannot be read"});
    return false;
  }
  if (facts.main.ShapeType != kPointShapeType) {
    why = texts::Say(texts::Key::DoesNotHoldPoints, {file(base + ".shp")});
    return false;
  }
  // What an edit of the layer will require of it, checked before anything is made for it.
  if (fault != shapefile::LayerFault::None) {
    const std::string at = base + shapefile::FileOfLayerFault(fault);
    const std::string other = base + (at.ends_with(".shp") ? ".shx" : ".shp");
    why = texts::Say(texts::Key::DisagreesBecause, {file(at), other, FaultText(fault)});
    return false;
  }
  fields_ = dbf.Fields();
  encoding_ = dbf.Encoding();
  if (fields_.empty()) {
    why = texts::Say(texts::Key::HasNoFields, {file(dbfPath_)});
    return false;
  }
  for (const char* name : kRequiredFields) {
    if (FindField(fields_, name) == nullptr) {
      why = texts::Say(texts::Key::HasNoField, {file(dbfPath_), name});
      return false;
    }
  }
  // The automatic ID goes into the first field: it must be a number field of its own, or the
  // ID would overwrite a value the run writes, or be stored where no reader takes it for one.
  const clsDbfField& first = fields_.front();
  const bool written =
      std::any_of(std::begin(kRequiredFields), std::end(kRequiredFields), [&](const char* name) {
        return shapefile::UpperCaseKey(first.FieldName) == name;
      });
  if (!IsNumeric(first) || written) {
    why = texts::Say(texts::Key::FirstFieldNotId, {file(dbfPath_), first.FieldName});
    return false;
  }
  records_ = dbf.RecordCount();
  mainWords_ = facts.main.FileLength;
  lastId_.clear();
  if (records_ > 0) {
    const auto id = dbf.Value(records_, fields_.front().FieldName);
    if (!id) {
      why = texts::Say(LastRecordMarkedDeleted(fs, dbfPath_, static_cast<std::uint32_t>(records_))
                           ? texts::Key::LastRecordDeleted
                           : texts::Key::LastRecordNoId,
                       {file(dbfPath_)});
      return false;
    }
    lastId_ = *id;
  }
  // Kept open as checked: the registration copies them as they are, without a second pass.
  checked_ = {shp, shx, records_, facts};
  return true;
}

// Needs the fields from Load, as front() on an empty list is undefined. If the last ID is 998 and
// the field is 3 wide, one more point fits (999), but two would reach 1000 and are refused.
bool TemplateLayer::IdsFit(std::int64_t count, std::string& why) const {
  const clsDbfField& idField = fields_.front();
  const auto last = shapefile::ReadLeadingNumber(lastId_);
  if (!last) {
    why = texts::Say(texts::Key::LastIdTooLarge, {dbfPath_});
    return false;
  }
  // IDs grow one by one from the last, so the last new one is the widest.
  const double highest = *last + static_cast<double>(count);
  const std::string text = shapefile::FormatId(highest);
  if (!std::isfinite(highest) || text.size() > idField.FieldLength) {
    why = texts::Say(texts::Key::IdFieldFull,
                     {idField.FieldName, dbfPath_, std::to_string(idField.FieldLength), text});
    return false;
  }
  return true;
}

// The main file's length is held in 16-bit words, as its header gives it, and is passed on in that
// unit; a point record adds 14 words.
bool TemplateLayer::WithinFormatLimits(std::int64_t count, std::string& why) const {
  switch (shapefile::PointsPassLimit(mainWords_, records_, count)) {
  case shapefile::LimitPassed::None:
    return true;
  case shapefile::LimitPassed::Records:
    why = texts::Say(texts::Key::PastRecordLimit,
                     {std::to_string(count), role_, std::to_string(shapefile::kMaxRecords)});
    return false;
  case shapefile::LimitPassed::MainFile:
    why = texts::Say(texts::Key::PastFileLimit,
                     {std::to_string(count), role_, std::to_string(shapefile::kMaxFileWords)});
    return false;
  }
  // A result outside the cases above counts as a limit passed, so the registration is refused.
  return false;
}

bool TemplateLayer::Fits(const FieldValue& value, std::string& why) const {
  const clsDbfField* field = FindField(fields_, value.field);
  if (field == nullptr)
    return true;
  std::size_t size = 0;
  if (IsNumeric(*field)) {
    // As the field will hold it: the check and the table must agree.
    const auto number = shapefile::ReadLeadingNumber(value.text);
    const auto formatted =
        shapefile::FormatNumericField(value.text, field->SyosuLength, field->FieldLength);
    size = number && std::isfinite(*number) && formatted ? field->FieldLength : SIZE_MAX;
  } else {
    const auto encoded = shapefile::EncodeTableText(encoding_, value.text);
    size = encoded ? encoded->size() : SIZE_MAX;
  }
  if (size <= field->FieldLength)
    return true;
  if (IsNumeric(*field)) {
    why = texts::Say(texts::Key::DoesNotFitDecimals,
                     {value.field, texts::Quote(value.text), field->FieldName, role_,
                      std::to_string(field->FieldLength), std::to_string(field->SyosuLength)});
  } else if (size != SIZE_MAX) {
    // In the table's own terms: a kanji takes two bytes of code page 932 but three of UTF-8.
    const std::string encoding = encoding_ == shapefile::TableEncoding::Utf8
                                     ? std::string("UTF-8")
                                     : texts::Say(texts::Key::EncodingCp932);
    why = texts::Say(texts::Key::DoesNotFitInTable,
                     {value.field, texts::Quote(value.text), field->FieldName, role_,
                      std::to_string(field->FieldLength), std::to_string(size), encoding});
  } else {
    why =
        texts::Say(texts::Key::DoesNotFit, {value.field, texts::Quote(value.text), field->FieldName,
                                            role_, std::to_string(field->FieldLength)});
  }
  return false;
}

std::optional<TemplateLayer::Field> TemplateLayer::OtherField(const std::string& name) const {
  const clsDbfField* field = FindField(fields_, name);
  if (field == nullptr || field == &fields_.front())
    return std::nullopt;
  for (const char* own : kRequiredFields) {
    if (shapefile::UpperCaseKey(field->FieldName) == own)
      return std::nullopt;
  }
  return Field{field->FieldName, IsNumeric(*field)};
}

} // namespace registration
