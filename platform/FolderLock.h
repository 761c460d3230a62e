#pragma once
// An exclusive lock on a folder, so that runs working on the same folder's files take turns
// while runs on other folders go on in parallel. It is a byte-range lock on one byte of the file
// .folder-lock inside the folder, the same file and the same byte on every platform (an open
// file description lock on Linux, LockFileEx on Windows): the Linux and Windows programs see
// each other's lock, and a file server's kernel client (SMB, NFS) passes it on to the server,
// so runs on other computers see it too. It is let go when the process ends, however it ends.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace platform {

/// How long a run waits for a folder's lock when nothing says otherwise.
inline constexpr std::chrono::milliseconds kDefaultLockWait{30'000};

class FolderLock {
public:
  /// The name of the lock file inside the folder. It stays once made: removing it would race
  /// with a run about to lock it.
  static constexpr const char* kLockFileName = ".folder-lock";
  /// The byte that is locked, far past what the file holds, so that the holder's own words at
  /// its start can be read while it is locked (a Windows lock keeps others from reading the
  /// bytes it covers).
  static constexpr std::uint64_t kLockedByte = std::uint64_t{1} << 30;

  /// Waits up to `wait` until the lock on `folder` is ours; outcome() says how that went.
  FolderLock(const std::string& folder, std::chrono::milliseconds wait) noexcept;
#if !defined(_WIN32)
  /// The same for the folder open as `folder` (a descriptor, kept open by the caller for longer
  /// than this lock): the lock file is made and opened through it, whatever its path names
  /// meanwhile.
  FolderLock(int folder, std::chrono::milliseconds wait) noexcept;
#endif
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  LockOutcome outcome() const noexcept {
    return result_.outcome;
  }
  bool locked() const noexcept {
    return result_.outcome == LockOutcome::Locked;
  }
  /// How the wait ended: with the holder's words when Busy, and the file system's type when
  /// its locks are seen on this computer only.
  const LockResult& result() const noexcept {
    return result_;
  }

private:
  void Take(std::chrono::milliseconds wait) noexcept;

  LockResult result_;
#if defined(_WIN32)
  void* handle_ = nullptr; // the lock file's HANDLE
#else
  int fd_ = -1;
#endif
};

#if !defined(_WIN32)
/// Whether locks on the FUSE mount of device `major`:`minor` stay on this computer, as the
/// mount table `mounts` (the text of /proc/self/mountinfo) tells: its type ("fuse.sshfs")
/// when they do, "fuse" when the mount is not in the table, empty when they do not (a FUSE
/// file system on a local disk, a cluster file system that passes locks on).
std::string FuseLocksStayHere(std::string_view mounts, unsigned major, unsigned minor);
#endif

/// How `holder` (what a lock file's holder wrote of itself) may be shown: printable ASCII
/// and UTF-8 only, at most one line, cut short when long.
std::string HolderText(std::string_view holder);

} // namespace platform
