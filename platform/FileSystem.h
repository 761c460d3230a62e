#pragma once
// The file seam: every file operation of the engine and the driver goes through a FileSystem
// its caller passes in, so that a test can pass one that fails a chosen step.

#include <chrono>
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

/// A file open for writing, made by CreateNewFile or opened by OpenForRewrite. No call throws;
/// each reports success by its result. One destroyed without Close is closed all the same.
class WritableFile {
public:
  virtual ~WritableFile() = default;
  /// Writes `pieces` one after the other at the current position: file pieces copied by the
  /// kernel where it can, made pieces a block at a time.
  virtual bool Write(std::span<const WritePiece> pieces) noexcept = 0;
  /// Cuts the file at the current position.
  virtual bool SetEnd() noexcept = 0;
  /// Makes what was written reach stable storage.
  virtual bool Flush() noexcept = 0;
  /// Moves the position to `offset` bytes from the start (at most the file's size), where the
  /// next Write or SetEnd takes place. False where the file cannot (the default).
  virtual bool Seek(std::uint64_t offset) noexcept {
    (void)offset;
    return false;
  }
  /// Closes the file. A new file gets its lasting mode here (the process's umask, with the
  /// owner's write permission added); until then it is its owner's alone.
  virtual bool Close() noexcept = 0;
};

