#pragma once
// The file seam: every file operation of the engine and the driver goes through a FileSystem
// its caller passes in, so that a test can pass one that fails a chosen step.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

/// A plain file opened for reading, as it was when opened. Reading never changes it; objects
/// may be shared (every member is const).
class ReadableFile {
public:
  virtual ~ReadableFile() = default;
  /// The file's size when it was opened.
  virtual std::uint64_t Size() const noexcept = 0;
  /// Reads exactly `out.size()` bytes from `offset` into `out`. False when they are not there,
  /// when reading fails, or when the file has been changed in place since it was opened: what
  /// was opened is then no longer there to read.
  virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const noexcept = 0;
  /// The whole content when it is held in memory; empty otherwise.
  virtual std::span<const std::uint8_t> Bytes() const noexcept { return {}; }
};

/// Bytes made while they are written, a block at a time, so that a long stretch of a file
/// that exists nowhere else need never be held whole in memory.
class BlockSource {
public:
  virtual ~BlockSource() = default;
  /// Makes the next block into `block` (valid until the next call); an empty block once every
  /// byte has been made. False when the bytes cannot be made (memory included: nothing may
  /// escape, or the half-written file would be left behind).
  virtual bool NextBlock(std::span<const std::uint8_t>& block) noexcept = 0;
};

/// One piece of a file being written: `bytes`; or, when `file` is set, `length` bytes of that
/// file from `offset`; or, when `made` is set, every block it makes.
struct WritePiece {
  std::span<const std::uint8_t> bytes;
  const ReadableFile* file = nullptr;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  BlockSource* made = nullptr;
};

/// What a path names, looked at without following a symbolic link at it.
enum class EntryKind {
  Missing, ///< nothing (or nothing this system may use: a hidden or system file on Windows)
  File,    ///< a regular file
  Folder,  ///< a folder
  Link,    ///< a symbolic link (or another reparse point), whatever it points to
  Other,   ///< anything else: a device, a pipe, a socket
  Unknown, ///< the question could not be answered (an I/O error, no permission to look)
};

/// Whether a folder may be trusted with a user's data: only its owner (this process's user or
/// root) may change what it holds.
enum class FolderTrust {
  Trusted,        ///< owned by this process's user or root; no one else may write in it
  OtherOwner,     ///< owned by another user
  OthersMayWrite, ///< others may write in it (besides, in a folder that passes on its group to
                  ///< what is made in it (setgid), the members of that group)
  Unknown,        ///< it could not be looked at
};

/// Whether another program has a file open in a way that keeps this one from renaming,
/// replacing or deleting it (on Windows: a handle opened without FILE_SHARE_DELETE).
enum class OpenElsewhere {
  No,          ///< not held so (or the platform cannot hold files so): it can be renamed
  SharesWrite, ///< held, but letting others write: it can be rewritten in place
  NoWrite,     ///< held without letting others write: it can be neither replaced nor rewritten
};

/// A folder the run keeps open for as long as it works in it, so that its files are reached
/// through the open folder and not by walking the path again: another process that renames the
/// folder, or puts a link in its place, cannot redirect the run. Let go when destroyed.
class HeldFolder {
public:
  virtual ~HeldFolder() = default;
  /// The path it was held by, without "/" at the end.
  virtual const std::string& Path() const noexcept = 0;
  /// Waits until the folder's exclusive lock (FolderLock.h) is this run's, taken on the held
  /// folder itself where the platform can; released with the hold. False when it cannot be
  /// taken.
  virtual bool Lock() noexcept = 0;
};

/// File operations on exact paths. No operation throws; each reports success by its result.
/// A read-only file (IsReadOnly) is never deleted, replaced or renamed over.
class FileSystem {
public:
  virtual ~FileSystem() = default;

