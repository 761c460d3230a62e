// Whom a run trusts: a workspace, template folder or user's folder that belongs to another user,
// or that others may write in, is refused with nothing written and a message naming it; a
// workspace an office shares by group (setgid, group-writable, each member under umask 002)
// keeps working. The files a run makes take its umask, with the owner's write permission.
// Needs root: the test makes users and a group of its own and runs the program as them.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/LayerCheck.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

const char* const kGroup = "rp23survey";
const char* const kAlice = "rp23alice";
const char* const kBob = "rp23bob";

int Shell(const std::string& command) {
  return testsupport::RunProgram("/bin/sh", {"-c", command});
}

uid_t Uid(const char* user) {
  const passwd* p = ::getpwnam(user);
  return p != nullptr ? p->pw_uid : 0;
}

gid_t Gid(const char* group) {
  const struct group* g = ::getgrnam(group);
  return g != nullptr ? g->gr_gid : 0;
}

class Ownership : public testing::Test {
protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0)
      return;
    if (::getgrnam(kGroup) == nullptr)
      Shell(std::string("groupadd ") + kGroup);
    for (const char* user : {kAlice, kBob}) {
      if (::getpwnam(user) == nullptr)
        Shell(std::string("useradd -M -N -g ") + kGroup + " -s /bin/sh " + user);
    }
  }
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root, to make users and run the program as them";
    ASSERT_NE(Uid(kAlice), 0u);
    ASSERT_NE(Uid(kBob), 0u);
    // The workspace: the program's own folder, reachable by everyone.
    ::chmod(dir.path().c_str(), 0755);
    program = testsupport::InstallProgram(BIN_DIR, workspace());
    ::chmod(workspace().c_str(), 0755);
  }

  std::string workspace() const { return dir.path() + "/ws"; }
  std::string user(const std::string& name) const { return workspace() + "/" + name; }

  // Registers a point for `name` as `as` (root when empty) under `umask`; returns the exit
  // status and sets `said` to what the run wrote.
  int Register(const std::string& name, const std::string& as, const std::string& umask,
               std::string& said) {
    const std::string out = dir.path() + "/said";
    fs::remove(out);
    const std::string run = "umask " + umask + "; exec \"$0\" \"$@\"";
    std::vector<std::string> args = {"-c", run, program, name, "P1", "-54395.672", "30965.011"};
    std::string shell = "/bin/sh";
    if (!as.empty()) {
      args.insert(args.begin(), {"-u", as, "--", "/bin/sh"});
      shell = "/usr/sbin/runuser";
    }
    const int status = testsupport::RunProgram(shell, args, out);
    const auto bytes = testing_support::ReadBytes(out);
    said.assign(bytes.begin(), bytes.end());
    return status;
  }

  // Every path under the workspace with its size, to tell that a refused run wrote nothing.
  std::map<std::string, std::uintmax_t> Listing() const {
    std::map<std::string, std::uintmax_t> listing;
    for (const auto& e : fs::recursive_directory_iterator(workspace()))
      listing[e.path().string()] = e.is_regular_file() ? e.file_size() : 0;
    return listing;
  }

  TempFolder dir;
  std::string program;
};

struct Refusal {
  const char* name;
  std::function<std::string(const std::string& workspace)> make; // returns the folder refused
  const char* why;                                               // a word of the message
};

void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.name;
}

const Refusal kRefusals[] = {
    {"WorkspaceOfAnotherUser",
     [](const std::string& ws) {
       ::chown(ws.c_str(), Uid(kAlice), Gid(kGroup));
       return ws;
     },
     "another user"},
    {"WorkspaceEveryoneMayWrite",
     [](const std::string& ws) {
       ::chmod(ws.c_str(), 0777);
       return ws;
     },
     "may write"},
    {"WorkspaceGroupMayWriteWithoutSetgid",
     [](const std::string& ws) {
       ::chmod(ws.c_str(), 0775);
       return ws;
     },
     "may write"},
    {"TemplateFolderOfAnotherUser",
     [](const std::string& ws) {
       ::chown((ws + "/NewData").c_str(), Uid(kAlice), Gid(kGroup));
       return ws + "/NewData";
     },
     "another user"},
    {"UserFolderOfAnotherUser",
     [](const std::string& ws) {
       fs::create_directory(ws + "/u");
       ::chown((ws + "/u").c_str(), Uid(kAlice), Gid(kGroup));
       return ws + "/u";
     },
     "another user"},
    {"UserFolderEveryoneMayWrite",
     [](const std::string& ws) {
       fs::create_directory(ws + "/u");
       ::chmod((ws + "/u").c_str(), 0777);
       return ws + "/u";
     },
     "may write"},
};

class Refused : public Ownership, public testing::WithParamInterface<Refusal> {};

TEST_P(Refused, NothingIsWrittenAndTheMessageNamesTheFolder) {
  const std::string folder = GetParam().make(workspace());
  const auto before = Listing();
  std::string said;
  EXPECT_EQ(Register("u", "", "022", said), 1);
  EXPECT_NE(said.find(folder), std::string::npos) << said;
  EXPECT_NE(said.find(GetParam().why), std::string::npos) << said;
  // Said once, and a folder others may write says how a volume without permissions of its own
  // is mounted for one user.
  EXPECT_EQ(said.find("nothing was registered"), said.rfind("nothing was registered")) << said;
  if (GetParam().why == std::string("may write")) {
    EXPECT_NE(said.find("umask=077"), std::string::npos) << said;
  }
  EXPECT_EQ(Listing(), before);
}

INSTANTIATE_TEST_SUITE_P(Folders, Refused, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                           return std::string(info.param.name);
                         });

// The office's way: a workspace of the group, setgid and group-writable, each member under
// umask 002. Each member registers in a folder of their own; one member's folder is not
// another's to use.
TEST_F(Ownership, AWorkspaceSharedByGroupWorksForEachMemberInTheirOwnFolder) {
  ASSERT_EQ(::chown(workspace().c_str(), 0, Gid(kGroup)), 0);
  ASSERT_EQ(::chmod(workspace().c_str(), 02775), 0);
  std::string said;
  ASSERT_EQ(Register(kAlice, kAlice, "002", said), 0) << said;
  ASSERT_EQ(Register(kBob, kBob, "002", said), 0) << said;
  ASSERT_EQ(Register(kAlice, kAlice, "002", said), 0) << said;
  for (const char* member : {kAlice, kBob}) {
    const auto layer = testsupport::InspectLayer(user(member) + "/point");
    EXPECT_TRUE(layer.WholeAndAgreeing()) << layer.Describe();
    struct stat st {};
    ASSERT_EQ(::stat(user(member).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, Uid(member));
    EXPECT_EQ(st.st_gid, Gid(kGroup));
  }
  EXPECT_EQ(Register(kAlice, kBob, "002", said), 1);
  EXPECT_NE(said.find(user(kAlice)), std::string::npos) << said;
}

// The .prj and .cpg are copies of the template's, but they are the run's files: the umask
// decides their mode, not the template's.
TEST_F(Ownership, FilesTheRunMakesTakeItsUmask) {
  for (const char* ext : {".prj", ".cpg"})
    ASSERT_EQ(::chmod((workspace() + "/NewData/point" + ext).c_str(), 0666), 0);
  std::string said;
  ASSERT_EQ(Register("u", "", "027", said), 0) << said;
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
    struct stat st {};
    ASSERT_EQ(::stat((user("u") + "/point" + ext).c_str(), &st), 0) << ext;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << ext;
  }
}

} // namespace
