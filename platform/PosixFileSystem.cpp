#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/LargeBuffer.h"

#if __has_include(<linux/fs.h>)
#include <linux/fs.h> // FICLONE
#endif

namespace platform {
namespace {

class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

// The failures of the causes a message names, counted by cause (FileSystem::Failures).
std::atomic<std::uint64_t> diskFull{0};
std::atomic<std::uint64_t> readOnlyVolume{0};

// Counts the failure `errno` tells of when it is one of those causes.
void NoteFailure() noexcept {
  const int error = errno;
  if (error == ENOSPC || error == EDQUOT)
    ++diskFull;
  else if (error == EROFS)
    ++readOnlyVolume;
  errno = error;
}

bool WriteAll(int fd, const std::uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      NoteFailure();
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes every span in order, many to a call.
bool WriteAllSpans(int fd, std::span<const std::span<const std::uint8_t>> pieces) {
  constexpr size_t kBatch = 1024; // IOV_MAX on Linux
  iovec batch[kBatch];
  size_t next = 0; // first piece not yet written whole
  size_t skip = 0; // bytes of pieces[next] already written
  while (next < pieces.size()) {
    size_t count = 0;
    for (size_t i = next; i < pieces.size() && count < kBatch; ++i) {
      const size_t offset = i == next ? skip : 0;
      if (pieces[i].size() == offset)
        continue;
      batch[count].iov_base = const_cast<std::uint8_t*>(pieces[i].data() + offset);
      batch[count].iov_len = pieces[i].size() - offset;
      ++count;
    }
    if (count == 0)
      return true;
    const ssize_t n = ::writev(fd, batch, static_cast<int>(count));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      NoteFailure();
    if (n <= 0)
      return false;
    // Move past what was written, which may end inside a piece.
    size_t left = static_cast<size_t>(n);
    while (next < pieces.size() && left >= pieces[next].size() - skip) {
      left -= pieces[next].size() - skip;
      skip = 0;
      ++next;
    }
    skip += left;
  }
  return true;
}

// A digest of a stream of bytes that does not depend on the sizes of the pieces it is fed in:
// four lanes, each taking every fourth 8-byte word, so that the multiplications overlap.
class StreamDigest {
public:
  void Feed(const std::uint8_t* bytes, size_t size) noexcept {
    total_ += size;
    if (pending_ > 0) {
      const size_t n = std::min(size, sizeof block_ - pending_);
      std::memcpy(block_ + pending_, bytes, n);
      pending_ += n;
      bytes += n;
      size -= n;
      if (pending_ < sizeof block_)
        return;
      Mix(block_);
      pending_ = 0;
    }
    for (; size >= sizeof block_; bytes += sizeof block_, size -= sizeof block_)
      Mix(bytes);
    std::memcpy(block_, bytes, size);
    pending_ = size;
  }

  std::uint64_t Value() const noexcept {
    std::uint8_t last[sizeof block_] = {};
    std::memcpy(last, block_, pending_);
    StreamDigest end = *this;
    end.Mix(last);
    std::uint64_t h = total_;
    for (const std::uint64_t lane : end.lane_)
      h = Finish(h ^ lane);
    return h;
  }

private:
  static std::uint64_t Finish(std::uint64_t x) noexcept {
    x ^= x >> 31;
    x *= 0xB492B66FBE98F273ull;
    x ^= x >> 29;
    x *= 0x9AE16A3B2F90404Full;
    return x ^ (x >> 32);
  }
  void Mix(const std::uint8_t* block) noexcept {
    for (int i = 0; i < 4; ++i) {
      std::uint64_t word;
      std::memcpy(&word, block + 8 * i, 8);
      const std::uint64_t x = lane_[i] ^ (word * 0xC2B2AE3D27D4EB4Full);
      lane_[i] = ((x << 29) | (x >> 35)) * 0x9E3779B97F4A7C15ull;
    }
  }

  std::uint64_t lane_[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                            0x082EFA98EC4E6C89ull};
  std::uint8_t block_[32] = {};
  size_t pending_ = 0;
  std::uint64_t total_ = 0;
};

// An open descriptor of a plain file, and what the file was when opened. The descriptor keeps
// the file itself (its inode) whatever happens to its name, so a change is one made in place.
class PosixReadableFile final : public ReadableFile {
public:
  PosixReadableFile(int fd, const struct stat& opened)
      : fd_(fd), size_(opened.st_size), modified_(opened.st_mtim) {}
  ~PosixReadableFile() override { ::close(fd_); }
  PosixReadableFile(const PosixReadableFile&) = delete;
  PosixReadableFile& operator=(const PosixReadableFile&) = delete;

  std::uint64_t Size() const noexcept override { return static_cast<std::uint64_t>(size_); }

  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const noexcept override {
    if (offset > Size() || out.size() > Size() - offset || !Unchanged())
      return false;
    if (!ReadFully(offset, out))
      return false;
    // What is read from the start on, piece after piece, is what a later check compares.
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t end = offset + out.size();
    if (offset <= digestEnd_ && end > digestEnd_) {
      digest_.Feed(out.data() + (digestEnd_ - offset), static_cast<size_t>(end - digestEnd_));
      digestEnd_ = end;
    }
    return true;
  }

  // Whether the file still holds what was read from it. The same size and modification time
  // say so at once. A file whose time alone changed (touched, or given its own bytes again) is
  // still the same when the bytes read from its start on are: they are read once more and
  // compared by digest, and the new time is taken as the file's from then on.
  bool Unchanged() const noexcept {
    struct stat now {};
    if (::fstat(fd_, &now) != 0 || now.st_size != size_)
      return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (now.st_mtim.tv_sec == modified_.tv_sec && now.st_mtim.tv_nsec == modified_.tv_nsec) {
      return true;
    }
    StreamDigest again;
    std::vector<std::uint8_t> buffer;
    try {
      buffer.resize(static_cast<size_t>(std::min<std::uint64_t>(digestEnd_, 1 << 20)));
    } catch (...) {
      return false;
    }
    for (std::uint64_t at = 0; at < digestEnd_;) {
      const auto n = static_cast<size_t>(std::min<std::uint64_t>(digestEnd_ - at, buffer.size()));
      if (!ReadFully(at, {buffer.data(), n}))
        return false;
      again.Feed(buffer.data(), n);
      at += n;
    }
    if (again.Value() != digest_.Value())
      return false;
    modified_ = now.st_mtim;
    return true;
  }

  int Descriptor() const noexcept { return fd_; }

private:
  bool ReadFully(std::uint64_t offset, std::span<std::uint8_t> out) const noexcept {
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  int fd_;
  off_t size_;
  mutable std::mutex mutex_;
  mutable struct timespec modified_;
  mutable StreamDigest digest_;
  mutable std::uint64_t digestEnd_ = 0; ///< the digest covers the bytes before this offset
};

// Appends `length` bytes of `file` from `offset` at the position of `out`: copied inside the
// kernel when the file is open here, from memory when it is held there, otherwise read.
bool WriteFileRange(int out, const ReadableFile& file, std::uint64_t offset, std::uint64_t length) {
  if (offset > file.Size() || length > file.Size() - offset)
    return false;
  if (const auto bytes = file.Bytes(); !bytes.empty()) {
    return WriteAll(out, bytes.data() + offset, static_cast<size_t>(length));
  }
  if (const auto* posix = dynamic_cast<const PosixReadableFile*>(&file)) {
    if (!posix->Unchanged())
      return false;
    auto from = static_cast<off_t>(offset);
    while (length > 0) {
      const ssize_t n = ::copy_file_range(posix->Descriptor(), &from, out, nullptr,
                                          static_cast<size_t>(length), 0);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
        break; // not between these two: read and write what is left
      if (n < 0)
        NoteFailure();
      if (n <= 0)
        return false;
      length -= static_cast<std::uint64_t>(n);
    }
    offset = static_cast<std::uint64_t>(from);
    // A change during the copy would have mixed two states of the file.
    if (length == 0)
      return posix->Unchanged();
  }
  std::vector<std::uint8_t> buffer(static_cast<size_t>(std::min<std::uint64_t>(length, 1 << 20)));
  while (length > 0) {
    const auto n = static_cast<size_t>(std::min<std::uint64_t>(length, buffer.size()));
    if (!file.ReadAt(offset, {buffer.data(), n}) || !WriteAll(out, buffer.data(), n))
      return false;
    offset += n;
    length -= n;
  }
  return true;
}

// Copies the whole of `from` into the empty file `out` at its start. A clone, which shares the
// blocks instead of copying them, where the file system can make one; else copied as a range,
// which the kernel clones itself or has the server copy where it can.
bool CopyWhole(int out, const ReadableFile& from) {
#ifdef FICLONE
  if (const auto* posix = dynamic_cast<const PosixReadableFile*>(&from);
      posix != nullptr && from.Size() > 0) {
    if (!posix->Unchanged())
      return false;
    if (::ioctl(out, FICLONE, posix->Descriptor()) == 0)
      return posix->Unchanged();
    // Refused (another volume, no clones there): copied below, into a file still empty.
    if (::ftruncate(out, 0) != 0)
      return false;
  }
#endif
  return WriteFileRange(out, from, 0, from.Size());
}

// Writes every piece in order: runs of pieces in memory many to a call, ranges of files each
// by WriteFileRange.
bool WriteAllPieces(int fd, std::span<const WritePiece> pieces) {
  std::vector<std::span<const std::uint8_t>> run;
  for (const WritePiece& piece : pieces) {
    if (piece.file == nullptr && piece.made == nullptr) {
      run.push_back(piece.bytes);
      continue;
    }
    if (!WriteAllSpans(fd, run))
      return false;
    run.clear();
    if (piece.made != nullptr) {
      std::span<const std::uint8_t> block;
      do {
        if (!piece.made->NextBlock(block) || !WriteAll(fd, block.data(), block.size()))
          return false;
      } while (!block.empty());
      continue;
    }
    if (!WriteFileRange(fd, *piece.file, piece.offset, piece.length))
      return false;
  }
  return WriteAllSpans(fd, run);
}

// The folders the run holds open, by the path they were held by. A path whose folder part is
// one of them is reached through the open folder, with the *at calls on its last component,
// and never by walking the path again.
struct Hold {
  std::string path;
  int fd = -1;
  bool wholeTree = false;
};

std::mutex& HoldsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<const Hold*>& Holds() {
  static std::vector<const Hold*> holds;
  return holds;
}

// Where an operation on a path takes place: the folder (an open descriptor, or AT_FDCWD for a
// path no held folder covers) and the name in it.
struct Place {
  int dir = AT_FDCWD;
  std::string name;
  bool refused = false;
  const char* c_str() const { return name.c_str(); }
};

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// The held folder `path` itself, or -1.
int HeldDescriptor(const std::string& path) {
  const std::string folder = WithoutTrailingSlashes(path);
  const std::lock_guard<std::mutex> lock(HoldsMutex());
  for (auto it = Holds().rbegin(); it != Holds().rend(); ++it) {
    if ((*it)->path == folder)
      return (*it)->fd;
  }
  return -1;
}

// Splits `path` into its folder and last component and finds the held folder it is in. A
// path in a folder below one held as a whole tree that is not itself held is refused, as is a
// last component that would leave the held folder ("." or "..").
Place Resolve(const std::string& path) {
  Place place;
  const std::string whole = WithoutTrailingSlashes(path);
  const auto slash = whole.rfind('/');
  if (slash == std::string::npos || whole.size() <= 1) {
    place.name = whole;
    return place;
  }
  const std::string folder = slash == 0 ? std::string("/") : whole.substr(0, slash);
  const std::lock_guard<std::mutex> lock(HoldsMutex());
  for (auto it = Holds().rbegin(); it != Holds().rend(); ++it) {
    if ((*it)->path == folder) {
      place.dir = (*it)->fd;
      place.name = whole.substr(slash + 1);
      place.refused = place.name == "." || place.name == "..";
      return place;
    }
  }
  for (const Hold* hold : Holds()) {
    if (hold->wholeTree && folder.size() > hold->path.size() &&
        folder.compare(0, hold->path.size(), hold->path) == 0 && folder[hold->path.size()] == '/')
      place.refused = true;
  }
  place.name = whole;
  return place;
}

// What `place` names itself (lstat); false when nothing can be looked at there.
bool StatAt(const Place& place, struct stat& st, bool follow = false) {
  return !place.refused && !place.name.empty() &&
         ::fstatat(place.dir, place.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

// Opens `place`; a file it makes (O_CREAT) is the owner's alone until it is complete.
int OpenAt(const Place& place, int flags) {
  if (place.refused || place.name.empty()) {
    errno = EACCES;
    return -1;
  }
  return ::openat(place.dir, place.c_str(), flags | O_CLOEXEC, S_IRUSR | S_IWUSR);
}

// A file that carries no write permission bit is read-only: like the read-only attribute,
// it may be neither deleted nor replaced (even by root, who could).
bool IsReadOnlyFile(const Place& place) {
  struct stat st {};
  return StatAt(place, st) && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Files this system makes stay writable by their owner whatever the umask or the mode of the
// file they were copied from: a copy without write permission would count as read-only, and
// every later run for that user would refuse to replace it.
mode_t DefaultFileMode() {
  return (0666 & ~CurrentUmask()) | S_IWUSR;
}

bool FsyncDescriptor(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0)
    NoteFailure();
  return rc == 0;
}

// Flushes a folder's entries. A file system that cannot flush a folder on its own (it says
// EINVAL or ENOTSUP: some FUSE and network file systems) writes them with its files' flushes,
// so there is nothing more to wait for; refusing every run there would register nothing.
bool FsyncFolder(int fd) {
  if (FsyncDescriptor(fd))
    return true;
  return errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP;
}

// Whether a mode that could not be set can be done without: a file system without modes of
// its own (FAT, exFAT, an SMB share) refuses to set one (EPERM, ENOTSUP) and gives every file
// the mount's; that does, as long as the owner may write the file (else it would count as
// read-only and no later run could replace it).
bool ModeNotNeeded(int fd) {
  const int error = errno;
  struct stat st {};
  return (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP) && ::fstat(fd, &st) == 0 &&
         (st.st_mode & S_IWUSR) != 0;
}

// Asks the system to start writing `fd`'s changed pages without waiting for them; only a head
// start for the fsync that follows, which alone is relied on (so its answer is not needed).
void StartWriteback(int fd) {
#ifdef SYNC_FILE_RANGE_WRITE
  (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
#endif
}

// A file open for writing. A new one (CreateNewFile) is its owner's alone until Close gives it
// the mode every file this system makes has.
class PosixWritableFile final : public WritableFile {
public:
  PosixWritableFile(int fd, bool made) : fd_(fd), made_(made) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0)
      ::close(fd_);
  }
  PosixWritableFile(const PosixWritableFile&) = delete;
  PosixWritableFile& operator=(const PosixWritableFile&) = delete;

  bool Write(std::span<const WritePiece> pieces) noexcept override {
    try {
      return fd_ >= 0 && WriteAllPieces(fd_, pieces);
    } catch (...) {
      return false;
    }
  }
  bool SetEnd() noexcept override {
    const off_t end = fd_ >= 0 ? ::lseek(fd_, 0, SEEK_CUR) : -1;
    if (end >= 0 && ::ftruncate(fd_, end) == 0)
      return true;
    NoteFailure();
    return false;
  }
  bool Flush() noexcept override { return fd_ >= 0 && FsyncDescriptor(fd_); }
  bool Seek(std::uint64_t offset) noexcept override {
    return fd_ >= 0 && offset <= std::uint64_t(std::numeric_limits<off_t>::max()) &&
           ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
  }
  bool Close() noexcept override {
    if (fd_ < 0)
      return false;
    bool ok = !made_ || ::fchmod(fd_, DefaultFileMode()) == 0 || ModeNotNeeded(fd_);
    if (!ok)
      NoteFailure();
    // A network file system may say only now that the disk is full.
    if (::close(fd_) != 0) {
      NoteFailure();
      ok = false;
    }
    fd_ = -1;
    return ok;
  }

private:
  int fd_;
  bool made_;
};

// A descriptor through which what `path` names is flushed: a held folder's own, or one opened
// here, which `opened` says the caller must close. -1 when it cannot be opened.
int OpenForFlush(const std::string& path, bool folder, bool& opened) {
  opened = false;
  if (path.empty())
    return -1;
  if (folder) {
    if (const int held = HeldDescriptor(path); held >= 0)
      return held;
  }
  const int fd = OpenAt(Resolve(path), O_RDONLY | O_NOFOLLOW | (folder ? O_DIRECTORY : 0));
  opened = fd >= 0;
  return fd;
}

// Flushes what `path` names to stable storage: a file's content, or a folder's entries.
bool Flush(const std::string& path, bool folder) {
  bool opened = false;
  const int fd = OpenForFlush(path, folder, opened);
  const FileDescriptor owned(opened ? fd : -1);
  return fd >= 0 && (folder ? FsyncFolder(fd) : FsyncDescriptor(fd));
}

// A held folder: open for the run, registered so that paths in it are reached through it.
class PosixHeldFolder final : public HeldFolder {
public:
  PosixHeldFolder(std::string path, int fd, bool wholeTree) {
    hold_.path = std::move(path);
    hold_.fd = fd;
    hold_.wholeTree = wholeTree;
    const std::lock_guard<std::mutex> lock(HoldsMutex());
    Holds().push_back(&hold_);
  }
  ~PosixHeldFolder() override {
    lock_.reset();
    {
      const std::lock_guard<std::mutex> lock(HoldsMutex());
      auto& holds = Holds();
      holds.erase(std::remove(holds.begin(), holds.end(), &hold_), holds.end());
    }
    ::close(hold_.fd);
  }
  PosixHeldFolder(const PosixHeldFolder&) = delete;
  PosixHeldFolder& operator=(const PosixHeldFolder&) = delete;

  const std::string& Path() const noexcept override { return hold_.path; }
  LockResult Lock(std::chrono::milliseconds wait) noexcept override {
    lock_.emplace(hold_.fd, wait);
    return lock_->result();
  }

private:
  Hold hold_;
  std::optional<FolderLock> lock_;
};

class Posix final : public FileSystem {
public:
  bool FolderExists(const std::string& path) override {
    struct stat st {};
    if (const int held = HeldDescriptor(path); held >= 0)
      return ::fstat(held, &st) == 0 && S_ISDIR(st.st_mode);
    return !path.empty() && StatAt(Resolve(path), st, true) && S_ISDIR(st.st_mode);
  }

  bool CreateFolder(const std::string& path) override {
    const Place place = Resolve(path);
    if (path.empty() || place.refused)
      return false;
    if (::mkdirat(place.dir, place.c_str(), 0777) != 0) {
      NoteFailure();
      return false;
    }
    // Under a umask that takes the owner's rights, the folder could not even be filled.
    if (const mode_t mask = CurrentUmask(); (mask & S_IRWXU) != 0) {
      FileDescriptor made(OpenAt(place, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
      if (made.get() >= 0)
        ::fchmod(made.get(), (0777 & ~mask) | S_IRWXU);
    }
    return true;
  }

  bool PlainFileExists(const std::string& path) override {
    struct stat st {};
    return !path.empty() && StatAt(Resolve(path), st) && S_ISREG(st.st_mode);
  }

  bool IsReadOnly(const std::string& path) override {
    struct stat st {};
    return !path.empty() && StatAt(Resolve(path), st) && (st.st_mode & 0222) == 0;
  }

  bool DeleteFile(const std::string& path) override {
    const Place place = Resolve(path);
    return !path.empty() && !place.refused && !IsReadOnlyFile(place) &&
           ::unlinkat(place.dir, place.c_str(), 0) == 0;
  }

  bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) override {
    if (path.empty())
      return false;
    FileDescriptor fd(OpenAt(Resolve(path), O_RDONLY | O_NOFOLLOW));
    if (fd.get() < 0)
      return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
      return false;
    try {
      const auto size = static_cast<size_t>(st.st_size);
      if (size > bytes.capacity()) {
        bytes = {};
        ReserveLarge(bytes, size);
      }
      bytes.resize(size);
    } catch (...) {
      return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return false;
      if (n == 0)
        break; // the file shrank while we read it
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return true;
  }

  bool Rename(const std::string& from, const std::string& to) override {
    const Place source = Resolve(from);
    const Place target = Resolve(to);
    if (from.empty() || to.empty() || source.refused || target.refused || IsReadOnlyFile(target))
      return false;
    if (::renameat(source.dir, source.c_str(), target.dir, target.c_str()) == 0)
      return true;
    NoteFailure();
    return false;
  }

  bool RenameToNew(const std::string& from, const std::string& to) override {
    const Place source = Resolve(from);
    const Place target = Resolve(to);
    if (from.empty() || to.empty() || source.refused || target.refused)
      return false;
    if (::renameat2(source.dir, source.c_str(), target.dir, target.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    if (errno != EINVAL && errno != ENOSYS) {
      NoteFailure();
      return false;
    }
    // A file system that cannot refuse to replace: look first.
    struct stat st {};
    return !StatAt(target, st) && errno == ENOENT &&
           ::renameat(source.dir, source.c_str(), target.dir, target.c_str()) == 0;
  }

  EntryKind Kind(const std::string& path) override {
    struct stat st {};
    if (path.empty())
      return EntryKind::Missing;
    const Place place = Resolve(path);
    if (place.refused)
      return EntryKind::Unknown;
    if (!StatAt(place, st)) {
      return errno == ENOENT || errno == ENOTDIR ? EntryKind::Missing : EntryKind::Unknown;
    }
    if (S_ISREG(st.st_mode))
      return EntryKind::File;
    if (S_ISDIR(st.st_mode))
      return EntryKind::Folder;
    if (S_ISLNK(st.st_mode))
      return EntryKind::Link;
    return EntryKind::Other;
  }

  bool SameFolder(const std::string& a, const std::string& b) override {
    struct stat sa {
    }, sb{};
    return !a.empty() && !b.empty() && FolderStat(a, sa) && FolderStat(b, sb) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }

  // A folder shared by a group passes that group on (setgid): its members may write in it, as
  // in an office's shared workspace. Anyone else who may write in a folder could put a link or
  // a file of their own where the run expects its own.
  FolderTrust TrustOf(const std::string& path) override {
    struct stat st {};
    if (path.empty() || !FolderStat(path, st))
      return FolderTrust::Unknown;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
      return FolderTrust::OtherOwner;
    if ((st.st_mode & S_IWOTH) != 0)
      return FolderTrust::OthersMayWrite;
    if ((st.st_mode & S_IWGRP) != 0 && (st.st_mode & S_ISGID) == 0)
      return FolderTrust::OthersMayWrite;
    return FolderTrust::Trusted;
  }

  FolderTrust TrustOfFile(const std::string& path) override {
    struct stat st {};
    struct stat folder {};
    const std::string whole = WithoutTrailingSlashes(path);
    const auto slash = whole.rfind('/');
    if (slash == std::string::npos || !StatAt(Resolve(whole), st) || !S_ISREG(st.st_mode) ||
        !FolderStat(slash == 0 ? std::string("/") : whole.substr(0, slash), folder))
      return FolderTrust::Unknown;
    // An office's shared folder: its group may write there, so also in its files.
    const bool shared = (folder.st_mode & S_ISGID) != 0 && (folder.st_mode & S_IWGRP) != 0 &&
                        st.st_gid == folder.st_gid;
    if ((st.st_mode & S_IWOTH) != 0)
      return FolderTrust::OthersMayWrite;
    if (st.st_uid != ::geteuid() && st.st_uid != 0 && !shared)
      return FolderTrust::OtherOwner;
    if ((st.st_mode & S_IWGRP) != 0 && !shared)
      return FolderTrust::OthersMayWrite;
    return FolderTrust::Trusted;
  }

  bool DeleteFolder(const std::string& path) override {
    struct stat st {};
    const Place place = Resolve(path);
    return !path.empty() && StatAt(place, st) && S_ISDIR(st.st_mode) &&
           ::unlinkat(place.dir, place.c_str(), AT_REMOVEDIR) == 0;
  }

  std::optional<std::vector<std::string>> ListFolder(const std::string& path) override {
    if (path.empty())
      return std::nullopt;
    // A held folder is listed through its own descriptor: the names are those of the folder
    // the run works in, and deleting them through it removes those same entries.
    const int held = HeldDescriptor(path);
    const int fd = held >= 0 ? ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : OpenAt(Resolve(path), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0)
      return std::nullopt;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      return std::nullopt;
    }
    std::optional<std::vector<std::string>> names;
    try {
      names.emplace();
      errno = 0;
      while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
          names->emplace_back(name);
        errno = 0;
      }
      if (errno != 0)
        names.reset();
    } catch (...) {
      names.reset();
    }
    ::closedir(dir);
    return names;
  }

  bool FlushFile(const std::string& path) override { return Flush(path, false); }

  bool FlushFolder(const std::string& path) override { return Flush(path, true); }

  // Every file's writeback is started before the first wait, so that the device works on all of
  // them at once (a large layer's files are written side by side, not one after the other); then
  // each target is flushed in turn, which for a file already written costs little more than its
  // inode and the device flush. Threads issuing the flushes together gained nothing at idle
  // (starting them costs more than a small flush) and no more than this under heavy writing.
  bool FlushAll(std::span<FlushTarget> targets) override {
    struct Open {
      int fd = -1;
      bool opened = false;
    };
    std::vector<Open> open;
    try {
      open.resize(targets.size());
    } catch (...) {
      return FileSystem::FlushAll(targets);
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
      try {
        open[i].fd = OpenForFlush(targets[i].path, targets[i].folder, open[i].opened);
      } catch (...) {
        open[i].fd = -1;
      }
      if (open[i].fd >= 0 && !targets[i].folder)
        StartWriteback(open[i].fd);
    }
    for (std::size_t i = 0; i < targets.size(); ++i)
      targets[i].flushed = open[i].fd >= 0 && (targets[i].folder ? FsyncFolder(open[i].fd)
                                                                 : FsyncDescriptor(open[i].fd));
    for (const Open& o : open) {
      if (o.opened)
        ::close(o.fd);
    }
    return std::all_of(targets.begin(), targets.end(),
                       [](const FlushTarget& target) { return target.flushed; });
  }

  std::shared_ptr<const ReadableFile> OpenForReading(const std::string& path) override {
    if (path.empty())
      return nullptr;
    const int fd = OpenAt(Resolve(path), O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
      return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    try {
      return std::make_shared<PosixReadableFile>(fd, st);
    } catch (...) {
      ::close(fd);
      return nullptr;
    }
  }

  bool HasFilePrimitives() const noexcept override { return true; }

  NewName CreateNewFile(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    file.reset();
    if (path.empty())
      return NewName::Failed;
    const int fd = OpenAt(Resolve(path), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd < 0 && errno == EEXIST)
      return NewName::Taken;
    if (fd < 0) {
      NoteFailure();
      return NewName::Failed;
    }
    try {
      file = std::make_unique<PosixWritableFile>(fd, true);
    } catch (...) {
      ::close(fd);
      return NewName::Failed;
    }
    return NewName::Made;
  }

  NewName CreateCopy(const std::string& path, const ReadableFile& from,
                     std::unique_ptr<WritableFile>& file) override {
    file.reset();
    if (path.empty())
      return NewName::Failed;
    const Place place = Resolve(path);
    const int fd = OpenAt(place, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd < 0)
      return errno == EEXIST ? NewName::Taken : NewName::Failed;
    bool ok = false;
    try {
      file = std::make_unique<PosixWritableFile>(fd, true);
      ok = CopyWhole(fd, from) && file->Seek(0);
    } catch (...) {
      if (file == nullptr)
        ::close(fd);
    }
    if (!ok) {
      file.reset();
      ::unlinkat(place.dir, place.c_str(), 0);
      return NewName::Failed;
    }
    return NewName::Made;
  }

  // An open file never stops a rename here, so HeldOpen keeps its default; a rewrite serves the
  // rare folder where a rename cannot be done.
  std::unique_ptr<WritableFile> OpenForRewrite(const std::string& path) override {
    const Place target = Resolve(path);
    if (path.empty() || target.refused || IsReadOnlyFile(target))
      return nullptr;
    const int fd = OpenAt(target, O_WRONLY | O_NOFOLLOW);
    struct stat st {};
    if (fd < 0)
      return nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    try {
      return std::make_unique<PosixWritableFile>(fd, false);
    } catch (...) {
      ::close(fd);
      return nullptr;
    }
  }

  NewName LinkToNew(const std::string& from, const std::string& to) override {
    const Place source = Resolve(from);
    const Place target = Resolve(to);
    struct stat st {};
    if (from.empty() || to.empty() || source.refused || target.refused || !StatAt(source, st) ||
        !S_ISREG(st.st_mode))
      return NewName::Failed;
    if (::linkat(source.dir, source.c_str(), target.dir, target.c_str(), 0) == 0)
      return NewName::Made;
    return errno == EEXIST ? NewName::Taken : NewName::Failed;
  }

  std::uint64_t Failures(FailureCause cause) const noexcept override {
    return cause == FailureCause::DiskFull ? diskFull.load() : readOnlyVolume.load();
  }

  bool SameFile(const std::string& a, const std::string& b) override {
    struct stat sa {
    }, sb{};
    return !a.empty() && !b.empty() && StatAt(Resolve(a), sa) && StatAt(Resolve(b), sb) &&
           S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
  }

  // A folder whose parent is held is opened through it, never through a link, and must still
  // be what that name holds once open. The first one (the workspace) is the user's choice and
  // may be reached through a link.
  std::unique_ptr<HeldFolder> HoldFolder(const std::string& path, bool wholeTree) override {
    const std::string folder = WithoutTrailingSlashes(path);
    const Place place = Resolve(folder);
    if (folder.empty() || place.refused)
      return nullptr;
    const int flags = O_RDONLY | O_DIRECTORY | (place.dir == AT_FDCWD ? 0 : O_NOFOLLOW);
    const int fd = OpenAt(place, flags);
    if (fd < 0)
      return nullptr;
    struct stat opened {
    }, named{};
    if (::fstat(fd, &opened) != 0 || !StatAt(place, named, place.dir == AT_FDCWD) ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
      ::close(fd);
      return nullptr;
    }
    try {
      return std::make_unique<PosixHeldFolder>(folder, fd, wholeTree);
    } catch (...) {
      ::close(fd);
      return nullptr;
    }
  }

private:
  // What the folder at `path` is, a link followed: through its descriptor when it is held.
  static bool FolderStat(const std::string& path, struct stat& st) {
    const int held = HeldDescriptor(path);
    const bool found = held >= 0 ? ::fstat(held, &st) == 0 : StatAt(Resolve(path), st, true);
    return found && S_ISDIR(st.st_mode);
  }
};

} // namespace

FileSystem& PosixFileSystem() {
  static Posix posix;
  return posix;
}

FileSystem& NativeFileSystem() {
  return PosixFileSystem();
}

} // namespace platform
