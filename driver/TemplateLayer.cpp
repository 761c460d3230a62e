#include "driver/TemplateLayer.h"

#include <cmath>

#include "shapefile/TableEncoding.h"
#include "platform/FileSystem.h"
#include "shapefile/AttributeString.h"
#include "shapefile/NumberText.h"
#include "shapefile/clsIndexFile.h"
#include "shapefile/clsMainFile.h"

namespace registration {
namespace {

constexpr std::int32_t kPointShapeType = 1;
constexpr const char* kRequiredFields[] = {"TENNAME", "X", "Y", "USER"};

bool IsNumeric(const clsDbfField& field) {
  return field.FieldType == 'N' || field.FieldType == 'F';
}

const clsDbfField* FindField(const std::vector<clsDbfField>& fields, const std::string& name) {
  const std::string key = shapefile::UpperCaseKey(name);
  for (const auto& field : fields) {
    if (shapefile::UpperCaseKey(field.FieldName) == key)
      return &field;
  }
  return nullptr;
}

} // namespace

std::string TemplateLayer::FirstMissingFile(const std::string& base) {
  auto& fs = platform::Files();
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    if (fs.Kind(base + ext) == platform::EntryKind::Missing)
      return base + ext;
  }
  return {};
}

bool TemplateLayer::Load(const std::string& base, const std::string& role, std::string& why) {
  const std::string file = role + " file ";
  auto& fs = platform::Files();
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    const std::string path = base + ext;
    switch (fs.Kind(path)) {
    case platform::EntryKind::File:
      break;
    case platform::EntryKind::Missing:
      why = file + path + " does not exist";
      return false;
    default:
      why = file + path + " is not a plain file";
      return false;
    }
  }
  clsMainFile shp;
  if (!shp.Init(base + ".shp") || !shp.FileRead()) {
    why = file + base + ".shp does not load as a main file";
    return false;
  }
  if (shp.FileHeader() == nullptr || shp.FileHeader()->ShapeType != kPointShapeType) {
    why = file + base + ".shp does not hold points";
    return false;
  }
  clsIndexFile shx;
  if (!shx.Init(base + ".shx") || !shx.FileRead()) {
    why = file + base + ".shx does not load as an index file";
    return false;
  }
  if (shx.Header() == nullptr || shx.Header()->ShapeType != kPointShapeType ||
      shx.RecordCount() != shp.RecordCount()) {
    why = file + base + ".shx does not agree with " + base + ".shp";
    return false;
  }
  dbfPath_ = base + ".dbf";
  role_ = role;
  clsDbfFile dbf;
  if (!dbf.Init(dbfPath_) || !dbf.FileRead()) {
    why = file + dbfPath_ + " does not load as an attribute table";
    return false;
  }
  if (dbf.RecordCount() != shp.RecordCount()) {
    why = file + dbfPath_ + " does not agree with " + base + ".shp";
    return false;
  }
  fields_ = dbf.Fields();
  encoding_ = dbf.Encoding();
  if (fields_.empty()) {
    why = file + dbfPath_ + " has no fields, so no ID field first";
    return false;
  }
  for (const char* name : kRequiredFields) {
    if (FindField(fields_, name) == nullptr) {
      why = file + dbfPath_ + " has no field " + name;
      return false;
    }
  }
  records_ = dbf.RecordCount();
  lastId_.clear();
  if (records_ > 0) {
    const auto id = dbf.Value(records_, fields_.front().FieldName);
    if (!id) {
      why = "the last record of " + file + dbfPath_ + " has no ID";
      return false;
    }
    lastId_ = *id;
  }
  return true;
}

bool TemplateLayer::IdsFit(std::int64_t count, std::string& why) const {
  const clsDbfField& idField = fields_.front();
  const auto last = shapefile::ReadLeadingNumber(lastId_);
  if (!last) {
    why = "the last ID of " + role_ + " file " + dbfPath_ + " is too large";
    return false;
  }
  // IDs grow one by one from the last, so the last new one is the widest.
  const double highest = *last + static_cast<double>(count);
  const std::string text = shapefile::FormatId(highest);
  if (!std::isfinite(highest) || text.size() > idField.FieldLength) {
    why = "the ID field " + idField.FieldName + " of " + role_ + " file " + dbfPath_ + " (" +
          std::to_string(idField.FieldLength) + " characters) cannot hold the ID " + text;
    return false;
  }
  return true;
}

bool TemplateLayer::Fits(const FieldValue& value, std::string& why) const {
  const clsDbfField* field = FindField(fields_, value.field);
  if (field == nullptr)
    return true;
  std::size_t size = 0;
  if (IsNumeric(*field)) {
    const auto number = shapefile::ReadLeadingNumber(value.text);
    if (!number || !std::isfinite(*number)) {
      size = SIZE_MAX;
    } else {
      size = shapefile::FormatFixed(*number, field->SyosuLength).size();
    }
  } else {
    const auto encoded = shapefile::EncodeTableText(encoding_, value.text);
    size = encoded ? encoded->size() : SIZE_MAX;
  }
  if (size <= field->FieldLength)
    return true;
  why = value.field + " \"" + value.text + "\" does not fit the field " + field->FieldName +
        " of " + role_ + ", which is " + std::to_string(field->FieldLength) + " bytes wide";
  if (IsNumeric(*field)) {
    why += " with " + std::to_string(field->SyosuLength) + " decimals";
  }
  return false;
}

} // namespace registration
