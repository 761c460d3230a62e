#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Takes the lock on the open folder `fd`; false when it cannot.
bool LockOpenFolder(int fd) noexcept {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// `fd` once its folder is locked; -1 (with `fd` closed) when it is not open or cannot be locked.
int Locked(int fd) noexcept {
  if (fd >= 0 && !LockOpenFolder(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

} // namespace

FolderLock::FolderLock(const std::string& folder) noexcept
    : fd_(Locked(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))) {}

// A second descriptor of the same open folder: the lock belongs to the open folder, so it is
// let go explicitly, not only when the last descriptor closes.
FolderLock::FolderLock(int folder) noexcept : fd_(Locked(::fcntl(folder, F_DUPFD_CLOEXEC, 0))) {}

FolderLock::~FolderLock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

} // namespace platform
