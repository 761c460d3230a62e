// Volumes as offices have them. On one without modes, second names or folder flushes (FAT32,
// exFAT, some shares) registrations still go through, all or nothing, with what the volume
// has; on a full one the layer stays and the message says the disk is full; one whose locks do
// nothing is refused.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "support/LayerCheck.h"
#include "support/LayerSnapshot.h"
#include "support/TemplateWorkspace.h"

namespace {
// While set, this process's file calls answer as FAT32 and exFAT do under Linux: a file's mode
// cannot be set (EPERM), no file gets a second name (EPERM), and a folder cannot be flushed on
// its own (EINVAL, as some FUSE and network file systems say).
bool fatLike = false;
// While set, a file system that says yes to every lock and keeps none: F_OFD_SETLK succeeds
// without locking anything.
bool locksDoNothing = false;
// While not empty, no byte more can be written into a plain file below this folder: its disk
// is full (ENOSPC).
std::string fullDisk;

bool OnFullDisk(int fd) {
  struct stat st {};
  if (fullDisk.empty() || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), path, sizeof path);
  return n > 0 && std::string_view(path, static_cast<std::size_t>(n)).starts_with(fullDisk);
}
} // namespace

// These take the C library's place for the whole test program (the platform library linked
// into it calls them).
extern "C" {
int fchmod(int fd, mode_t mode) {
  if (fatLike) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fchmod, fd, mode));
}
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  if (fatLike) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_linkat, fromDir, from, toDir, to, flags));
}
int fcntl(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  void* argument = va_arg(rest, void*);
  va_end(rest);
  if (locksDoNothing && command == F_OFD_SETLK)
    return 0;
  return static_cast<int>(::syscall(SYS_fcntl, fd, command, argument));
}
ssize_t write(int fd, const void* data, size_t size) {
  if (size > 0 && OnFullDisk(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return ::syscall(SYS_write, fd, data, size);
}
ssize_t writev(int fd, const struct iovec* pieces, int count) {
  if (OnFullDisk(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return ::syscall(SYS_writev, fd, pieces, count);
}
ssize_t copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt, size_t size,
                        unsigned flags) {
  if (size > 0 && OnFullDisk(out)) {
    errno = ENOSPC;
    return -1;
  }
  return ::syscall(SYS_copy_file_range, in, inAt, out, outAt, size, flags);
}
int fsync(int fd) {
  struct stat st {};
  if (fatLike && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
}

namespace {

// English messages for its lifetime.
class ScopedLocale {
public:
  ScopedLocale() {
    if (const char* old = std::getenv("LC_ALL"))
      saved_ = old;
    ::setenv("LC_ALL", "C", 1);
  }
  ~ScopedLocale() {
    if (saved_)
      ::setenv("LC_ALL", saved_->c_str(), 1);
    else
      ::unsetenv("LC_ALL");
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
  std::optional<std::string> saved_;
};

TEST(FatLikeVolume, RegistrationsGoThroughWithWhatTheVolumeHas) {
  const testing_support::TemplateWorkspace workspace;
  fatLike = true;
  // A new layer, then one put in place of it.
  const std::vector<std::vector<std::string>> runs = {
      {"usb", "P1", "-54395.672", "30965.011"},
      {"usb", "P2", "-54380.120", "30990.450"},
  };
  for (const auto& words : runs) {
    SCOPED_TRACE(words[1]);
    EXPECT_EQ(basMain::Main(platform::NativeFileSystem(), workspace.path(), words),
              basMain::kRegistered);
    const auto layer = testsupport::InspectLayer(workspace.path() + "/usb/point");
    EXPECT_TRUE(layer.WholeAndAgreeing()) << layer.Describe();
    EXPECT_EQ(layer.shp.features, 1);
  }
  fatLike = false;
}

// A full disk leaves the layer as it was, and the message says that the disk is full and
// which folder is on it.
TEST(FullDisk, TheLayerStaysAndTheMessageSaysTheDiskIsFull) {
  const testing_support::TemplateWorkspace workspace;
  const ScopedLocale english;
  ASSERT_EQ(basMain::Main(platform::NativeFileSystem(), workspace.path(),
                          {"full", "P1", "-54395.672", "30965.011"}),
            basMain::kRegistered);
  const std::string user = workspace.path() + "/full/";
  const auto before = testsupport::SnapshotLayer(user);
  testing::internal::CaptureStderr();
  fullDisk = workspace.path();
  const int status = basMain::Main(platform::NativeFileSystem(), workspace.path(),
                                   {"full", "P2", "-54380.120", "30990.450"});
  fullDisk.clear();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, basMain::kNotRegistered);
  EXPECT_EQ(testsupport::SnapshotLayer(user), before);
  EXPECT_NE(said.find("the disk that holds " + user + " is full ("), std::string::npos) << said;
}

// A file system whose locks do nothing is refused: the lock just taken is not seen through
// another open of the lock file, as another run would open it.
TEST(LocksThatDoNothing, AreRefusedAndNothingIsRegistered) {
  const testing_support::TemplateWorkspace workspace;
  const ScopedLocale english;
  testing::internal::CaptureStderr();
  locksDoNothing = true;
  const int status = basMain::Main(platform::NativeFileSystem(), workspace.path(),
                                   {"nolocks", "P1", "-54395.672", "30965.011"});
  locksDoNothing = false;
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, basMain::kNotRegistered);
  EXPECT_NE(said.find("takes no file locks"), std::string::npos) << said;
  EXPECT_FALSE(testing_support::Exists(workspace.path() + "/nolocks/point.shp"));
}

} // namespace
