// Where a warning goes on Windows when no one may be there to see a box: a run started with no
// standard error on a window station that is not shown (a service, a scheduled task) must not
// wait on a box no one can close; with standard error it writes the line there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/WindowsApi.h"
#include "support/LayerSnapshot.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

// A window station of its own, which is not the interactive one: Windows shows nothing of it.
class HiddenStation {
public:
  HiddenStation() {
    const HWINSTA shown = ::GetProcessWindowStation();
    station_ = ::CreateWindowStationW(name_.c_str(), 0, WINSTA_ALL_ACCESS, nullptr);
    if (station_ != nullptr && ::SetProcessWindowStation(station_)) {
      desktop_ = ::CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
      ::SetProcessWindowStation(shown);
    }
  }
  ~HiddenStation() {
    if (desktop_ != nullptr)
      ::CloseDesktop(desktop_);
    if (station_ != nullptr)
      ::CloseWindowStation(station_);
  }
  bool ready() const { return desktop_ != nullptr; }
  std::string desktop() const { return platform::Narrow(name_) + "\\Default"; }

private:
  std::wstring name_ = L"regpt-test-" + std::to_wstring(::GetCurrentProcessId());
  HWINSTA station_ = nullptr;
  HDESK desktop_ = nullptr;
};

struct Started {
  bool ended = false; ///< within the time a run takes, not waiting on anything
  DWORD status = 0;
};

// Runs register-point.exe with `arguments` on `desktop` (empty: this process's), with no
// standard input or output, and standard error to the file `error` or (empty) none at all.
Started Launch(const std::string& program, const std::string& arguments, const std::string& desktop,
               const std::string& error) {
  std::wstring commandLine = *platform::Widen("register-point.exe " + arguments);
  std::wstring desk = *platform::Widen(desktop);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.lpDesktop = desk.empty() ? nullptr : desk.data();
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE err = nullptr;
  if (!error.empty()) {
    err = ::CreateFileW(platform::NativePath(error)->c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                        &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  start.hStdError = err;
  PROCESS_INFORMATION process{};
  Started started;
  if (!::CreateProcessW(platform::NativePath(program)->c_str(), commandLine.data(), nullptr,
                        nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &start, &process)) {
    ADD_FAILURE() << "cannot start " << program << ": " << platform::ErrorText(::GetLastError());
  } else {
    // A run takes well under a second here; a minute means it waits on something.
    started.ended = ::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    if (!started.ended) {
      ::TerminateProcess(process.hProcess, 255);
      ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    ::GetExitCodeProcess(process.hProcess, &started.status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  if (err != nullptr)
    ::CloseHandle(err);
  return started;
}

TEST(WindowsMessages, AWarningNeverWaitsOnABoxNoOneCanSee) {
  HiddenStation hidden;
  ASSERT_TRUE(hidden.ready()) << platform::ErrorText(::GetLastError());
  struct Case {
    const char* what;
    bool withError; ///< standard error to a file
  };
  const Case cases[] = {{"no standard error", false}, {"standard error to a file", true}};
  for (const Case& c : cases) {
    TempFolder program;
    testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", program.path() + "/NewData");
    const std::string exe = program.path() + "/register-point.exe";
    fs::copy_file(std::string(BIN_DIR) + "/register-point.exe", exe);
    const std::string user = program.path() + "/a/";
    const std::string error = program.path() + "/err.txt";
    ASSERT_EQ(Launch(exe, "a P1 -54395.672 30965.011", "", error).status, 0u) << c.what;
    const std::string dbf = user + "point.dbf";
    ASSERT_TRUE(::SetFileAttributesW(platform::NativePath(dbf)->c_str(), FILE_ATTRIBUTE_READONLY));
    const auto before = testsupport::SnapshotLayer(user);

    const Started run =
        Launch(exe, "a P2 -54000 31000", hidden.desktop(), c.withError ? error : std::string());
    EXPECT_TRUE(run.ended) << c.what << ": the run waited (on a box no one can see)";
    EXPECT_EQ(run.status, 1u) << c.what;
    if (c.withError) {
      const auto bytes = testing_support::ReadBytes(error);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                "図形編集: ファイルが読取専用になっています。[" + dbf + "]\n")
          << c.what;
    }
    ::SetFileAttributesW(platform::NativePath(dbf)->c_str(), FILE_ATTRIBUTE_NORMAL);
    const auto after = testsupport::SnapshotLayer(user);
    EXPECT_EQ(after, before) << c.what << testsupport::DescribeDifference(before, after);
  }
}

} // namespace
