#pragma once
// An exclusive lock on a folder, so that runs working on the same folder's files take turns
// while runs on other folders go on in parallel. POSIX: flock on the folder itself. Windows:
// LockFileEx on a hidden lock file inside the folder (a folder's handle takes no byte-range
// lock). Either is let go when the process ends, however it ends.

#include <string>

namespace platform {

class FolderLock {
public:
  /// Waits until the lock on `folder` is ours. locked() says whether that worked.
  explicit FolderLock(const std::string& folder) noexcept;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

#if defined(_WIN32)
  /// The name of the lock file inside the folder.
  static constexpr const char* kLockFileName = ".folder-lock";
  bool locked() const noexcept {
    return handle_ != nullptr;
  }

private:
  void* handle_ = nullptr; // the lock file's HANDLE
#else
  /// Waits until the lock on the folder open as `folder` (a descriptor, kept open by the
  /// caller for longer than this lock) is ours: the folder the caller works in, whatever its
  /// path names meanwhile.
  explicit FolderLock(int folder) noexcept;

  bool locked() const noexcept {
    return fd_ >= 0;
  }

private:
  int fd_ = -1;
#endif
};

} // namespace platform
