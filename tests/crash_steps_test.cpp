// A registration whose process ends right after any one of its file steps, with no clean-up at
// all, leaves each file of the user's layer absent or whole and all of one state: the layer
// before the run or the one the run was making. The next run for the user restores the layer
// before the run (or keeps the new one if it had been marked in place) and registers again.
// Every step of a whole run is tried, on a large template, so that the short window in which
// the new layer is put in place is hit as surely as any other.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/LayerSwap.h"
#include "driver/Workspace.h"
#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "platform/Today.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/LayerCheck.h"
#include "support/LayerSnapshot.h"
#include "support/PointTemplate.h"
#include "support/TempFolder.h"

namespace {

using testsupport::LayerSnapshot;

#if defined(__SANITIZE_ADDRESS__)
constexpr std::int32_t kTemplatePoints = 20000;
#else
constexpr std::int32_t kTemplatePoints = 100000;
#endif
constexpr int kDiedStatus = 77;

const std::vector<std::string> kOld = {"crash", "OLD", "-54000", "31000"};
const std::vector<std::string> kNew = {"crash", "NEW", "-54395.672", "30965.011"};
const std::vector<std::string> kNext = {"crash", "NEXT", "-53000", "32000"};

// A workspace whose template holds kTemplatePoints points and whose user has registered kOld.
struct Workspace {
  testing_support::TempFolder dir;
  Workspace(const std::string& templateFolder) {
    testing_support::CopyFolder(templateFolder, dir.path() + "/NewData");
    EXPECT_EQ(basMain::Main(platform::NativeFileSystem(), dir.path(), kOld), basMain::kRegistered);
  }
  std::string user() const { return dir.path() + "/" + kOld[0] + "/"; }
};

// Runs `words` in a child process that ends with kDiedStatus right after its file step number
// `step` (0: never). Returns the child's exit status.
int RunDyingAfter(const std::string& folder, const std::vector<std::string>& words,
                  std::int64_t step) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    testsupport::FaultInjectingFileSystem dying;
    // Asked before the step after `step` runs: the process ends with nothing more done.
    dying.FailIf([step](const testsupport::FileOperation& op) {
      if (step > 0 && op.number == step + 1)
        ::_exit(kDiedStatus);
      return false;
    });
    platform::ScopedMessageSink quiet([](const platform::Message&) {});
    ::_exit(basMain::Main(dying, folder, words));
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Which of the two states a file's bytes are: 1 old, 2 new, 3 both (the same bytes), 0 neither.
int StatesOf(const LayerSnapshot& now, const LayerSnapshot& old, const LayerSnapshot& made,
             const std::string& name) {
  const auto& bytes = now.at(name);
  return (bytes == old.at(name) ? 1 : 0) | (bytes == made.at(name) ? 2 : 0);
}

TEST(CrashSafety, DyingAfterAnyFileStepLeavesOneWholeStateAndTheNextRunRecovers) {
  platform::SetTodayOverride(platform::CivilDate{2026, 12, 13});
  testing_support::TempFolder templateFolder;
  testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", templateFolder.path());
  testsupport::WritePointTemplate(templateFolder.path() + "/point", kTemplatePoints,
                                  std::string(BIN_DIR) + "/NewData/point.dbf");

  // The two states, from an undisturbed run, and the number of its steps.
  LayerSnapshot oldState, newState;
  std::int64_t steps = 0;
  {
    Workspace w(templateFolder.path());
    oldState = testsupport::SnapshotLayer(w.user());
    testsupport::FaultInjectingFileSystem counting;
    { ASSERT_EQ(basMain::Main(counting, w.dir.path(), kNew), basMain::kRegistered); }
    steps = counting.Calls();
    newState = testsupport::SnapshotLayer(w.user());
  }
  ASSERT_NE(oldState, newState);

  int died = 0, seenOld = 0, seenNew = 0, seenMixedNames = 0;
  for (std::int64_t k = 1; k <= steps; ++k) {
    SCOPED_TRACE("died after step " + std::to_string(k) + " of " + std::to_string(steps));
    Workspace w(templateFolder.path());
    const int status = RunDyingAfter(w.dir.path(), kNew, k);
    if (status != kDiedStatus) {
      // The last step: the run ended on its own.
      EXPECT_EQ(status, basMain::kRegistered);
      continue;
    }
    ++died;

    // Each layer file absent or whole, and those present all of one state.
    const auto state = testsupport::InspectLayer(w.user() + "point");
    EXPECT_TRUE(state.PresentFilesWhole()) << state.Describe();
    const auto now = testsupport::SnapshotLayer(w.user());
    int common = 3;
    int present = 0;
    for (const auto& [name, bytes] : now) {
      if (!bytes)
        continue;
      ++present;
      common &= StatesOf(now, oldState, newState, name);
    }
    EXPECT_NE(common, 0) << "files of two states side by side\n" << state.Describe();
    if (present < 5)
      ++seenMixedNames; // some files moved aside, the rest not yet
    if (common == 1)
      ++seenOld;
    if (common == 2)
      ++seenNew;

    // The next run first settles the folder: the old layer back, or the new one if it was
    // marked in place, or already in place with the change complete and tidied.
    const auto markers = registration::LayerSwap::MarkerNames();
    const bool changing = testing_support::Exists(w.user() + markers[0]) ||
                          testing_support::Exists(w.user() + markers[1]);
    const bool markedInPlace =
        testing_support::Exists(w.user() + markers[2]) || (!changing && now == newState);
    {
      registration::Workspace next(platform::NativeFileSystem(), w.dir.path());
      std::string why;
      ASSERT_TRUE(next.OpenUser(kOld[0], why)) << why;
    }
    const auto settled = testsupport::SnapshotLayer(w.user());
    const auto& expected = markedInPlace ? newState : oldState;
    EXPECT_TRUE(settled == expected) << (markedInPlace ? "new" : "old") << " state expected\n"
                                     << testsupport::DescribeDifference(expected, settled);

    // And registers again.
    platform::ScopedMessageSink quiet([](const platform::Message&) {});
    ASSERT_EQ(basMain::Main(platform::NativeFileSystem(), w.dir.path(), kNext),
              basMain::kRegistered);
    const auto after = testsupport::InspectLayer(w.user() + "point");
    EXPECT_TRUE(after.WholeAndAgreeing()) << after.Describe();
    EXPECT_EQ(after.shp.features, kTemplatePoints + 1);
    EXPECT_EQ(testsupport::TemplateRecordsKept(w.dir.path() + "/NewData/point", w.user() + "point"),
              "");
  }
  platform::SetTodayOverride(std::nullopt);
  std::printf("[ crash    ] %lld steps, %d deaths; left old %d, new %d, part of the files %d\n",
              static_cast<long long>(steps), died, seenOld, seenNew, seenMixedNames);
  // The window between the old layer leaving and the new one arriving was hit.
  EXPECT_GT(seenMixedNames, 0);
  EXPECT_GT(seenNew, 0);
}

} // namespace
