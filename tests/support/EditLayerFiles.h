#pragma once
// Scratch folders and whole-file byte helpers for tests that edit layers on disk. Tests build
// and inspect their fixtures directly; the code under test goes through the file system it is
// given.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

/// A fresh folder under /tmp, removed with everything in it when the object goes.
class ScratchFolder {
public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  /// The folder's path, ending with "/".
  const std::string& Path() const noexcept { return path_; }
  /// Creates the subfolder `name` and returns its path, ending with "/".
  std::string Subfolder(const std::string& name) const;

private:
  std::string path_;
};

/// The file's bytes, or std::nullopt when there is no regular file at `path`.
std::optional<Bytes> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
bool Exists(const std::string& path);

/// The bytes of a layer's three files (an entry is std::nullopt when that file is missing).
struct LayerBytes {
  std::optional<Bytes> shp, shx, dbf;
  friend bool operator==(const LayerBytes&, const LayerBytes&) = default;
};
/// Reads `base` + ".shp", ".shx" and ".dbf".
LayerBytes ReadLayer(const std::string& base);
/// Writes the present parts of `layer` to `base` + extension.
void WriteLayer(const std::string& base, const LayerBytes& layer);
/// Copies `fromBase` + each extension to `toBase` + the same extension, skipping missing ones.
void CopyLayer(const std::string& fromBase, const std::string& toBase);

} // namespace testsupport
