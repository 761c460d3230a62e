/*
 * Gives tests a temporary folder and plain byte access to the files of a layer. ScratchFolder
 * makes its folder on construction and empties and removes it on destruction, while the free
 * functions work on any path. Reading and writing a layer both go through LayerBytes, so a
 * snapshot taken before an edit can be compared or written back later.
 */
#include "support/EditLayerFiles.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() : path_(testing_support::MakeTempFolder("edit-test-") + "/") {}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (const auto& entry : fs::recursive_directory_iterator(path_, ec)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string ScratchFolder::Subfolder(const std::string& name) const {
  const std::string path = path_ + name + "/";
  fs::create_directories(path);
  return path;
}

std::optional<Bytes> ReadBytes(const std::string& path) {
  std::error_code ec;
  // The status is taken without following links, so a symbolic link counts as no regular file even
  // when its target is one.
  if (!fs::is_regular_file(fs::symlink_status(path, ec)))
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return testing_support::ReadRest(in);
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

LayerBytes ReadLayer(const std::string& base) {
  return {ReadBytes(base + ".shp"), ReadBytes(base + ".shx"), ReadBytes(base + ".dbf")};
}

// A part that is std::nullopt is skipped, not deleted: a file already at that name in the target
// stays as it was.
void WriteLayer(const std::string& base, const LayerBytes& layer) {
  if (layer.shp)
    WriteBytes(base + ".shp", *layer.shp);
  if (layer.shx)
    WriteBytes(base + ".shx", *layer.shx);
  if (layer.dbf)
    WriteBytes(base + ".dbf", *layer.dbf);
}

void CopyLayer(const std::string& fromBase, const std::string& toBase) {
  WriteLayer(toBase, ReadLayer(fromBase));
}

} // namespace testsupport
