// Programs that open a file for a moment without sharing it (antivirus scanners, the search
// indexer, backup agents) must not fail a run: every operation of the file seam waits such a
// hold out, and a leftover of an earlier run that cannot be removed now is left for later.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/ScratchFile.h"
#include "platform/WindowsApi.h"
#include "support/ChildProcess.h"
#include "support/LayerSnapshot.h"
#include "support/TempFolder.h"
#include "support/WindowsImportHook.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;

platform::FileSystem& Windows() {
  return platform::WindowsFileSystem();
}

// Opens `path` sharing nothing (or what `share` says), as a scanner does, and lets go after
// `hold`.
class PassingHold {
public:
  PassingHold(const std::string& path, std::chrono::milliseconds hold, DWORD share = 0) {
    handle_ = ::CreateFileW(platform::NativePath(path)->c_str(), GENERIC_READ, share, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    thread_ = std::thread([this, hold] {
      std::this_thread::sleep_for(hold);
      ::CloseHandle(handle_);
    });
  }
  ~PassingHold() { thread_.join(); }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::thread thread_;
};

// Opens `path` sharing nothing and holds it until destroyed: a hold that outlasts any wait,
// however slow the machine.
class LastingHold {
public:
  explicit LastingHold(const std::string& path)
      : handle_(::CreateFileW(platform::NativePath(path)->c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~LastingHold() {
    if (held())
      ::CloseHandle(handle_);
  }
  LastingHold(const LastingHold&) = delete;
  LastingHold& operator=(const LastingHold&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
  HANDLE handle_;
};

// Each operation of the seam on a file that another program holds, sharing nothing, for 300 ms
// (about what a scanner takes over a new file): it succeeds once the hold ends.
TEST(WindowsTransientHolds, EveryFileOperationWaitsAPassingHoldOut) {
  const Bytes kOld = {'o', 'l', 'd'};
  const Bytes kNew = {'n', 'e', 'w'};
  struct Case {
    const char* name;
    const char* held; ///< the file held, in the folder of the case
    std::function<bool(const std::string& dir)> operation;
  };
  const Case cases[] = {
      {"rename over it", "to",
       [&](const std::string& d) { return Windows().Rename(d + "/from", d + "/to"); }},
      {"rename it over another", "from",
       [&](const std::string& d) { return Windows().Rename(d + "/from", d + "/to"); }},
      {"rename it to a new name", "from",
       [&](const std::string& d) { return Windows().RenameToNew(d + "/from", d + "/new"); }},
      {"delete it", "from",
       [&](const std::string& d) { return Windows().DeleteFile(d + "/from"); }},
      {"read it", "from",
       [&](const std::string& d) {
         Bytes bytes;
         return Windows().ReadWholeFile(d + "/from", bytes) && bytes == kOld;
       }},
      {"open it for reading", "from",
       [&](const std::string& d) { return Windows().OpenForReading(d + "/from") != nullptr; }},
      {"rewrite it", "from",
       [&](const std::string& d) { return Windows().OpenForRewrite(d + "/from") != nullptr; }},
      {"flush it", "from", [&](const std::string& d) { return Windows().FlushFile(d + "/from"); }},
      {"link to it", "from",
       [&](const std::string& d) {
         return Windows().LinkToNew(d + "/from", d + "/new") == platform::NewName::Made;
       }},
      {"write it whole", "to",
       [&](const std::string& d) { return Windows().WriteWholeFile(d + "/to", kNew); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    WriteBytes(dir.path() + "/from", kOld);
    WriteBytes(dir.path() + "/to", kOld);
    const PassingHold hold(dir.path() + "/" + c.held, std::chrono::milliseconds(300));
    ASSERT_TRUE(hold.held());
    EXPECT_TRUE(c.operation(dir.path()));
  }
}

// The run's other files wait such a hold out too: the user's lock file, opened before the lock
// is taken, and the scratch file that standard input is kept in.
TEST(WindowsTransientHolds, TheLockFileIsOpenedOnceAPassingHoldEnds) {
  TempFolder dir;
  WriteBytes(dir.path() + "/" + platform::FolderLock::kLockFileName, {});
  const PassingHold hold(dir.path() + "/" + platform::FolderLock::kLockFileName,
                         std::chrono::milliseconds(300));
  ASSERT_TRUE(hold.held());
  const platform::FolderLock lock(dir.path(), std::chrono::milliseconds(0));
  EXPECT_EQ(lock.result().outcome, platform::LockOutcome::Locked);
}

testsupport::ImportHook* getTempFileNameW;
std::unique_ptr<PassingHold> scanner;

// GetTempFileNameW, and a scanner that opens the file it has just made.
UINT WINAPI GetTempFileNameWHook(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name) {
  const UINT made =
      getTempFileNameW->original<decltype(&GetTempFileNameWHook)>()(folder, prefix, unique, name);
  if (made != 0)
    scanner = std::make_unique<PassingHold>(platform::Narrow(name), std::chrono::milliseconds(300));
  return made;
}

TEST(WindowsTransientHolds, TheScratchFileIsOpenedOnceAPassingHoldEnds) {
  testsupport::ImportHook hook("GetTempFileNameW", reinterpret_cast<void*>(&GetTempFileNameWHook));
  ASSERT_TRUE(hook.placed());
  getTempFileNameW = &hook;
  {
    platform::ScratchFile scratch;
    ASSERT_TRUE(scanner && scanner->held());
    EXPECT_TRUE(scratch.is_open()) << scratch.error();
    EXPECT_TRUE(scratch.Write("xy", 2));
  }
  scanner.reset();
}

// A file deleted while another program has it open (sharing delete) stays in its folder until
// that program lets go: the folder's removal waits for that, but not for a file that stays.
TEST(WindowsTransientHolds, AFolderIsRemovedOnceItsDeletedFilesAreGone) {
  TempFolder dir;
  const std::string folder = dir.path() + "/sub";
  ASSERT_TRUE(Windows().CreateFolder(folder));
  WriteBytes(folder + "/deleted", {'x'});
  {
    const PassingHold hold(folder + "/deleted", std::chrono::milliseconds(300),
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(hold.held());
    ASSERT_TRUE(Windows().DeleteFile(folder + "/deleted"));
    EXPECT_TRUE(Windows().DeleteFolder(folder));
  }
  EXPECT_FALSE(fs::exists(fs::u8path(folder)));

  ASSERT_TRUE(Windows().CreateFolder(folder));
  WriteBytes(folder + "/kept", {'x'});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Windows().DeleteFolder(folder));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_TRUE(fs::exists(fs::u8path(folder + "/kept")));
}

// A hold that lasts still fails the operation, after the wait, with the file as it was.
TEST(WindowsTransientHolds, AHoldThatLastsStillFails) {
  TempFolder dir;
  const std::string file = dir.path() + "/from";
  WriteBytes(file, {'o', 'l', 'd'});
  const PassingHold hold(file, std::chrono::milliseconds(4000));
  ASSERT_TRUE(hold.held());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Windows().DeleteFile(file));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(Windows().Kind(file), platform::EntryKind::File);
}

// A temporary file an earlier run left that another program holds for longer than the run
// waits: the run registers and leaves it; a later run removes it once it is let go.
TEST(WindowsTransientHolds, ALeftoverThatCannotBeRemovedDoesNotBlockTheRun) {
  TempFolder program;
  const std::string exe = testsupport::InstallProgram(BIN_DIR, program.path());
  const std::string user = program.path() + "/a/";
  const auto run = [&](const char* point) {
    return testsupport::RunProgram(exe, {"a", point, "-54395.672", "30965.011"},
                                   program.path() + "/out.txt");
  };
  ASSERT_EQ(run("P1"), 0);
  const std::string leftover = user + "point.dbf.tmp-abc123";
  WriteBytes(leftover, {'x'});
  {
    const LastingHold hold(leftover);
    ASSERT_TRUE(hold.held());
    EXPECT_EQ(run("P2"), 0) << [&] {
      const auto bytes = ReadBytes(program.path() + "/out.txt");
      return std::string(bytes.begin(), bytes.end());
    }();
    EXPECT_TRUE(fs::exists(fs::u8path(leftover)));
  }
  EXPECT_EQ(run("P3"), 0);
  EXPECT_FALSE(fs::exists(fs::u8path(leftover)));
}

} // namespace
