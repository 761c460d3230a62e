#pragma once
// One layer's index file (.shx) held whole in memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shapefile/clsMainFileHeader.h"

namespace platform {
class FileSystem;
}

/// One index entry: where a feature's record lies in the main file.
class clsIndexRecord {
public:
  std::int32_t Offset = 0;     ///< record header position, 16-bit words from the main file start
  std::int32_t DataLength = 0; ///< record content length in 16-bit words
};

/// Loads, edits and saves a .shx file. No operation but SetBound lets an error out.
class clsIndexFile {
public:
  /// An index file whose reads and writes all go through `files`, which must outlive it.
  explicit clsIndexFile(platform::FileSystem& files) noexcept : mFiles(&files) {}

  bool Init(const std::string& sPath) noexcept;
  /// Loads the header and the entries FileLength counts; bytes after them are not kept.
  bool FileRead() noexcept;
  bool FileWrite() noexcept;
  /// Appends an entry of `lngDataLength` words (not 0); FileLength grows by 4.
  bool Add(std::int32_t lngDataLength) noexcept;
  /// Sets entry `vlngEditIndex`'s length (not 0); offsets wait for SetOffset.
  bool Edit(std::int32_t lngDataLength, std::int32_t vlngEditIndex) noexcept;
  /// Removes entry `Index` (1-based); FileLength shrinks by 4.
  bool Delete(std::int32_t Index) noexcept;
  /// Recomputes every offset from the lengths, starting at 50.
  bool SetOffset() noexcept;
  /// Copies the eight bounds of `cHeader` into this header. False when either header is
  /// missing; may throw.
  bool SetBound(const clsMainFileHeader* cHeader);

  /// The held header, nullptr before a successful FileRead.
  const clsMainFileHeader* Header() const noexcept;
  /// Why the last FileRead failed; empty after a successful one.
  std::string_view LoadError() const noexcept;
  std::int32_t RecordCount() const noexcept;
  /// Entry at 1-based position `n`.
  std::optional<clsIndexRecord> Record(std::int32_t n) const noexcept;

private:
  void ClearData() noexcept;

  std::optional<clsMainFileHeader> mHeader;
  std::vector<clsIndexRecord> colRecord;
  platform::FileSystem* mFiles;
  std::string strPath;
  const char* mLoadError = "";
};
