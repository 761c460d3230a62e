// Where the workspace is when no variable names one: the program's folder where it holds the
// template and may be written, else a folder of the user's own data made with a copy of the
// installed template. The layouts are made in a temporary folder; the user's data folder is
// pointed there with XDG_DATA_HOME.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "driver/Workspace.h"
#include "driver/WorkspaceLocation.h"
#include "platform/FileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using registration::WorkspaceForProgram;
using testing_support::Exists;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;

const char* const kTemplateFiles[] = {"point.shp", "point.shx", "point.dbf", "point.prj",
                                      "point.cpg"};

// Sets an environment variable for the life of the object (std::nullopt: removes it).
class ScopedVariable {
public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name))
      saved_ = old;
    Set(value);
  }
  ~ScopedVariable() { Set(saved_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
  void Set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> saved_;
};

// A template folder whose files each hold their own name, so a copy can be told from another.
void MakeTemplate(const std::string& folder) {
  fs::create_directories(folder);
  for (const char* name : kTemplateFiles) {
    const std::string text = std::string("template ") + name;
    WriteBytes(folder + "/" + name, {text.begin(), text.end()});
  }
}

// An installed tree in `root`: bin/ for the programs, the template as data in share/.
struct InstalledTree {
  TempFolder root;
  std::string bin = root.path() + "/prefix/bin";
  std::string installedTemplate = root.path() + "/prefix/share/register-point/NewData";
  std::string data = root.path() + "/data";
  std::string userWorkspace = data + "/register-point";
  ScopedVariable xdg{"XDG_DATA_HOME", data};

  InstalledTree() {
    fs::create_directories(bin);
    MakeTemplate(installedTemplate);
  }
};

TEST(WorkspaceLocation, TheInstalledTemplateIsFoundFromTheProgramFolder) {
  EXPECT_EQ(registration::InstalledTemplateFolder("/usr/bin"), "/usr/share/register-point/NewData");
  EXPECT_EQ(registration::InstalledTemplateFolder("/opt/x/bin"),
            "/opt/x/share/register-point/NewData");
  EXPECT_EQ(registration::InstalledTemplateFolder("/"), "");
}

TEST(WorkspaceLocation, AWritableProgramFolderWithItsTemplateIsTheWorkspace) {
  InstalledTree tree;
  MakeTemplate(tree.bin + "/NewData");
  std::string why;
  EXPECT_EQ(WorkspaceForProgram(platform::NativeFileSystem(), tree.bin, why), tree.bin) << why;
  EXPECT_FALSE(Exists(tree.data)) << "the user's data folder was touched";
}

TEST(WorkspaceLocation, WithNoTemplateAnywhereTheProgramFolderStays) {
  TempFolder root;
  ScopedVariable xdg("XDG_DATA_HOME", root.path() + "/data");
  fs::create_directories(root.path() + "/bin");
  std::string why;
  EXPECT_EQ(WorkspaceForProgram(platform::NativeFileSystem(), root.path() + "/bin", why),
            root.path() + "/bin")
      << why;
  EXPECT_FALSE(Exists(root.path() + "/data"));
}

TEST(WorkspaceLocation, AnInstalledProgramWorksInTheUsersDataFolder) {
  InstalledTree tree;
  std::string why;
  ASSERT_EQ(WorkspaceForProgram(platform::NativeFileSystem(), tree.bin, why), tree.userWorkspace)
      << why;
  for (const char* name : kTemplateFiles) {
    EXPECT_EQ(ReadBytes(tree.userWorkspace + "/NewData/" + name),
              ReadBytes(tree.installedTemplate + "/" + name))
        << name;
  }
  struct stat st {};
  ASSERT_EQ(::lstat(tree.userWorkspace.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "the workspace is open to others";
  // Only NewData/: the copy was made aside and renamed into place.
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.userWorkspace), {}), 1);

  // Later runs keep the copy they find: the user's own template is theirs to change.
  WriteBytes(tree.userWorkspace + "/NewData/point.prj", {'m', 'i', 'n', 'e'});
  ASSERT_EQ(WorkspaceForProgram(platform::NativeFileSystem(), tree.bin, why), tree.userWorkspace)
      << why;
  EXPECT_EQ(ReadBytes(tree.userWorkspace + "/NewData/point.prj"),
            (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
}

TEST(WorkspaceLocation, TheDataFolderComesFromXdgDataHomeElseHome) {
  InstalledTree tree;
  std::string why;
  {
    // A relative XDG_DATA_HOME does not count: HOME/.local/share is used.
    ScopedVariable xdg("XDG_DATA_HOME", std::string("relative/data"));
    ScopedVariable home("HOME", tree.root.path() + "/home");
    EXPECT_EQ(WorkspaceForProgram(platform::NativeFileSystem(), tree.bin, why),
              tree.root.path() + "/home/.local/share/register-point")
        << why;
  }
  {
    ScopedVariable xdg("XDG_DATA_HOME", std::nullopt);
    ScopedVariable home("HOME", std::nullopt);
    EXPECT_EQ(WorkspaceForProgram(platform::NativeFileSystem(), tree.bin, why), "");
    EXPECT_NE(why.find("REGISTER_POINT_WORKSPACE"), std::string::npos) << why;
  }
}

// What may not be trusted as the user's workspace is refused, and nothing in it is followed.
TEST(WorkspaceLocation, AWorkspaceOthersCouldChangeIsRefused) {
  struct Case {
    const char* what;
    void (*arrange)(const InstalledTree&, const std::string& elsewhere);
  };
  const Case cases[] = {
      {"a workspace others may write to",
       [](const InstalledTree& t, const std::string&) {
         fs::create_directories(t.userWorkspace);
         ::chmod(t.userWorkspace.c_str(), 0777);
       }},
      {"a workspace that is a link",
       [](const InstalledTree& t, const std::string& elsewhere) {
         fs::create_directories(t.data);
         fs::create_directory_symlink(elsewhere, t.userWorkspace);
       }},
      {"a NewData that is a link",
       [](const InstalledTree& t, const std::string& elsewhere) {
         fs::create_directories(t.userWorkspace);
         ::chmod(t.userWorkspace.c_str(), 0700);
         fs::create_directory_symlink(elsewhere, t.userWorkspace + "/NewData");
       }},
      {"a NewData that is a file",
       [](const InstalledTree& t, const std::string&) {
         fs::create_directories(t.userWorkspace);
         ::chmod(t.userWorkspace.c_str(), 0700);
         WriteBytes(t.userWorkspace + "/NewData", {'x'});
       }},
  };
  for (const Case& c : cases) {
    InstalledTree tree;
    const std::string elsewhere = tree.root.path() + "/elsewhere";
    fs::create_directories(elsewhere);
    c.arrange(tree, elsewhere);
    std::string why;
    EXPECT_EQ(WorkspaceForProgram(platform::NativeFileSystem(), tree.bin, why), "") << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), {}), 0)
        << c.what << ": something was written through the link";
  }
}

