#include "platform/FolderLock.h"
#include "platform/ProgramInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <thread>

namespace platform {
namespace {

// A lock on the one locked byte of `fd`: owned by the open file, not by the process, so that
// it behaves as a Windows lock does and two opens in one process exclude each other too. An
// NFS or SMB kernel client takes it on the server, where Wine's locks (POSIX locks taken by
// its server for every Windows program) and Samba's meet it.
struct flock LockedByte(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(FolderLock::kLockedByte);
  range.l_len = 1;
  return range;
}

// The type of the FUSE file system that holds `fd` when its locks stay on this computer,
// else empty.
std::string LocalOnlyLocks(int fd) {
  struct statfs fs {};
  constexpr long kFuseMagic = 0x65735546;
  if (::fstatfs(fd, &fs) != 0 || fs.f_type != kFuseMagic)
    return {};
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return "fuse";
  std::string mounts;
  if (const int info = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC); info >= 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(info, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      mounts.append(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    ::close(info);
  }
  return FuseLocksStayHere(mounts, major(st.st_dev), minor(st.st_dev));
}

// Whether the lock just taken on `fd` is seen through another open of the same file, as
// another run would open it: a file system that says yes to a lock and keeps none would let
// two runs change one layer at once. When the file cannot be opened again that way (no /proc),
// the lock is taken at its word.
bool SeenElsewhere(int fd) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int other = ::open(self.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (other < 0)
    return true;
  struct flock range = LockedByte(F_WRLCK);
  const bool seen = ::fcntl(other, F_OFD_GETLK, &range) != 0 || range.l_type != F_UNLCK;
  ::close(other);
  return seen;
}

// "register-point, process 1234 on pc-7": who holds the lock, for a run that waits in vain.
std::string Myself() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0)
    host[0] = '\0';
  std::string me = ProgramName();
  me += ", process " + std::to_string(::getpid());
  if (host[0] != '\0')
    me += std::string(" on ") + host;
  return me + "\n";
}

std::string ReadHolder(int fd) {
  char text[256];
  ssize_t n;
  do {
    n = ::pread(fd, text, sizeof text, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? HolderText({text, static_cast<std::size_t>(n)}) : std::string();
}

} // namespace

// A FUSE client (sshfs, an SMB client through FUSE, rclone) takes locks in this kernel only;
// a FUSE file system on a local disk (fuseblk: ntfs-3g, exfat-fuse) is not shared, and the
// cluster file systems' clients (GlusterFS, CephFS) pass locks on to their servers.
std::string FuseLocksStayHere(std::string_view mounts, unsigned major, unsigned minor) {
  // "id parent major:minor root point options [tags] - type source options", a mount a line.
  const std::string device = " " + std::to_string(major) + ":" + std::to_string(minor) + " ";
  for (std::size_t at = 0; at < mounts.size();) {
    const std::size_t end = std::min(mounts.find('\n', at), mounts.size());
    const std::string_view line = mounts.substr(at, end - at);
    at = end + 1;
    const std::size_t id = line.find(' ');
    const std::size_t dash = line.find(" - ");
    if (id == std::string_view::npos || dash == std::string_view::npos)
      continue;
    const std::size_t numbers = line.find(' ', id + 1);
    if (numbers == std::string_view::npos || line.compare(numbers, device.size(), device) != 0)
      continue;
    std::string_view type = line.substr(dash + 3);
    type = type.substr(0, type.find(' '));
    if (type == "fuseblk" || type == "fuse.glusterfs" || type == "fuse.ceph-fuse" ||
        type == "fuse.ceph")
      return {};
    return std::string(type);
  }
  return "fuse";
}

FolderLock::FolderLock(const std::string& folder, std::chrono::milliseconds wait) noexcept {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0)
    return;
  fd_ = ::openat(dir, kLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  ::close(dir);
  Take(wait);
}

FolderLock::FolderLock(int folder, std::chrono::milliseconds wait) noexcept {
  fd_ =
      ::openat(folder, kLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  Take(wait);
}

// Tries again and again until the deadline, a little longer between tries each time: a wait
// that a blocking lock would do could not be bounded, and the holder is usually done within
// milliseconds.
void FolderLock::Take(std::chrono::milliseconds wait) noexcept {
  struct stat st {};
  // A link there is not followed (O_NOFOLLOW); anything but a plain file is no lock of ours.
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    result_.outcome = LockOutcome::Failed;
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
    return;
  }
  try {
    result_.localOnly = LocalOnlyLocks(fd_);
  } catch (...) {
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    struct flock range = LockedByte(F_WRLCK);
    if (::fcntl(fd_, F_OFD_SETLK, &range) == 0) {
      result_.outcome = SeenElsewhere(fd_) ? LockOutcome::Locked : LockOutcome::Unsupported;
      break;
    }
    const int error = errno;
    if (error != EINTR && error != EAGAIN && error != EACCES) {
      result_.outcome = error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS
                            ? LockOutcome::Unsupported
                            : LockOutcome::Failed;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (error != EINTR && now >= deadline) {
      result_.outcome = LockOutcome::Busy;
      try {
        result_.holder = ReadHolder(fd_);
      } catch (...) {
      }
      break;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  if (result_.outcome != LockOutcome::Locked) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // Who holds it now, for a run that waits in vain; only words for a person (nothing relies
  // on them), so neither a failure to write them nor a power cut matters.
  try {
    const std::string me = Myself();
    if (::ftruncate(fd_, 0) == 0)
      (void)!::pwrite(fd_, me.data(), me.size(), 0);
  } catch (...) {
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) {
    struct flock range = LockedByte(F_UNLCK);
    ::fcntl(fd_, F_OFD_SETLK, &range);
    ::close(fd_);
  }
}

} // namespace platform
