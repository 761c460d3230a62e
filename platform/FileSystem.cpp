// What every file system shares: the defaults of the optional operations.

#include "platform/FileSystem.h"

#include <cstring>

#include "platform/FolderLock.h"
#include "platform/LargeBuffer.h"

namespace platform {
namespace {

// A file held in memory: what the default OpenForReading serves.
class MemoryFile final : public ReadableFile {
public:
  explicit MemoryFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() const noexcept override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const noexcept override {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset)
      return false;
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
  }
  std::span<const std::uint8_t> Bytes() const noexcept override { return bytes_; }

private:
  std::vector<std::uint8_t> bytes_;
};

// A hold by path only, for a platform that keeps no folder open: the lock is still taken.
class PathHold final : public HeldFolder {
public:
  explicit PathHold(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const noexcept override { return path_; }
  bool Lock() noexcept override {
    lock_.emplace(path_);
    return lock_->locked();
  }

private:
  std::string path_;
  std::optional<FolderLock> lock_;
};

} // namespace

EntryKind FileSystem::Kind(const std::string& path) {
  if (PlainFileExists(path))
    return EntryKind::File;
  if (FolderExists(path))
    return EntryKind::Folder;
  return EntryKind::Missing;
}

std::unique_ptr<HeldFolder> FileSystem::HoldFolder(const std::string& path, bool wholeTree) {
  (void)wholeTree;
  if (!FolderExists(path))
    return nullptr;
  try {
    return std::make_unique<PathHold>(path);
  } catch (...) {
    return nullptr;
  }
}

std::shared_ptr<const ReadableFile> FileSystem::OpenForReading(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes))
    return nullptr;
  try {
    return std::make_shared<MemoryFile>(std::move(bytes));
  } catch (...) {
    return nullptr;
  }
}

bool FileSystem::WriteWholeFilePieces(const std::string& path, std::span<const WritePiece> pieces) {
  std::vector<std::uint8_t> joined;
  try {
    std::uint64_t total = 0;
    for (const WritePiece& piece : pieces)
      total += piece.file ? piece.length : piece.bytes.size();
    ReserveLarge(joined, static_cast<size_t>(total));
    for (const WritePiece& piece : pieces) {
      if (piece.made != nullptr) {
        std::span<const std::uint8_t> block;
        do {
          if (!piece.made->NextBlock(block))
            return false;
          joined.insert(joined.end(), block.begin(), block.end());
        } while (!block.empty());
        continue;
      }
      if (piece.file == nullptr) {
        joined.insert(joined.end(), piece.bytes.begin(), piece.bytes.end());
        continue;
      }
      const size_t at = joined.size();
      joined.resize(at + static_cast<size_t>(piece.length));
      if (!piece.file->ReadAt(piece.offset,
                              {joined.data() + at, static_cast<size_t>(piece.length)}))
        return false;
    }
  } catch (...) {
    return false;
  }
  return WriteWholeFile(path, joined);
}

} // namespace platform