/// What became of a new name asked for.
enum class NewName {
  Made,   ///< made
  Taken,  ///< something is already there: another name may be tried
  Failed, ///< not made for another reason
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

/// One thing FileSystem::FlushAll makes durable: a file's content, or a folder's entries.
struct FlushTarget {
  std::string path;
  bool folder = false;  ///< flushed as FlushFolder does, else as FlushFile does
  bool flushed = false; ///< set by FlushAll: whether this one was made sure of
};

/// Causes of a failed step that a person can act on, and so are named in messages.
enum class FailureCause {
  DiskFull,       ///< no space left on the volume, or the user's quota used up
  ReadOnlyVolume, ///< the volume is mounted read-only
};

/// What became of a wait for a folder's lock (FolderLock.h).
enum class LockOutcome {
  Locked,      ///< the lock is ours
  Busy,        ///< another run held it for the whole wait
  Unsupported, ///< the folder's file system takes no byte-range locks
  Failed,      ///< the lock file could not be made or opened (or is not a plain file)
};

/// A wait for a folder's lock, as it ended.
struct LockResult {
  LockOutcome outcome = LockOutcome::Failed;
  /// When Busy: the holder as it wrote itself into the lock file (its program, process and
  /// computer), or empty when that cannot be read.
  std::string holder;
  /// The type of the folder's file system when a lock there is known to be seen on this
  /// computer only (a FUSE client such as sshfs: "fuse.sshfs"), else empty.
  std::string localOnly;
};

/// A folder the run keeps open for as long as it works in it, so that its files are reached
/// through the open folder and not by walking the path again: another process that renames the
/// folder, or puts a link in its place, cannot redirect the run. Let go when destroyed.
class HeldFolder {
public:
  virtual ~HeldFolder() = default;
  /// The path it was held by, without "/" at the end.
  virtual const std::string& Path() const noexcept = 0;
  /// Waits up to `wait` until the folder's exclusive lock (FolderLock.h) is this run's, its lock
  /// file made and opened through the held folder where the platform can; released with the
  /// hold.
  virtual LockResult Lock(std::chrono::milliseconds wait) noexcept = 0;
};

/// File operations on exact paths. No operation throws; each reports success by its result.
/// A read-only file (IsReadOnly) is never deleted, replaced or renamed over.
///
/// A platform implements the primitives, single steps on the disk; the policies that take
/// several (CopyFile, WriteWholeFile, WriteWholeFilePieces, LinkOrCopy, RewriteInPlace) are
/// built on them here, once for every platform, so that a stand-in that fails one primitive
/// fails one step of a policy. They stay virtual only for stand-ins without the file
/// primitives (HasFilePrimitives false), which answer them directly.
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
  /// The bytes are copied by the kernel where it can.
  virtual bool CopyFile(const std::string& from, const std::string& to);
  /// Reads the whole plain file at `path` (never through a symbolic link) into `bytes`.
  virtual bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) = 0;
  /// Writes `bytes` as the whole new content of `path`, through a temporary file beside it
  /// that is renamed over `path` only when complete; a symbolic link at `path` is replaced, not
  /// followed.
  virtual bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);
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
  /// Whether the plain file at `path` (never through a symbolic link) may be trusted as a
  /// folder's is: OtherOwner when it belongs to someone other than this process's user or root,
  /// OthersMayWrite when others may write it (in both cases but for the group of a setgid,
  /// group-writable folder holding it, and the file's group being that folder's), Unknown when
  /// it is not a plain file or cannot be looked at. The default trusts it.
  virtual FolderTrust TrustOfFile(const std::string& path) {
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

  /// Flushes every one of `targets` as FlushFile or FlushFolder would, each whatever became of
  /// the others, and sets its `flushed`; for flushes that only need to be done before the next
  /// step, in no order among themselves. False when any one cannot be made sure of. The default
  /// flushes them one after the other; a platform may first start writing all of them, so that
  /// the device works on every file at once before the first wait.
  virtual bool FlushAll(std::span<FlushTarget> targets);

  /// Gives `to` the content of `from` as CopyFile does, but where it can without copying the
  /// bytes: `to` becomes a second name of the file `from` (put in place atomically, as a copy
  /// is). Only for files that are always replaced whole and never written in place, for as
  /// long as both names exist: then a second name is as good as a copy. The default copies.
  virtual bool LinkOrCopy(const std::string& from, const std::string& to);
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
  /// in memory or in a file, and long made ones a block at a time. A stretch of a file that
  /// lies where it lay in that file, behind pieces in memory only, is made by copying that file
  /// whole (CreateCopy) and writing those pieces over its start: a copy-on-write volume or a
  /// file server can then share or copy the blocks itself, which it cannot do for a stretch at
  /// an offset that is not a block's. False, with `path` as it
  /// was, when a file piece cannot be read or a made piece cannot be made.
  /// Without the file primitives, the pieces are joined in memory for WriteWholeFile.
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
  /// How many steps have failed so far in this process because of `cause`, as the system
  /// told: read before and after a change, it says whether a step of that change failed so.
  /// The default (a platform that cannot tell) says 0.
  virtual std::uint64_t Failures(FailureCause cause) const noexcept {
    (void)cause;
    return 0;
  }
  /// Rewrites the existing plain file at `path` in place, through its own name (never through
  /// a symbolic link): truncated, written with `pieces` one after the other, and flushed to
  /// stable storage before the result. For a file another program holds open and that cannot
  /// be replaced; not all-or-nothing (a failure leaves it in any state), so callers keep a
  /// flushed copy of the old content first. Without the file primitives it cannot (false).
  virtual bool RewriteInPlace(const std::string& path, std::span<const WritePiece> pieces);

  // The file primitives. A file system without them (the defaults) has only what the policies
  // above answer themselves.

  /// Whether the file primitives below are there.
  virtual bool HasFilePrimitives() const noexcept { return false; }
  /// Makes a new plain file at `path`, never one that exists and never through a link (O_EXCL),
  /// open for writing in `file`; Taken when something is at `path` already.
  virtual NewName CreateNewFile(const std::string& path, std::unique_ptr<WritableFile>& file) {
    (void)path;
    file.reset();
    return NewName::Failed;
  }
  /// Makes a new plain file at `path` as CreateNewFile does, holding the whole of `from` as it
  /// was opened, open for writing at its start in `file`. The copy is the platform's own: one
  /// that shares the blocks of `from` where the file system can (a clone on a copy-on-write
  /// volume, a copy made by the server on a file share), else an ordinary copy. Failed, with
  /// nothing left at `path`, when `from` cannot be read whole or was changed meanwhile.
  virtual NewName CreateCopy(const std::string& path, const ReadableFile& from,
                             std::unique_ptr<WritableFile>& file) {
    (void)path;
    (void)from;
    file.reset();
    return NewName::Failed;
  }
  /// Opens the existing plain file at `path` (never through a link, never a read-only one) for
  /// writing over from its start; nullptr when it cannot.
  virtual std::unique_ptr<WritableFile> OpenForRewrite(const std::string& path) {
    (void)path;
    return nullptr;
  }
  /// Gives the plain file `from` the new name `to` as well (a hard link); Taken when something
  /// is at `to` already, Failed when no second name can be made there (another volume, a file
  /// system without them, not a plain file).
  virtual NewName LinkToNew(const std::string& from, const std::string& to) {
    (void)from;
    (void)to;
    return NewName::Failed;
  }
  /// True when `a` and `b` both name plain files and they are one file.
  virtual bool SameFile(const std::string& a, const std::string& b) {
    (void)a;
    (void)b;
    return false;
  }

protected:
  /// Called as a policy begins (with its name and paths) and ends, for a stand-in that logs
  /// which policy a primitive step belongs to. Policies called from a policy are nested.
  virtual void PolicyBegins(const char* name, const std::string& path, const std::string& path2) {
    (void)name;
    (void)path;
    (void)path2;
  }
  virtual void PolicyEnds() {}

private:
  class PolicyScope;
  // Writes `pieces` into a new temporary file beside `target` and renames it over `target`.
  bool ReplaceThroughTemp(const std::string& target, std::span<const WritePiece> pieces);
  // Makes the temporary file `temp` and writes `pieces` into it, through a copy of a whole file
  // where they allow (see WriteWholeFilePieces).
  NewName CreateAndWrite(const std::string& temp, std::span<const WritePiece> pieces,
                         std::unique_ptr<WritableFile>& file, bool& written);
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
