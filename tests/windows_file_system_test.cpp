// The Windows side of the platform seams, on the real file system: the attributes that make a
// file missing or read-only, the share modes that let a file be replaced while it is read, the
// folder lock, and the paths and text of the Windows calls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/ProgramInfo.h"
#include "platform/WindowsApi.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::EntryKind;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;

platform::FileSystem& Windows() {
  return platform::WindowsFileSystem();
}

const Bytes kOld = {'o', 'l', 'd'};
const Bytes kNew = {'n', 'e', 'w'};

void SetAttributes(const std::string& path, DWORD attributes) {
  ASSERT_TRUE(::SetFileAttributesW(platform::NativePath(path)->c_str(), attributes)) << path;
}

// What every operation of the seam makes of a file with the attributes of each case: seen or
// not, read-only or not, and whether it may be deleted, replaced or renamed over. The file keeps
// its bytes whenever it may not be changed.
TEST(WindowsFileSystem, AttributesDecideWhatAFileIsAndWhetherItMayChange) {
  struct Case {
    const char* name;
    DWORD attributes;
    bool seen;     // PlainFileExists, Kind File
    bool readOnly; // IsReadOnly
  };
  const Case cases[] = {
      {"normal", FILE_ATTRIBUTE_NORMAL, true, false},
      {"archive", FILE_ATTRIBUTE_ARCHIVE, true, false},
      {"read-only", FILE_ATTRIBUTE_READONLY, true, true},
      {"hidden", FILE_ATTRIBUTE_HIDDEN, false, false},
      {"system", FILE_ATTRIBUTE_SYSTEM, false, false},
      {"hidden and read-only", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string file = dir.path() + "/point.shp";
    const std::string other = dir.path() + "/other.shp";
    WriteBytes(file, kOld);
    WriteBytes(other, kNew);
    SetAttributes(file, c.attributes);

    EXPECT_EQ(Windows().PlainFileExists(file), c.seen);
    EXPECT_EQ(Windows().Kind(file), c.seen ? EntryKind::File : EntryKind::Missing);
    EXPECT_EQ(Windows().IsReadOnly(file), c.readOnly);
    const bool mayChange = c.seen && !c.readOnly;
    EXPECT_EQ(Windows().WriteWholeFile(file, kNew), mayChange);
    EXPECT_EQ(ReadBytes(file), mayChange ? kNew : kOld);
    if (mayChange)
      WriteBytes(file, kOld);
    EXPECT_EQ(Windows().CopyFile(other, file), mayChange);
    EXPECT_EQ(ReadBytes(file), mayChange ? kNew : kOld);
    if (mayChange)
      WriteBytes(file, kOld);
    EXPECT_EQ(Windows().LinkOrCopy(other, file), mayChange);
    EXPECT_EQ(ReadBytes(file), mayChange ? kNew : kOld);
    if (mayChange) {
      ASSERT_TRUE(Windows().DeleteFile(file)); // a second name of `other` now
      WriteBytes(file, kOld);
      SetAttributes(file, c.attributes);
    }
    EXPECT_EQ(Windows().Rename(other, file), mayChange);
    EXPECT_EQ(ReadBytes(file), mayChange ? kNew : kOld);
    if (!mayChange) {
      EXPECT_FALSE(Windows().DeleteFile(file));
      EXPECT_EQ(ReadBytes(file), kOld);
    }
    SetAttributes(file, FILE_ATTRIBUTE_NORMAL); // so that the folder can be removed
  }
}

// A folder's read-only attribute (set by Explorer on customised folders) makes no file
// read-only, and folders are told apart from files.
TEST(WindowsFileSystem, FoldersAreFoldersWhateverTheirAttributes) {
  TempFolder dir;
  const std::string folder = dir.path() + "/Temp";
  ASSERT_TRUE(Windows().CreateFolder(folder));
  SetAttributes(folder, FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(Windows().FolderExists(folder));
  EXPECT_EQ(Windows().Kind(folder), EntryKind::Folder);
  EXPECT_FALSE(Windows().PlainFileExists(folder));
  EXPECT_FALSE(Windows().IsReadOnly(folder));
  EXPECT_FALSE(Windows().DeleteFile(folder));
  EXPECT_EQ(Windows().Kind(dir.path() + "/missing"), EntryKind::Missing);
  EXPECT_EQ(Windows().Kind(dir.path() + "/missing/deeper"), EntryKind::Missing);
  SetAttributes(folder, FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(Windows().DeleteFolder(folder));
}

// Another program reading a file (with the share modes of a careful reader) does not keep it
// from being replaced, and goes on reading what it opened; one that shares nothing keeps it
// as it is, and the replacement fails without a trace.
TEST(WindowsFileSystem, AFileBeingReadCanBeReplacedUnlessItsReaderForbidsIt) {
  TempFolder dir;
  const std::string file = dir.path() + "/point.dbf";
  const auto wide = *platform::NativePath(file);
  WriteBytes(file, kOld);

  auto mine = Windows().OpenForReading(file);
  ASSERT_NE(mine, nullptr);
  HANDLE sharing = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(sharing, INVALID_HANDLE_VALUE);
  Bytes read(3);
  EXPECT_TRUE(mine->ReadAt(0, read));
  EXPECT_TRUE(Windows().WriteWholeFile(file, kNew));
  EXPECT_EQ(ReadBytes(file), kNew);
  DWORD got = 0;
  char text[4] = {};
  EXPECT_TRUE(::ReadFile(sharing, text, 3, &got, nullptr));
  EXPECT_EQ(std::string(text, got), "old");
  ::CloseHandle(sharing);

  HANDLE exclusive = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Windows().WriteWholeFile(file, kOld));
  EXPECT_EQ(ReadBytes(file), kNew);
  ::CloseHandle(exclusive);
  // The replaced file goes with the last reader; the failed attempt left nothing behind.
  mine.reset();
  EXPECT_EQ(Windows().ListFolder(dir.path()), (std::vector<std::string>{"point.dbf"}));
}

// While one run holds the lock of a folder, another waits; it gets the lock once the first lets
// go. The lock file is hidden, so the folder's files do not count it.
TEST(WindowsFolderLock, RunsForOneFolderTakeTurns) {
  TempFolder dir;
  auto first = std::make_unique<platform::FolderLock>(dir.path(), platform::kDefaultLockWait);
  ASSERT_TRUE(first->locked());
  std::atomic<bool> second{false};
  std::thread waiter([&] {
    const platform::FolderLock lock(dir.path(), platform::kDefaultLockWait);
    second = lock.locked();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(second) << "the second lock did not wait";
  first.reset();
  waiter.join();
  EXPECT_TRUE(second);

  const std::string lockFile = dir.path() + "/" + platform::FolderLock::kLockFileName;
  EXPECT_EQ(Windows().Kind(lockFile), EntryKind::Missing);
  const platform::FolderLock other(dir.path() + "/missing", platform::kDefaultLockWait);
  EXPECT_FALSE(other.locked());
}

TEST(WindowsProgramInfo, AbsolutePathsAreThoseOfADriveOrAShare) {
  struct Case {
    const char* path;
    bool absolute;
  };
  const Case cases[] = {
      {"C:\\Program Files\\register-point", true},
      {"c:/data", true},
      {"\\\\server\\share\\folder", true},
      {"//server/share", true},
      {"C:", false},
      {"C:relative", false},
      {"\\rooted-on-the-current-drive", false},
      {"/rooted-on-the-current-drive", false},
      {"relative\\folder", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::IsAbsolutePath(c.path), c.absolute) << c.path;
  }
}

TEST(WindowsProgramInfo, TheProgramFolderAndTextAreUtf8) {
  const std::string folder = platform::ProgramFolder();
  EXPECT_TRUE(platform::IsAbsolutePath(folder)) << folder;
  EXPECT_TRUE(Windows().FolderExists(folder)) << folder;
  EXPECT_EQ(platform::ProgramName(), "windows_file_system_test");

  const std::string text = "測点①";
  ASSERT_TRUE(::SetEnvironmentVariableW(L"REGISTER_POINT_TEST", platform::Widen(text)->c_str()));
  EXPECT_EQ(platform::EnvironmentVariable("REGISTER_POINT_TEST"), text);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"REGISTER_POINT_TEST", nullptr));
  EXPECT_EQ(platform::EnvironmentVariable("REGISTER_POINT_TEST"), std::nullopt);
  EXPECT_EQ(platform::Widen("\xFF"), std::nullopt);
  EXPECT_EQ(platform::Narrow(*platform::Widen(text)), text);
}

// A file with a Japanese name is made, listed, read and renamed by its UTF-8 name.
TEST(WindowsFileSystem, NamesAreUtf8) {
  TempFolder dir;
  const std::string folder = dir.path() + "/利用者";
  ASSERT_TRUE(Windows().CreateFolder(folder));
  ASSERT_TRUE(Windows().WriteWholeFile(folder + "/点.shp", kNew));
  ASSERT_TRUE(Windows().Rename(folder + "/点.shp", folder + "/基準点.shp"));
  EXPECT_EQ(Windows().ListFolder(folder), (std::vector<std::string>{"基準点.shp"}));
  Bytes bytes;
  ASSERT_TRUE(Windows().ReadWholeFile(folder + "/基準点.shp", bytes));
  EXPECT_EQ(bytes, kNew);
}

} // namespace
