// make-template replaces a folder's template all at once: whichever of its file steps fails,
// and after whichever step its process dies, the folder holds the old template or the new one,
// whole, and the next run leaves just the new template's five files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "driver/LayerSwap.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/LayerSnapshot.h"
#include "support/TempFolder.h"
#include "tools/make-template/TemplateFiles.h"

namespace {

using testsupport::FaultMode;
using testsupport::LayerSnapshot;

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// What the folder holds before the run: the files of an earlier template, by name.
struct Before {
  const char* what;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
};

std::vector<Before> StartingFolders() {
  std::vector<Before> cases;
  cases.push_back({"an empty folder", {}});
  Before other{"an older template", {}};
  for (const auto& [name, bytes] : maketemplate::TemplateFiles())
    other.files.emplace_back(name, Bytes("older " + name));
  cases.push_back(other);
  // Its .prj and .cpg already hold the new bytes: they stay where they are.
  Before alike{"an older template with the same .prj and .cpg", {}};
  for (const auto& [name, bytes] : maketemplate::TemplateFiles()) {
    const bool same = name.ends_with(".prj") || name.ends_with(".cpg");
    alike.files.emplace_back(name, same ? bytes : Bytes("older " + name));
  }
  cases.push_back(alike);
  // A layer whose table had memo fields and that GIS software indexed: the memo file and the
  // indexes describe that layer's records, so they go with it (or come back with it).
  Before indexed = other;
  indexed.what = "an older layer with a memo file and index files";
  for (const char* name : {"point.dbt", "point.qix", "point.sbn", "point.sbx"})
    indexed.files.emplace_back(name, Bytes(std::string("older ") + name));
  cases.push_back(indexed);
  return cases;
}

LayerSnapshot Prepare(const std::string& folder, const Before& before) {
  for (const auto& [name, bytes] : before.files)
    testing_support::WriteBytes(folder + "/" + name, bytes);
  return testsupport::SnapshotLayer(folder);
}

LayerSnapshot NewTemplate() {
  LayerSnapshot made = testsupport::SnapshotLayer("/nonexistent-folder");
  for (const auto& [name, bytes] : maketemplate::TemplateFiles())
    made[name] = bytes;
  return made;
}

// The names in `folder`, but for the file that holds a folder's lock (it stays, as in every
// user's folder).
std::vector<std::string> Names(const std::string& folder) {
  auto names =
      platform::NativeFileSystem().ListFolder(folder).value_or(std::vector<std::string>{"?"});
  std::erase(names, std::string(platform::FolderLock::kLockFileName));
  std::sort(names.begin(), names.end());
  return names;
}

// The sweeps' runs reach the disk but do not wait for it: a flush changes nothing that a
// process going on, or one dying, can see (a power cut can; these sweeps cut none), and waiting
// on the device for each of their hundreds of runs took most of their time. The flush calls are
// still made, counted and failed like every other step.
void ModelFlushes(testsupport::FaultInjectingFileSystem& fs) {
  fs.ModelFlushes(true);
}

// A run with nothing failing writes the new template and leaves nothing else in the folder.
void ExpectCleanRunFinishes(const std::string& folder,
                            platform::FileSystem& fs = platform::NativeFileSystem()) {
  std::string why;
  ASSERT_TRUE(maketemplate::WriteTemplate(fs, folder, why)) << why;
  EXPECT_TRUE(testsupport::SnapshotLayer(folder) == NewTemplate())
      << testsupport::DescribeDifference(NewTemplate(), testsupport::SnapshotLayer(folder));
  const std::vector<std::string> five = {"point.cpg", "point.dbf", "point.prj", "point.shp",
                                         "point.shx"};
  EXPECT_EQ(Names(folder), five);
}

std::int64_t StepsOfACleanRun(const Before& before) {
  testing_support::TempFolder dir;
  Prepare(dir.path(), before);
  testsupport::FaultInjectingFileSystem counting;
  ModelFlushes(counting);
  std::string why;
  EXPECT_TRUE(maketemplate::WriteTemplate(counting, dir.path(), why)) << why;
  return counting.Calls();
}

TEST(MakeTemplate, WritesTheTemplateAndNothingElse) {
  for (const Before& before : StartingFolders()) {
    SCOPED_TRACE(before.what);
    testing_support::TempFolder dir;
    Prepare(dir.path(), before);
    ExpectCleanRunFinishes(dir.path());
    // Again over its own output, and with a trailing separator.
    ExpectCleanRunFinishes(dir.path() + "/");
  }
}

TEST(MakeTemplate, AWorkFolderHoldingSomethingElseStays) {
  testing_support::TempFolder dir;
  ASSERT_TRUE(platform::NativeFileSystem().CreateFolder(dir.path() + "/Temp"));
  testing_support::WriteBytes(dir.path() + "/Temp/notes.txt", Bytes("mine"));
  std::string why;
  ASSERT_TRUE(maketemplate::WriteTemplate(platform::NativeFileSystem(), dir.path(), why)) << why;
  EXPECT_EQ(testing_support::ReadBytes(dir.path() + "/Temp/notes.txt"), Bytes("mine"));
  EXPECT_EQ(Names(dir.path() + "/Temp"), std::vector<std::string>{"notes.txt"});
}

// A read-only file of the template is refused as a registration refuses a read-only layer
// file: nothing is written, and no change marker or Temp/ is left behind.
TEST(MakeTemplate, AReadOnlyFileInTheWayIsRefusedAndNothingChanges) {
  for (const auto& [name, bytes] : maketemplate::TemplateFiles()) {
    SCOPED_TRACE(name);
    testing_support::TempFolder dir;
    const std::string path = dir.path() + "/" + name;
    testing_support::WriteBytes(path, Bytes("old"));
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    std::string why;
    EXPECT_FALSE(maketemplate::WriteTemplate(platform::NativeFileSystem(), dir.path(), why));
    EXPECT_NE(why.find(path), std::string::npos) << why;
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});
    EXPECT_EQ(testing_support::ReadBytes(path), Bytes("old"));
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
}

