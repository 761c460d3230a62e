// Volumes that refuse a write for a reason a person can act on: a full disk (or a used-up quota)
// and a write-protected volume. Each such failure of the file seam is counted by its cause, so
// that a run's message names the disk, as on Linux. Windows is made to answer so through the
// test program's own import table, for the files of one folder only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "platform/WindowsApi.h"
#include "support/LayerSnapshot.h"
#include "support/TemplateWorkspace.h"
#include "support/WindowsImportHook.h"

namespace {

using platform::FailureCause;
using testsupport::HandleIsBelow;
using testsupport::ImportHook;
using testsupport::PathIsBelow;

// The call that is refused, with what error, for the files below which folder: as the folder's
// path is given (names) and as an open handle reports it (handles).
std::string refusedCall;
DWORD refusedError = 0;
std::wstring refusedBelowName;
std::wstring refusedBelowHandle;

bool Refuses(const char* call) {
  if (refusedCall != call)
    return false;
  ::SetLastError(refusedError);
  return true;
}

// The hooks, each with the function it stands in for.
ImportHook* writeFile;
ImportHook* flushFileBuffers;
ImportHook* createFileW;
ImportHook* createDirectoryW;
ImportHook* moveFileExW;

BOOL WINAPI WriteFileHook(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED at) {
  if (HandleIsBelow(h, refusedBelowHandle) && Refuses("WriteFile"))
    return FALSE;
  return writeFile->original<decltype(&WriteFileHook)>()(h, data, size, written, at);
}
BOOL WINAPI FlushFileBuffersHook(HANDLE h) {
  if (HandleIsBelow(h, refusedBelowHandle) && Refuses("FlushFileBuffers"))
    return FALSE;
  return flushFileBuffers->original<decltype(&FlushFileBuffersHook)>()(h);
}
HANDLE WINAPI CreateFileWHook(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                              DWORD disposition, DWORD flags, HANDLE model) {
  const bool changes = disposition != OPEN_EXISTING ||
                       (access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
  if (changes && PathIsBelow(name, refusedBelowName) && Refuses("CreateFileW"))
    return INVALID_HANDLE_VALUE;
  return createFileW->original<decltype(&CreateFileWHook)>()(name, access, share, sa, disposition,
                                                             flags, model);
}
BOOL WINAPI CreateDirectoryWHook(LPCWSTR name, LPSECURITY_ATTRIBUTES sa) {
  if (PathIsBelow(name, refusedBelowName) && Refuses("CreateDirectoryW"))
    return FALSE;
  return createDirectoryW->original<decltype(&CreateDirectoryWHook)>()(name, sa);
}
BOOL WINAPI MoveFileExWHook(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (PathIsBelow(from, refusedBelowName) && Refuses("MoveFileExW"))
    return FALSE;
  return moveFileExW->original<decltype(&MoveFileExWHook)>()(from, to, flags);
}

// The hooks in place, and the calls they refuse below `folder` for its lifetime.
class RefusedVolume {
public:
  RefusedVolume(const std::string& folder, const char* call, DWORD error) {
    writeFile = &writeFile_;
    flushFileBuffers = &flushFileBuffers_;
    createFileW = &createFileW_;
    createDirectoryW = &createDirectoryW_;
    moveFileExW = &moveFileExW_;
    const auto wide = platform::NativePath(folder);
    wchar_t full[4096];
    const DWORD n = ::GetFullPathNameW(wide->c_str(), 4096, full, nullptr);
    refusedBelowName.assign(full, n);
    // As GetFinalPathNameByHandleW tells it, which resolves what the name went through.
    const HANDLE h = ::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const DWORD m =
        ::GetFinalPathNameByHandleW(h, full, 4096, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    ::CloseHandle(h);
    refusedBelowHandle.assign(full, m);
    refusedError = error;
    refusedCall = call;
  }
  ~RefusedVolume() { refusedCall.clear(); }
  RefusedVolume(const RefusedVolume&) = delete;
  RefusedVolume& operator=(const RefusedVolume&) = delete;
  bool placed() const {
    return !refusedBelowName.empty() && !refusedBelowHandle.empty() && writeFile_.placed() &&
           flushFileBuffers_.placed() && createFileW_.placed() && createDirectoryW_.placed() &&
           moveFileExW_.placed();
  }

private:
  ImportHook writeFile_{"WriteFile", reinterpret_cast<void*>(&WriteFileHook)};
  ImportHook flushFileBuffers_{"FlushFileBuffers", reinterpret_cast<void*>(&FlushFileBuffersHook)};
  ImportHook createFileW_{"CreateFileW", reinterpret_cast<void*>(&CreateFileWHook)};
  ImportHook createDirectoryW_{"CreateDirectoryW", reinterpret_cast<void*>(&CreateDirectoryWHook)};
  ImportHook moveFileExW_{"MoveFileExW", reinterpret_cast<void*>(&MoveFileExWHook)};
};

platform::FileSystem& Windows() {
  return platform::WindowsFileSystem();
}

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers do not name.
constexpr DWORD kDiskQuotaExceeded = 1295;

TEST(WindowsVolumes, AFailureIsCountedByTheCauseWindowsGives) {
  const std::vector<std::uint8_t> kBytes = {'p', 't'};
  struct Case {
    const char* name;
    const char* call; ///< the Windows call refused
    DWORD error;      ///< with this error
    std::optional<FailureCause> cause;
    std::function<bool(const std::string& dir)> operation;
  };
  const Case cases[] = {
      {"a write on a full disk", "WriteFile", ERROR_DISK_FULL, FailureCause::DiskFull,
       [&](const std::string& d) { return Windows().WriteWholeFile(d + "/new", kBytes); }},
      {"a write past the user's quota", "WriteFile", kDiskQuotaExceeded, FailureCause::DiskFull,
       [&](const std::string& d) { return Windows().WriteWholeFile(d + "/new", kBytes); }},
      {"a flush the disk cannot take", "FlushFileBuffers", ERROR_HANDLE_DISK_FULL,
       FailureCause::DiskFull,
       [&](const std::string& d) { return Windows().FlushFile(d + "/old"); }},
      {"a new file on a write-protected volume", "CreateFileW", ERROR_WRITE_PROTECT,
       FailureCause::ReadOnlyVolume,
       [&](const std::string& d) {
         std::unique_ptr<platform::WritableFile> file;
         return Windows().CreateNewFile(d + "/new", file) == platform::NewName::Made;
       }},
      {"a new folder on a write-protected volume", "CreateDirectoryW", ERROR_WRITE_PROTECT,
       FailureCause::ReadOnlyVolume,
       [&](const std::string& d) { return Windows().CreateFolder(d + "/sub"); }},
      {"a rename on a write-protected volume", "MoveFileExW", ERROR_WRITE_PROTECT,
       FailureCause::ReadOnlyVolume,
       [&](const std::string& d) { return Windows().Rename(d + "/old", d + "/new"); }},
      {"a write that fails otherwise", "WriteFile", ERROR_IO_DEVICE, std::nullopt,
       [&](const std::string& d) { return Windows().WriteWholeFile(d + "/new", kBytes); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::TempFolder dir;
    testing_support::WriteBytes(dir.path() + "/old", kBytes);
    const std::uint64_t full = Windows().Failures(FailureCause::DiskFull);
    const std::uint64_t readOnly = Windows().Failures(FailureCause::ReadOnlyVolume);
    {
      const RefusedVolume volume(dir.path(), c.call, c.error);
      ASSERT_TRUE(volume.placed());
      EXPECT_FALSE(c.operation(dir.path()));
    }
    EXPECT_EQ(Windows().Failures(FailureCause::DiskFull) > full, c.cause == FailureCause::DiskFull);
    EXPECT_EQ(Windows().Failures(FailureCause::ReadOnlyVolume) > readOnly,
              c.cause == FailureCause::ReadOnlyVolume);
  }
}

// English messages for its lifetime.
class ScopedLocale {
public:
  ScopedLocale() {
    if (const char* old = std::getenv("LC_ALL"))
      saved_ = old;
    _putenv_s("LC_ALL", "C");
  }
  ~ScopedLocale() { _putenv_s("LC_ALL", saved_ ? saved_->c_str() : ""); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
  std::optional<std::string> saved_;
};

// A full disk leaves the layer as it was, and the message says that the disk is full and which
// folder is on it.
TEST(WindowsVolumes, OnAFullDiskTheLayerStaysAndTheMessageSaysSo) {
  const testing_support::TemplateWorkspace workspace;
  const ScopedLocale english;
  ASSERT_EQ(basMain::Main(platform::NativeFileSystem(), workspace.path(),
                          {"full", "P1", "-54395.672", "30965.011"}),
            basMain::kRegistered);
  const std::string user = workspace.path() + "/full/";
  const auto before = testsupport::SnapshotLayer(user);
  int status = 0;
  std::string said;
  {
    const RefusedVolume volume(workspace.path(), "WriteFile", ERROR_DISK_FULL);
    ASSERT_TRUE(volume.placed());
    testing::internal::CaptureStderr();
    status = basMain::Main(platform::NativeFileSystem(), workspace.path(),
                           {"full", "P2", "-54380.120", "30990.450"});
    said = testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(status, basMain::kNotRegistered);
  EXPECT_EQ(testsupport::SnapshotLayer(user), before);
  EXPECT_NE(said.find("the disk that holds " + user + " is full ("), std::string::npos) << said;
}

} // namespace