TEST(WorkspaceLocation, ATemplateThatCannotBeCopiedLeavesNoHalfMadeWorkspace) {
  InstalledTree tree;
  fs::remove(tree.installedTemplate + "/point.dbf");
  std::string why;
  EXPECT_EQ(WorkspaceForProgram(platform::NativeFileSystem(), tree.bin, why), "");
  EXPECT_NE(why.find(tree.installedTemplate), std::string::npos) << why;
  // Neither a NewData/ a later run would take as whole, nor the copy begun aside.
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.userWorkspace), {}), 0);

  // Once the template is whole again, the next run makes the copy.
  MakeTemplate(tree.installedTemplate);
  EXPECT_EQ(WorkspaceForProgram(platform::NativeFileSystem(), tree.bin, why), tree.userWorkspace)
      << why;
  EXPECT_TRUE(Exists(tree.userWorkspace + "/NewData/point.dbf"));
}

// A run that dies while making the copy (every step it takes failing in turn, and nothing it
// began cleaned up, as after a power cut) leaves no NewData/ that a later run would take as
// whole: the later run makes a whole copy.
TEST(WorkspaceLocation, ARunStoppedAtAnyStepLeavesNoHalfMadeTemplate) {
  for (std::int64_t k = 1;; ++k) {
    InstalledTree tree;
    std::string why;
    testsupport::FaultInjectingFileSystem faults;
    faults.FailAt(k);
    faults.FailIf([](const testsupport::FileOperation& op) {
      return op.name == "DeleteFile" || op.name == "DeleteFolder";
    });
    { WorkspaceForProgram(faults, tree.bin, why); }
    const bool injected = faults.Calls() >= k;
    ASSERT_EQ(WorkspaceForProgram(platform::NativeFileSystem(), tree.bin, why), tree.userWorkspace)
        << "step " << k << why;
    for (const char* name : kTemplateFiles) {
      EXPECT_EQ(ReadBytes(tree.userWorkspace + "/NewData/" + name),
                ReadBytes(tree.installedTemplate + "/" + name))
          << "step " << k << ": " << name;
    }
    if (!injected)
      break;
  }
}

// The whole of Locate: the variable still comes first.
TEST(WorkspaceLocation, TheWorkspaceVariableComesBeforeEverything) {
  InstalledTree tree;
  TempFolder chosen;
  ScopedVariable variable(registration::kWorkspaceVariable, chosen.path());
  std::string why;
  EXPECT_EQ(registration::Workspace::Locate(platform::NativeFileSystem(), tree.bin, why),
            chosen.path())
      << why;
  EXPECT_FALSE(Exists(tree.data));
}

} // namespace