TEST(MakeTemplate, AMissingFolderIsNotMade) {
  testing_support::TempFolder dir;
  std::string why;
  EXPECT_FALSE(
      maketemplate::WriteTemplate(platform::NativeFileSystem(), dir.path() + "/missing", why));
  EXPECT_NE(why.find("missing"), std::string::npos) << why;
  EXPECT_FALSE(testing_support::Exists(dir.path() + "/missing"));
}

TEST(MakeTemplate, AnyFailedStepLeavesTheOldTemplateOrTheNewOne) {
  for (const Before& before : StartingFolders()) {
    const std::int64_t steps = StepsOfACleanRun(before);
    int keptOld = 0;
    for (const FaultMode mode : {FaultMode::FailBefore, FaultMode::FailAfter}) {
      for (std::int64_t k = 1; k <= steps; ++k) {
        SCOPED_TRACE(std::string(before.what) + ", step " + std::to_string(k) + " of " +
                     std::to_string(steps) +
                     (mode == FaultMode::FailBefore ? " failed" : " done, then failed"));
        testing_support::TempFolder dir;
        const LayerSnapshot old = Prepare(dir.path(), before);
        bool written = false;
        std::string why;
        {
          testsupport::FaultInjectingFileSystem failing;
          ModelFlushes(failing);
          failing.FailAt(k, mode);
          written = maketemplate::WriteTemplate(failing, dir.path(), why);
        }
        const LayerSnapshot now = testsupport::SnapshotLayer(dir.path());
        if (written) {
          EXPECT_TRUE(now == NewTemplate()) << testsupport::DescribeDifference(NewTemplate(), now);
        } else {
          EXPECT_FALSE(why.empty());
          EXPECT_TRUE(now == old || now == NewTemplate())
              << "neither state; against the old one:\n"
              << testsupport::DescribeDifference(old, now);
          keptOld += now == old && old != NewTemplate();
        }
        testsupport::FaultInjectingFileSystem clean;
        ModelFlushes(clean);
        ExpectCleanRunFinishes(dir.path(), clean);
      }
    }
    if (!before.files.empty()) {
      EXPECT_GT(keptOld, 0) << before.what;
    }
  }
}

#if !defined(_WIN32)
constexpr int kDiedStatus = 77;

// Runs make-template's work in a child process that ends right after its file step `step`.
int RunDyingAfter(const std::string& folder, std::int64_t step) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    testsupport::FaultInjectingFileSystem dying;
    ModelFlushes(dying);
    dying.FailIf([step](const testsupport::FileOperation& op) {
      if (op.number == step + 1)
        ::_exit(kDiedStatus);
      return false;
    });
    std::string why;
    ::_exit(maketemplate::WriteTemplate(dying, folder, why) ? 0 : 1);
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(MakeTemplate, DyingAfterAnyStepLeavesOneStateTheNextRunSettles) {
  const Before before = StartingFolders()[1];
  const std::int64_t steps = StepsOfACleanRun(before);
  int sawPart = 0;
  for (std::int64_t k = 1; k <= steps; ++k) {
    SCOPED_TRACE("died after step " + std::to_string(k) + " of " + std::to_string(steps));
    testing_support::TempFolder dir;
    const LayerSnapshot old = Prepare(dir.path(), before);
    const int status = RunDyingAfter(dir.path(), k);
    if (status != kDiedStatus) {
      EXPECT_EQ(status, 0);
      continue;
    }
    // Whatever files are there are all of one state, each whole.
    const LayerSnapshot now = testsupport::SnapshotLayer(dir.path());
    bool allOld = true, allNew = true;
    int present = 0;
    for (const auto& [name, bytes] : now) {
      if (!bytes)
        continue;
      ++present;
      allOld = allOld && bytes == old.at(name);
      allNew = allNew && bytes == NewTemplate().at(name);
    }
    EXPECT_TRUE(allOld || allNew) << testsupport::DescribeDifference(old, now);
    sawPart += present < 5;
    // The way back that the next run takes first settles it on one whole state.
    ASSERT_TRUE(registration::LayerSwap(platform::NativeFileSystem(), dir.path() + "/").Recover());
    const LayerSnapshot settled = testsupport::SnapshotLayer(dir.path());
    EXPECT_TRUE(settled == old || settled == NewTemplate())
        << testsupport::DescribeDifference(old, settled);
    testsupport::FaultInjectingFileSystem clean;
    ModelFlushes(clean);
    ExpectCleanRunFinishes(dir.path(), clean);
  }
  // The window in which the old files are out and the new ones not yet in was hit.
  EXPECT_GT(sawPart, 0);
}
#endif

} // namespace
