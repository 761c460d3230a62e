#include "tools/make-template/TemplateFiles.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/FailureMark.h"
#include "driver/LayerSwap.h"
#include "driver/LockWait.h"
#include "driver/OwnFolders.h"
#include "messages/Texts.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "shapefile/clsMainFileHeader.h"

namespace maketemplate {
namespace {

struct FieldSpec {
  const char* name;
  char type;
  std::uint8_t length;
  std::uint8_t decimals;
};

// ID first: the table numbers it itself.
constexpr FieldSpec kFields[] = {
    {"ID", 'N', 10, 0}, {"TENNAME", 'C', 40, 0}, {"X", 'N', 14, 3},
    {"Y", 'N', 14, 3},  {"USER", 'C', 40, 0},
};

constexpr std::uint8_t kCodePage932 = 0x13;         // dBASE language driver id
constexpr std::uint8_t kFixedDate[3] = {126, 1, 1}; // 2026-01-01, years counted from 1900

// Geographic JGD2011 on GRS 1980, in degrees, as ESRI software writes it.
constexpr const char* kProjection =
    "GEOGCS[\"GCS_JGD_2011\",DATUM[\"D_JGD_2011\",SPHEROID[\"GRS_1980\",6378137.0,"
    "298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

std::vector<std::uint8_t> EmptyPointHeader() {
  clsMainFileHeader h;
  h.FileCode = 9994;
  h.FileLength = clsMainFileHeader::kWords;
  h.Version = 1000;
  h.ShapeType = 1;
  const auto bytes = h.Encode();
  return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> EmptyTable() {
  const std::size_t fieldCount = std::size(kFields);
  const auto headerLength = static_cast<std::uint16_t>(32 + 32 * fieldCount + 1);
  std::uint16_t recordLength = 1;
  for (const auto& f : kFields)
    recordLength = static_cast<std::uint16_t>(recordLength + f.length);

  std::vector<std::uint8_t> out(headerLength + 1, 0);
  out[0] = 0x03; // dBASE table without memo
  std::memcpy(&out[1], kFixedDate, 3);
  // bytes 4-7: no records
  std::memcpy(&out[8], &headerLength, 2);
  std::memcpy(&out[10], &recordLength, 2);
  out[29] = kCodePage932;
  std::uint8_t* d = &out[32];
  for (const auto& f : kFields) {
    std::memcpy(d, f.name, std::strlen(f.name));
    d[11] = static_cast<std::uint8_t>(f.type);
    d[16] = f.length;
    d[17] = f.decimals;
    d += 32;
  }
  out[headerLength - 1] = 0x0D; // end of the field descriptors
  out[headerLength] = 0x1A;     // end of file
  return out;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

} // namespace

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> TemplateFiles() {
  return {
      {"point.shp", EmptyPointHeader()}, {"point.shx", EmptyPointHeader()},
      {"point.dbf", EmptyTable()},       {"point.prj", Bytes(kProjection)},
      {"point.cpg", Bytes("932")},
  };
}

namespace {

bool WriteTemplateFiles(platform::FileSystem& fs, const std::string& folder, std::string& why) {
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/')
    root.pop_back();
  if (fs.Kind(root) != platform::EntryKind::Folder) {
    why = texts::Say(texts::Key::FileDoesNotExist, {root});
    return false;
  }
  // Two runs into one folder take turns: one's way back must not undo the other's change.
  const auto wait = registration::LockWait(why);
  if (!wait)
    return false;
  platform::FolderLock lock(root, *wait);
  if (!lock.locked()) {
    why = registration::LockRefusal(lock.result(), root + "/", *wait);
    return false;
  }
  // A read-only file is one its owner means to keep: it is refused, as a registration
  // refuses a read-only layer file, before anything is written (the swap could replace it,
  // but its tidying could then not remove it).
  for (const auto& file : TemplateFiles()) {
    if (const std::string path = root + "/" + file.first; fs.IsReadOnly(path)) {
      why = texts::Say(texts::Key::ReadOnlyInTheWay, {path});
      return false;
    }
  }
  registration::LayerSwap swap(fs, root + "/");
  // A run that died left a change half made: it is settled before anything else is written.
  if (!swap.Recover()) {
    why = texts::Say(texts::Key::CannotRestore, {root});
    return false;
  }
  const std::string staged = swap.StagingFolder();
  if (!registration::EnsureFolder(fs, swap.WorkFolder(), why) ||
      !registration::ClearFolder(fs, staged) ||
      !registration::EnsureFolder(fs, staged, why, false)) {
    if (why.empty())
      why = texts::Say(texts::Key::CannotEmptyFolder, {staged});
    return false;
  }
  for (const auto& [name, bytes] : TemplateFiles()) {
    if (!fs.WriteWholeFile(staged + name, bytes)) {
      why = texts::Say(texts::Key::CannotWriteIn, {staged});
      swap.Recover();
      return false;
    }
  }
  if (!swap.PutInPlace(why))
    return false;
  // The template's folder holds the template and nothing of the run that made it. A Temp/
  // that holds anything else stays.
  fs.DeleteFolder(swap.WorkFolder().substr(0, swap.WorkFolder().size() - 1));
  return true;
}

} // namespace

bool WriteTemplate(platform::FileSystem& fs, const std::string& folder, std::string& why) noexcept {
  try {
    const registration::FailureMark failures(fs);
    if (WriteTemplateFiles(fs, folder, why))
      return true;
    why = failures.Explain(why, folder);
    return false;
  } catch (...) {
    why = texts::Say(texts::Key::CannotWriteIn, {folder});
    return false;
  }
}

} // namespace maketemplate
