#include "driver/TemplateLayer.h"
#include "messages/Texts.h"

#include <cmath>

#include "platform/FileSystem.h"
#include "shapefile/AttributeString.h"
#include "shapefile/NumberText.h"
#include "shapefile/TableEncoding.h"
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

bool TemplateLayer::Load(const std::string& base, bool isTemplate, std::string& why) {
  const auto file = [isTemplate](const std::string& path) {
    return isTemplate ? texts::Say(texts::Key::TemplateFile, {path})
                      : texts::Say(texts::Key::LayerFile, {path});
  };
  role_ = isTemplate ? texts::Say(texts::Key::TemplateWord) : texts::Say(texts::Key::LayerWord);
  auto& fs = platform::Files();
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
  clsMainFile shp;
  if (!shp.Init(base + ".shp") || !shp.FileRead()) {
    why = texts::Say(texts::Key::DoesNotLoadAsMainFile, {file(base + ".shp")});
    return false;
  }
  if (shp.FileHeader() == nullptr || shp.FileHeader()->ShapeType != kPointShapeType) {
    why = texts::Say(texts::Key::DoesNotHoldPoints, {file(base + ".shp")});
    return false;
  }
  clsIndexFile shx;
  if (!shx.Init(base + ".shx") || !shx.FileRead()) {
    why = texts::Say(texts::Key::DoesNotLoadAsIndex, {file(base + ".shx")});
    return false;
  }
  if (shx.Header() == nullptr || shx.Header()->ShapeType != kPointShapeType ||
      shx.RecordCount() != shp.RecordCount()) {
    why = texts::Say(texts::Key::DoesNotAgreeWith, {file(base + ".shx"), base + ".shp"});
    return false;
  }
  dbfPath_ = base + ".dbf";
  clsDbfFile dbf;
  if (!dbf.Init(dbfPath_) || !dbf.FileRead()) {
    why = texts::Say(texts::Key::DoesNotLoadAsTable, {file(dbfPath_)});
    return false;
  }
  if (dbf.RecordCount() != shp.RecordCount()) {
    why = texts::Say(texts::Key::DoesNotAgreeWith, {file(dbfPath_), base + ".shp"});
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
  records_ = dbf.RecordCount();
  lastId_.clear();
  if (records_ > 0) {
    const auto id = dbf.Value(records_, fields_.front().FieldName);
    if (!id) {
      why = texts::Say(texts::Key::LastRecordNoId, {file(dbfPath_)});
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
  if (IsNumeric(*field)) {
    why = texts::Say(texts::Key::DoesNotFitDecimals,
                     {value.field, value.text, field->FieldName, role_,
                      std::to_string(field->FieldLength), std::to_string(field->SyosuLength)});
  } else {
    why = texts::Say(texts::Key::DoesNotFit, {value.field, value.text, field->FieldName, role_,
                                              std::to_string(field->FieldLength)});
  }
  return false;
}

} // namespace registration
