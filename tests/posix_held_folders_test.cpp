// Folders held open through the POSIX file seam: once held, what is done in a folder is done in
// that very folder, whatever another process puts at its path; a folder below one held as a
// whole tree is worked in only when it is held itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

platform::FileSystem& Posix() {
  return platform::PosixFileSystem();
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A workspace with a user's folder and its Temp/ held, a file in Temp/, and a folder of
// someone's own elsewhere with a file of the same name.
struct Held {
  testing_support::TempFolder dir;
  std::string user = dir.path() + "/ws/u";
  std::string temp = user + "/Temp";
  std::string decoy = dir.path() + "/private";
  std::unique_ptr<platform::HeldFolder> heldWorkspace, heldUser, heldTemp;

  Held() {
    fs::create_directories(temp);
    fs::create_directories(decoy + "/Temp");
    testing_support::WriteBytes(temp + "/a", Text("mine"));
    testing_support::WriteBytes(decoy + "/Temp/a", Text("theirs"));
    heldWorkspace = Posix().HoldFolder(dir.path() + "/ws");
    heldUser = Posix().HoldFolder(user);
    heldTemp = Posix().HoldFolder(temp, true);
  }

  // Another process moves the user's folder away and puts a link to the decoy in its place.
  void SwapUserForLink() {
    fs::rename(user, user + "-moved");
    fs::create_directory_symlink(decoy, user);
  }
  std::string moved() const { return user + "-moved/Temp"; }
};

TEST(HeldFolders, WorkInTheHeldFolderAfterItsPathIsRedirected) {
  struct Case {
    const char* what;
    std::function<bool(Held&)> run;
    std::vector<std::string> namesAfter; // in the held (moved) Temp/
  };
  const std::vector<Case> cases = {
      {"WriteWholeFile",
       [](Held& h) { return Posix().WriteWholeFile(h.temp + "/b", Text("x")); },
       {"a", "b"}},
      {"CopyFile",
       [](Held& h) { return Posix().CopyFile(h.temp + "/a", h.temp + "/b"); },
       {"a", "b"}},
      {"LinkOrCopy",
       [](Held& h) { return Posix().LinkOrCopy(h.temp + "/a", h.temp + "/b"); },
       {"a", "b"}},
      {"Rename", [](Held& h) { return Posix().Rename(h.temp + "/a", h.temp + "/b"); }, {"b"}},
      {"RenameToNew",
       [](Held& h) { return Posix().RenameToNew(h.temp + "/a", h.temp + "/b"); },
       {"b"}},
      {"DeleteFile", [](Held& h) { return Posix().DeleteFile(h.temp + "/a"); }, {}},
      {"CreateFolder", [](Held& h) { return Posix().CreateFolder(h.temp + "/sub"); }, {"a", "sub"}},
      {"ListFolder",
       [](Held& h) {
         const auto names = Posix().ListFolder(h.temp);
         return names && *names == std::vector<std::string>{"a"};
       },
       {"a"}},
      {"ReadWholeFile",
       [](Held& h) {
         Bytes bytes;
         return Posix().ReadWholeFile(h.temp + "/a", bytes) && bytes == Text("mine");
       },
       {"a"}},
      {"Kind and FlushFolder",
       [](Held& h) {
         return Posix().Kind(h.temp + "/a") == platform::EntryKind::File &&
                Posix().FlushFolder(h.temp) && Posix().FlushFile(h.temp + "/a");
       },
       {"a"}},
  };
  for (const auto& c : cases) {
    Held h;
    ASSERT_TRUE(h.heldTemp) << c.what;
    h.SwapUserForLink();
    EXPECT_TRUE(c.run(h)) << c.what;
    EXPECT_EQ(Names(h.moved()), c.namesAfter) << c.what;
    EXPECT_EQ(Names(h.decoy + "/Temp"), std::vector<std::string>{"a"}) << c.what;
    EXPECT_EQ(testing_support::ReadBytes(h.decoy + "/Temp/a"), Text("theirs")) << c.what;
  }
}

TEST(HeldFolders, AFolderBelowAWholeTreeIsWorkedInOnlyWhenHeld) {
  Held h;
  const std::string sub = h.temp + "/staged";
  fs::create_directory(sub);
  EXPECT_FALSE(Posix().WriteWholeFile(sub + "/b", Text("x")));
  EXPECT_EQ(Posix().Kind(sub + "/b"), platform::EntryKind::Unknown);
  EXPECT_TRUE(Names(sub).empty());
  {
    const auto held = Posix().HoldFolder(sub);
    ASSERT_TRUE(held);
    EXPECT_TRUE(Posix().WriteWholeFile(sub + "/b", Text("x")));
  }
  EXPECT_EQ(Names(sub), std::vector<std::string>{"b"});
  // Let go again: refused again.
  EXPECT_FALSE(Posix().DeleteFile(sub + "/b"));
  // Beside the held folders, paths are used as they are.
  EXPECT_TRUE(Posix().WriteWholeFile(h.user + "/c", Text("x")));
}

TEST(HeldFolders, ALinkIsHeldOnlyAsTheFirstFolder) {
  Held h;
  const std::string link = h.user + "/Link";
  fs::create_directory_symlink(h.decoy, link);
  // In a held folder a link is never followed, not even to hold it.
  EXPECT_EQ(Posix().HoldFolder(link), nullptr);
  EXPECT_EQ(Posix().HoldFolder(h.temp + "/a"), nullptr);
  // A folder no held folder covers (the workspace) is the user's choice, and may be a link.
  const std::string outer = h.dir.path() + "/outer";
  fs::create_directory_symlink(h.decoy, outer);
  const auto held = Posix().HoldFolder(outer);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->Path(), outer);
}

} // namespace
