// A workspace deeper than MAX_PATH: the programs reach it through the long form of its paths.
#include <gtest/gtest.h>

#include <string>

#include "platform/FileSystem.h"
#include "platform/WindowsApi.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace {

using platform::EntryKind;
using testing_support::TempFolder;

TEST(WindowsLongPaths, ARunRegistersInAWorkspaceDeeperThanMaxPath) {
  auto& files = platform::NativeFileSystem();
  TempFolder top;
  TempFolder program;
  const std::string exe = testsupport::InstallProgram(BIN_DIR, program.path());
  // The workspace itself passes MAX_PATH, so that every path of the run does.
  std::string workspace = top.path();
  while (workspace.size() < MAX_PATH + 20) {
    workspace += "/" + std::string(100, 'w');
    ASSERT_TRUE(files.CreateFolder(workspace)) << workspace.size();
  }
  ASSERT_TRUE(files.CreateFolder(workspace + "/NewData"));
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
    ASSERT_TRUE(files.CopyFile(program.path() + "/NewData/point" + ext,
                               workspace + "/NewData/point" + ext));
  }
  ASSERT_TRUE(
      ::SetEnvironmentVariableW(L"REGISTER_POINT_WORKSPACE", platform::Widen(workspace)->c_str()));
  const std::string output = program.path() + "/out.txt";
  const int status =
      testsupport::RunProgram(exe, {"測量士", "P1", "-54395.672", "30965.011"}, output);
  ::SetEnvironmentVariableW(L"REGISTER_POINT_WORKSPACE", nullptr);
  const auto said = testing_support::ReadBytes(output);
  EXPECT_EQ(status, 0) << std::string(said.begin(), said.end());
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
    EXPECT_EQ(files.Kind(workspace + "/測量士/point" + ext), EntryKind::File) << ext;
  // What the run left is removed with the long form too.
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
    files.DeleteFile(workspace + "/測量士/point" + ext);
    files.DeleteFile(workspace + "/NewData/point" + ext);
  }
  for (const char* folder : {"/測量士/Temp/staged", "/測量士/Temp/replaced", "/測量士/Temp"})
    files.DeleteFolder(workspace + folder);
  ::DeleteFileW(platform::NativePath(workspace + "/測量士/.folder-lock")->c_str()); // hidden
  files.DeleteFolder(workspace + "/測量士");
  files.DeleteFolder(workspace + "/NewData");
  while (workspace.size() > top.path().size()) {
    files.DeleteFolder(workspace);
    workspace.resize(workspace.rfind('/'));
  }
}

} // namespace