  /// True when a folder exists at `path` (a symbolic link to a folder counts).
  virtual bool FolderExists(const std::string& path) = 0;
  /// Creates one folder (its parent must exist). True when it was created.
  virtual bool CreateFolder(const std::string& path) = 0;
  /// True when `path` names a regular file itself (lstat): folders and symbolic links count as
  /// missing, and on Windows so do hidden and system files.
  virtual bool PlainFileExists(const std::string& path) = 0;
  /// True when the file at `path` is read-only: on POSIX it carries no write permission bit at
  /// all (which holds for root too), on Windows it has the read-only attribute.
  virtual bool IsReadOnly(const std::string& path) = 0;
  /// Removes the file (or link) at `path`. True when it is gone because of this call.
  virtual bool DeleteFile(const std::string& path) = 0;
  /// Copies `from` over `to`: the copy is made in a temporary file beside `to` and renamed over
  /// it only when complete, so `to` is never left half-written. `from` must be a plain file.
  virtual bool CopyFile(const std::string& from, const std::string& to) = 0;
  /// Reads the whole plain file at `path` (never through a symbolic link) into `bytes`.
  virtual bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) = 0;
  /// Writes `bytes` as the whole new content of `path`, through a temporary file beside it
  /// that is renamed over `path` only when complete; a symbolic link at `path` is replaced, not
  /// followed.
  virtual bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) = 0;
  /// Renames `from` to `to`, replacing `to` atomically.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;

  /// What `path` itself is; a symbolic link is reported as a link, never followed. The default
  /// can tell only files and folders apart.
  virtual EntryKind Kind(const std::string& path);
  /// True when the folders `a` and `b` are one folder, however spelled (relative or absolute,
  /// through a link, with "." and ".."); false when they differ or either cannot be found.
  virtual bool SameFolder(const std::string& a, const std::string& b) { return a == b; }
  /// Whether the folder at `path` (a link to a folder is followed) may be trusted. The default,
  /// for a platform that cannot tell, trusts it.
  virtual FolderTrust TrustOf(const std::string& path) {
    (void)path;
    return FolderTrust::Trusted;
  }
  /// Removes the empty folder at `path` (a link there is not followed). True when it is gone.
  virtual bool DeleteFolder(const std::string& path) {
    (void)path;
    return false;
  }
  /// The names of the entries of folder `path` ("." and ".." left out), in no particular order;
  /// std::nullopt when it cannot be read.
  virtual std::optional<std::vector<std::string>> ListFolder(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
  /// Makes the content of the plain file at `path` reach stable storage (fsync). False when it
  /// cannot be made sure of, which is what the default says.
  virtual bool FlushFile(const std::string& path) {
    (void)path;
    return false;
  }
  /// Makes the entries of folder `path` (names made, renamed or removed in it) reach stable
  /// storage. False when it cannot be made sure of, which is what the default says.
  virtual bool FlushFolder(const std::string& path) {
    (void)path;
    return false;
  }

  /// Gives `to` the content of `from` as CopyFile does, but where it can without copying the
  /// bytes: `to` becomes a second name of the file `from` (put in place atomically, as a copy
  /// is). Only for files that are always replaced whole and never written in place, for as
  /// long as both names exist: then a second name is as good as a copy. The default copies.
  virtual bool LinkOrCopy(const std::string& from, const std::string& to) {
    return CopyFile(from, to);
  }
  /// Opens the plain file at `path` (never through a symbolic link) for reading; nullptr when
  /// it cannot. Lets a caller that needs a large file's bytes only here and there, or only to
  /// write them out again, do without a copy of all of them in memory. The default reads the
  /// whole file with ReadWholeFile and serves it from memory.
  virtual std::shared_ptr<const ReadableFile> OpenForReading(const std::string& path);
  /// Renames `from` to `to` only when nothing is at `to` (atomically where the platform can).
  /// The default looks first and then renames.
  virtual bool RenameToNew(const std::string& from, const std::string& to) {
    return Kind(to) == EntryKind::Missing && Rename(from, to);
  }

  /// Holds the folder at `path` (without "/" at the end) until the result is destroyed; nullptr
  /// when it is not a folder or cannot be opened. A folder whose parent is held is opened
  /// through its parent and never through a link; the first (the workspace) may be reached
  /// through one. While held, an operation on a path whose folder part is exactly `path` goes
  /// through the open folder. With `wholeTree`, everything below it is the run's own: an
  /// operation in a folder below it that is not held is refused (fails).
  /// The default holds nothing and locks by path.
  virtual std::unique_ptr<HeldFolder> HoldFolder(const std::string& path, bool wholeTree = false);

  /// Writes `pieces`, one after the other, as the whole new content of `path`, as
  /// WriteWholeFile does; large unchanged stretches can so be written from where they lie,
  /// in memory or in a file, and long made ones a block at a time. False, with `path` as it
  /// was, when a file piece cannot be read or a made piece cannot be made.
  /// The default joins the pieces in memory and calls WriteWholeFile.
  virtual bool WriteWholeFilePieces(const std::string& path, std::span<const WritePiece> pieces);

  /// Whether another program holds the plain file at `path` open so that it cannot be renamed,
  /// replaced or deleted now; asked when such a step failed, to tell that cause from others.
  /// The default (a platform where an open file never stops a rename) answers No.
  virtual OpenElsewhere HeldOpen(const std::string& path) {
    (void)path;
    return OpenElsewhere::No;
  }
  /// The names of the programs that have the file at `path` open, where the platform can tell;
  /// empty otherwise (and by default).
  virtual std::vector<std::string> ProgramsUsing(const std::string& path) {
    (void)path;
    return {};
  }
  /// Rewrites the existing plain file at `path` in place, through its own name (never through
  /// a symbolic link): truncated, written with `pieces` one after the other, and flushed to
  /// stable storage before the result. For a file another program holds open and that cannot
  /// be replaced; not all-or-nothing (a failure leaves it in any state), so callers keep a
  /// flushed copy of the old content first. The default cannot (false).
  virtual bool RewriteInPlace(const std::string& path, std::span<const WritePiece> pieces) {
    (void)path;
    (void)pieces;
    return false;
  }
};

#if defined(_WIN32)
/// The Windows implementation: wide-character Win32 calls on UTF-8 paths.
FileSystem& WindowsFileSystem();
#else
/// The POSIX implementation.
FileSystem& PosixFileSystem();
#endif

/// The implementation of the platform the program was built for, which the programs pass to
/// whatever touches files.
FileSystem& NativeFileSystem();

} // namespace platform
