#pragma once
// An exclusive advisory lock (flock) on a folder, so that runs working on the same folder's
// files take turns while runs on other folders go on in parallel.

#include <string>

namespace platform {

class FolderLock {
 public:
  /// Waits until the lock on `folder` is ours. locked() says whether that worked.
  explicit FolderLock(const std::string& folder) noexcept;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool locked() const noexcept { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
