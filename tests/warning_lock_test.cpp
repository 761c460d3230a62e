// A warning may be a message box that waits for a person: by the time it is shown the run has
// let go of the user's folder, so that another run for the same user does not wait with it.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include "platform/WindowsApi.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/Message.h"
#include "support/LayerSnapshot.h"
#include "support/TempFolder.h"

namespace {

using testing_support::TempFolder;

// Whether another run could take the lock of the user's folder now, asked without waiting.
bool LockIsFree(const std::string& userFolder) {
#if defined(_WIN32)
  const auto path = platform::NativePath(userFolder + platform::FolderLock::kLockFileName);
  const HANDLE h = ::CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return true; // no lock file, no lock
  OVERLAPPED whole{};
  const bool free =
      ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole);
  ::CloseHandle(h); // lets go of the lock if it was taken
  return free;
#else
  const int fd = ::open(userFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
#endif
}

void MakeReadOnly(const std::string& path) {
#if defined(_WIN32)
  ASSERT_TRUE(::SetFileAttributesW(platform::NativePath(path)->c_str(), FILE_ATTRIBUTE_READONLY));
#else
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
#endif
}

void MakeWritable(const std::string& path) {
#if defined(_WIN32)
  ::SetFileAttributesW(platform::NativePath(path)->c_str(), FILE_ATTRIBUTE_NORMAL);
#else
  ::chmod(path.c_str(), 0644);
#endif
}

TEST(WarningLock, AWarningIsShownOnlyOnceTheUserFolderIsLetGo) {
  TempFolder program;
  testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", program.path() + "/NewData");
  const std::string user = program.path() + "/a/";
  std::vector<bool> freeWhenShown;
  platform::ScopedMessageSink sink{
      [&](const platform::Message&) { freeWhenShown.push_back(LockIsFree(user)); }};
  const auto run = [&](const char* point) {
    return basMain::Main(platform::NativeFileSystem(), program.path(),
                         {"a", point, "-54395.672", "30965.011"});
  };
  ASSERT_EQ(run("P1"), 0);
  MakeReadOnly(user + "point.dbf");
  const auto before = testsupport::SnapshotLayer(user);
  EXPECT_EQ(run("P2"), 1);
  MakeWritable(user + "point.dbf");
  EXPECT_EQ(freeWhenShown, std::vector<bool>{true});
  const auto after = testsupport::SnapshotLayer(user);
  EXPECT_EQ(after, before) << testsupport::DescribeDifference(before, after);
  // The run that let go still leaves the folder as a later run expects it.
  EXPECT_EQ(run("P3"), 0);
}

} // namespace
