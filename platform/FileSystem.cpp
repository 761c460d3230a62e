// What every file system shares: the defaults of the optional operations, and the policies
// built on the file primitives.

#include "platform/FileSystem.h"

#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/FolderLock.h"
#include "platform/LargeBuffer.h"
#include "platform/TempSuffix.h"

#if defined(_WIN32)
#include "platform/WindowsApi.h"
#else
#include <unistd.h>
#endif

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
  LockResult Lock(std::chrono::milliseconds wait) noexcept override {
    lock_.emplace(path_, wait);
    return lock_->result();
  }

private:
  std::string path_;
  std::optional<FolderLock> lock_;
};

unsigned long ProcessNumber() {
#if defined(_WIN32)
  return ::GetCurrentProcessId();
#else
  return static_cast<unsigned long>(::getpid());
#endif
}

// ".lnk-", the process number, "-" and a count: a second name being made.
std::string LinkSuffix() {
  static std::mutex mutex;
  static unsigned counter = 0;
  const std::lock_guard<std::mutex> lock(mutex);
  return ".lnk-" + std::to_string(ProcessNumber()) + "-" + std::to_string(++counter);
}

} // namespace

std::string TempSuffix() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mutex mutex;
  static std::uint64_t state = 0;
  std::uint64_t x;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (state == 0) {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      state = static_cast<std::uint64_t>(
                  std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) ^
              (static_cast<std::uint64_t>(ProcessNumber()) << 32) ^ 0x9E3779B97F4A7C15ull;
    }
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    x = state;
  }
  std::string suffix = ".tmp-";
  for (int i = 0; i < 6; ++i, x >>= 6)
    suffix += kLetters[(x >> 16) % (sizeof kLetters - 1)];
  return suffix;
}

class FileSystem::PolicyScope {
public:
  PolicyScope(FileSystem& fs, const char* name, const std::string& path,
              const std::string& path2 = {})
      : fs_(fs) {
    fs_.PolicyBegins(name, path, path2);
  }
  ~PolicyScope() { fs_.PolicyEnds(); }
  PolicyScope(const PolicyScope&) = delete;
  PolicyScope& operator=(const PolicyScope&) = delete;

private:
  FileSystem& fs_;
};

namespace {

// Where `pieces` begin with bytes in memory followed by a stretch of a file that lies at the
// same offset in that file, the index of that file piece; otherwise pieces.size().
std::size_t WholeCopyPiece(std::span<const WritePiece> pieces) noexcept {
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const WritePiece& piece = pieces[i];
    if (piece.made != nullptr)
      break;
    if (piece.file != nullptr) {
      const std::uint64_t size = piece.file->Size();
      if (piece.offset == at && piece.length > 0 && at <= size && piece.length <= size - at)
        return i;
      break;
    }
    at += piece.bytes.size();
  }
  return pieces.size();
}

} // namespace

NewName FileSystem::CreateAndWrite(const std::string& temp, std::span<const WritePiece> pieces,
                                   std::unique_ptr<WritableFile>& file, bool& written) {
  written = false;
  const std::size_t whole = WholeCopyPiece(pieces);
  if (whole == pieces.size()) {
    const NewName made = CreateNewFile(temp, file);
    if (made == NewName::Made && file != nullptr)
      written = file->Write(pieces);
    return made;
  }
  // The file is copied whole; the pieces before it are written over its start, and it is cut
  // where the stretch ends when more of it follows (the end-of-file byte of a table, bytes
  // after the last record), before what comes after is appended.
  const WritePiece& copied = pieces[whole];
  const NewName made = CreateCopy(temp, *copied.file, file);
  if (made != NewName::Made || file == nullptr)
    return made;
  const std::uint64_t keep = copied.offset + copied.length;
  const auto before = pieces.first(whole);
  const auto after = pieces.subspan(whole + 1);
  const bool cut = keep < copied.file->Size();
  written = (before.empty() || file->Write(before)) &&
            ((!cut && after.empty()) || file->Seek(keep)) && (!cut || file->SetEnd()) &&
            (after.empty() || file->Write(after));
  return made;
}

// The target is never left half-written: the new content is whole under the temporary name
// before that name is renamed over it. A read-only target is left alone by that rename. Whatever
// fails, the temporary name is removed again, a create that reported failure included (its answer
// may be all that was lost).
bool FileSystem::ReplaceThroughTemp(const std::string& target, std::span<const WritePiece> pieces) {
  std::unique_ptr<WritableFile> file;
  std::string temp;
  bool ok = false;
  try {
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp = target + TempSuffix();
      const NewName made = CreateAndWrite(temp, pieces, file, ok);
      if (made == NewName::Made && file != nullptr)
        break;
      file.reset();
      if (made != NewName::Taken) {
        DeleteFile(temp);
        return false;
      }
    }
  } catch (...) {
    return false;
  }
  if (file == nullptr)
    return false;
  ok = file->Close() && ok;
  file.reset();
  ok = ok && Rename(temp, target);
  if (!ok)
    DeleteFile(temp);
  return ok;
}

bool FileSystem::WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  const PolicyScope scope(*this, "WriteWholeFile", path);
  if (path.empty() || !HasFilePrimitives())
    return false;
  const WritePiece piece{bytes};
  return ReplaceThroughTemp(path, {&piece, 1});
}

bool FileSystem::CopyFile(const std::string& from, const std::string& to) {
  const PolicyScope scope(*this, "CopyFile", from, to);
  if (from.empty() || to.empty() || !HasFilePrimitives())
    return false;
  const auto source = OpenForReading(from);
  if (source == nullptr)
    return false;
  const WritePiece piece{{}, source.get(), 0, source->Size()};
  return ReplaceThroughTemp(to, {&piece, 1});
}

// The second name is made beside `to` and renamed over it, so `to` is never missing.
bool FileSystem::LinkOrCopy(const std::string& from, const std::string& to) {
  const PolicyScope scope(*this, "LinkOrCopy", from, to);
  if (from.empty() || to.empty())
    return false;
  if (HasFilePrimitives()) {
    // Already one file: renaming one of its names over another would do nothing and leave the
    // temporary name behind.
    if (SameFile(from, to))
      return true;
    for (int attempt = 0; attempt < 16; ++attempt) {
      std::string temp;
      try {
        temp = to + LinkSuffix();
      } catch (...) {
        return false;
      }
      const NewName made = LinkToNew(from, temp);
      if (made == NewName::Made) {
        if (Rename(temp, to))
          return true;
        DeleteFile(temp);
        return false;
      }
      if (made != NewName::Taken) {
        DeleteFile(temp); // in case only the answer was lost
        break;
      }
    }
  }
  // Another volume, no second names there, or not allowed: copy.
  return CopyFile(from, to);
}

bool FileSystem::RewriteInPlace(const std::string& path, std::span<const WritePiece> pieces) {
  const PolicyScope scope(*this, "RewriteInPlace", path);
  if (path.empty() || !HasFilePrimitives())
    return false;
  const auto file = OpenForRewrite(path);
  return file != nullptr && file->Write(pieces) && file->SetEnd() && file->Flush() && file->Close();
}

bool FileSystem::FlushAll(std::span<FlushTarget> targets) {
  bool all = true;
  for (FlushTarget& target : targets) {
    target.flushed = target.folder ? FlushFolder(target.path) : FlushFile(target.path);
    all = target.flushed && all;
  }
  return all;
}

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
  if (HasFilePrimitives()) {
    const PolicyScope scope(*this, "WriteWholeFilePieces", path);
    return !path.empty() && ReplaceThroughTemp(path, pieces);
  }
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
