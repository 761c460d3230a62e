// A workspace on a volume without modes, second names or folder flushes (FAT32, exFAT, some
// shares): registrations still go through, all or nothing, with what the volume has.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "support/LayerCheck.h"
#include "support/TemplateWorkspace.h"

namespace {
// While set, this process's file calls answer as FAT32 and exFAT do under Linux: a file's mode
// cannot be set (EPERM), no file gets a second name (EPERM), and a folder cannot be flushed on
// its own (EINVAL, as some FUSE and network file systems say).
bool fatLike = false;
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

} // namespace
