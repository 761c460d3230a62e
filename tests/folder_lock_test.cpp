// The lock of a user's folder: a byte-range lock on the folder's lock file, which every run of
// either platform's programs takes; a run that cannot have it within the wait gives up, says
// who holds it, and changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/LockWait.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/ProgramInfo.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using platform::FolderLock;
using platform::LockOutcome;

// Sets an environment variable for its lifetime (unset when `value` is null), then puts back
// what was there.
class ScopedVariable {
public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name))
      saved_ = old;
    Set(value);
  }
  ~ScopedVariable() { Set(saved_ ? saved_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
  void Set(const char* value) {
#if defined(_WIN32)
    _putenv_s(name_, value ? value : ""); // "" removes it there
#else
    if (value)
      ::setenv(name_, value, 1);
    else
      ::unsetenv(name_);
#endif
  }
  const char* name_;
  std::optional<std::string> saved_;
};

std::string Text(const std::string& path) {
  const auto bytes = testing_support::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

TEST(FolderLock, ASecondLockOnOneFolderWaitsThenGivesUpNamingTheHolder) {
  const testing_support::TempFolder dir;
  const FolderLock first(dir.path(), 0ms);
  ASSERT_EQ(first.outcome(), LockOutcome::Locked);
  const auto started = std::chrono::steady_clock::now();
  const FolderLock second(dir.path(), 300ms);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  EXPECT_EQ(second.outcome(), LockOutcome::Busy);
  // Who holds it, as it wrote itself into the lock file.
  EXPECT_NE(second.result().holder.find(platform::ProgramName()), std::string::npos)
      << second.result().holder;
  EXPECT_NE(second.result().holder.find("process "), std::string::npos) << second.result().holder;
  // A lock of another folder is not held up.
  const testing_support::TempFolder other;
  EXPECT_EQ(FolderLock(other.path(), 0ms).outcome(), LockOutcome::Locked);
}

TEST(FolderLock, AWaitEndsAsSoonAsTheHolderLetsGo) {
  const testing_support::TempFolder dir;
  auto first = std::make_unique<FolderLock>(dir.path(), 0ms);
  ASSERT_TRUE(first->locked());
  std::thread letGo([&] {
    std::this_thread::sleep_for(100ms);
    first.reset();
  });
  const FolderLock second(dir.path(), 20s);
  letGo.join();
  EXPECT_EQ(second.outcome(), LockOutcome::Locked);
}

TEST(FolderLock, SomethingElseInTheLockFilesPlaceIsNoLock) {
  const testing_support::TempFolder dir;
  std::filesystem::create_directory(dir.path() + "/" + FolderLock::kLockFileName);
  EXPECT_EQ(FolderLock(dir.path(), 0ms).outcome(), LockOutcome::Failed);
  EXPECT_EQ(FolderLock(dir.path() + "/missing", 0ms).outcome(), LockOutcome::Failed);
}

TEST(FolderLock, TheHoldersWordsAreShownAsOneLineOfText) {
  const struct {
    std::string written, shown;
  } cases[] = {
      {"register-point, process 12 on pc-7\n", "register-point, process 12 on pc-7"},
      {"register-point.exe, process 9 on PC\r\nmore", "register-point.exe, process 9 on PC"},
      {"a\x1b[2Jb", "a?[2Jb"},                                            // no terminal control
      {"\xff\xfe name", "?? name"},                                       // not UTF-8
      {"測量 " + std::string(300, 'x'), "測量 " + std::string(193, 'x')}, // cut short
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::HolderText(c.written), c.shown) << c.written;
  // A cut never splits a character.
  EXPECT_EQ(platform::HolderText(std::string(199, 'x') + "測"), std::string(199, 'x'));
}

#if !defined(_WIN32)
// Which FUSE mounts keep their locks on this computer, from the mount table.
TEST(FolderLock, FuseClientsAreToldApartByTheirMountsType) {
  const std::string mounts =
      "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "36 22 0:32 / /mnt/share rw,nosuid,nodev,relatime shared:7 - fuse.sshfs me@srv:/w rw\n"
      "37 22 8:17 / /media/usb rw,relatime - fuseblk /dev/sdb1 rw,user_id=0,group_id=0\n"
      "38 22 0:45 / /mnt/gluster rw - fuse.glusterfs srv:/vol rw\n"
      "39 22 0:46 / /mnt/plain rw - fuse /dev/fuse rw";
  const struct {
    unsigned major, minor;
    const char* stays;
  } cases[] = {
      {0, 32, "fuse.sshfs"}, // a network client: the lock stays here
      {8, 17, ""},           // a local disk through FUSE (ntfs-3g)
      {0, 45, ""},           // a cluster client that passes locks on
      {0, 46, "fuse"},       // one that does not say what it is
      {0, 3, "fuse"},        // not in the table (0:32 is another device)
      {8, 2, "ext4"},        // asked only of FUSE mounts; the type is what the table says
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::FuseLocksStayHere(mounts, c.major, c.minor), c.stays)
        << c.major << ":" << c.minor;
  }
}
#endif

TEST(LockWait, TheVariableSetsTheWaitInWholeSeconds) {
  const struct {
    const char* value;
    std::optional<std::chrono::milliseconds> wait;
  } cases[] = {
      {nullptr, platform::kDefaultLockWait},
      {"", platform::kDefaultLockWait},
      {"0", 0ms},
      {"45", 45s},
      {"86400", 86400s},
      {"86401", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"10s", std::nullopt},
      {" 10", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    const ScopedVariable set(registration::kLockWaitVariable, c.value);
    std::string why;
    EXPECT_EQ(registration::LockWait(why), c.wait) << (c.value ? c.value : "(unset)");
    if (!c.wait) {
      EXPECT_NE(why.find(registration::kLockWaitVariable), std::string::npos) << why;
    }
  }
}

// A run that finds the user's layer in another run's hands for the whole wait gives up with
// exit 1, saying who holds it, and leaves the user's folder as it was.
TEST(LockWait, ARunThatCannotHaveTheUsersLockGivesUpAndSaysWhoHoldsIt) {
  const testing_support::TempFolder dir;
  const std::string program = testsupport::InstallProgram(BIN_DIR, dir.path());
  const std::string user = dir.path() + "/kept";
  std::filesystem::create_directory(user);
  const FolderLock held(user, 0ms);
  ASSERT_TRUE(held.locked());
  const ScopedVariable wait(registration::kLockWaitVariable, "1");
  const ScopedVariable language("LC_ALL", "C");
  const std::string output = dir.path() + "/output";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(testsupport::RunProgram(program, {"kept", "P1", "-54395.672", "30965.011"}, output), 1);
  // It waited, and no longer than it was told (with room for a slow machine).
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 1s);
  EXPECT_LT(waited, 20s);
  const std::string said = Text(output);
  EXPECT_NE(said.find("another run (" + platform::ProgramName()), std::string::npos) << said;
  EXPECT_NE(said.find(registration::kLockWaitVariable), std::string::npos) << said;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(user))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{FolderLock::kLockFileName});
}

TEST(LockWait, ARunWithAWaitThatMeansNothingChangesNothing) {
  const testing_support::TempFolder dir;
  const std::string program = testsupport::InstallProgram(BIN_DIR, dir.path());
  const ScopedVariable wait(registration::kLockWaitVariable, "soon");
  const std::string output = dir.path() + "/output";
  EXPECT_EQ(testsupport::RunProgram(program, {"someone", "P1", "-54395.672", "30965.011"}, output),
            1);
  EXPECT_NE(Text(output).find(registration::kLockWaitVariable), std::string::npos) << Text(output);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/someone/point.shp"));
}

} // namespace
