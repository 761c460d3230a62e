// A registration whose process ends right after any one of its file steps, with no clean-up at
// all, leaves each file of the user's layer absent or whole and all of one state: the layer
// before the run or the one the run was making. The next run for the user restores the layer
// before the run (or keeps the new one if it had been marked in place) and registers again.
// Every step of a whole run is tried, on a large template, so that the short window in which
// the new layer is put in place is hit as surely as any other.
//
// The sweep can be shared out between processes that run side by side: with CRASH_STEPS_SHARE
// set to "I/N" a run takes every N-th step from step I + 1 and writes what it saw to the folder
// CRASH_STEPS_TALLY; CrashSafety.TheSharesTogetherHitTheSwapWindow then checks, over the tallies
// of all N shares, what a whole sweep checks at its end. Without them a run sweeps every step.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// A workspace whose template holds kTemplatePoints points and whose user has registered kOld,
// then had GIS software index the layer: the index files must never be seen beside the new
// layer, and must come back with the old one.
struct Workspace {
  testing_support::TempFolder dir;
  Workspace(const std::string& templateFolder) {
    testing_support::CopyFolder(templateFolder, dir.path() + "/NewData");
    EXPECT_EQ(basMain::Main(platform::NativeFileSystem(), dir.path(), kOld), basMain::kRegistered);
    for (const char* ext : {".qix", ".sbn", ".sbx"}) {
      const std::string text = std::string("index of the old layer ") + ext;
      testing_support::WriteBytes(user() + "point" + ext,
                                  std::vector<std::uint8_t>(text.begin(), text.end()));
    }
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

// The part of the sweep this process takes: the steps k with (k - 1) % count == index, so that
// every share meets steps from the start, the middle and the end of a run alike.
struct Share {
  int index = 0;
  int count = 1;
  bool Whole() const { return count == 1; }
  bool Takes(std::int64_t step) const { return (step - 1) % count == index; }
};

// From CRASH_STEPS_SHARE ("I/N"); the whole sweep when unset. False when it is set but malformed.
bool ShareFromEnvironment(Share& share) {
  const char* text = std::getenv("CRASH_STEPS_SHARE");
  if (text == nullptr || *text == '\0')
    return true;
  int index = -1, count = 0;
  char extra = 0;
  if (std::sscanf(text, "%d/%d%c", &index, &count, &extra) != 2 || count < 1 || index < 0 ||
      index >= count)
    return false;
  share = {index, count};
  return true;
}

// What a share of the sweep saw, as its tally file holds it.
struct Seen {
  int died = 0, old = 0, made = 0, mixedNames = 0;
};

std::string TallyPath(const std::string& folder, int index, int count) {
  return folder + "/" + std::to_string(index) + "-of-" + std::to_string(count);
}

// The window between the old layer leaving and the new one arriving was hit.
void ExpectSwapWindowHit(const Seen& seen) {
  EXPECT_GT(seen.mixedNames, 0);
  EXPECT_GT(seen.made, 0);
}

// Which of the two states a file's bytes are: 1 old, 2 new, 3 both (the same bytes), 0 neither.
int StatesOf(const LayerSnapshot& now, const LayerSnapshot& old, const LayerSnapshot& made,
             const std::string& name) {
  const auto& bytes = now.at(name);
  return (bytes == old.at(name) ? 1 : 0) | (bytes == made.at(name) ? 2 : 0);
}

// How many of the layer's files are there.
int Present(const LayerSnapshot& snapshot) {
  int present = 0;
  for (const auto& entry : snapshot)
    present += entry.second ? 1 : 0;
  return present;
}

TEST(CrashSafety, DyingAfterAnyFileStepLeavesOneWholeStateAndTheNextRunRecovers) {
  Share share;
  ASSERT_TRUE(ShareFromEnvironment(share)) << "CRASH_STEPS_SHARE is not I/N";
  const char* tally = std::getenv("CRASH_STEPS_TALLY");
  ASSERT_TRUE(share.Whole() || (tally != nullptr && *tally != '\0'))
      << "a share of the sweep needs CRASH_STEPS_TALLY";
  if (!share.Whole())
    std::filesystem::remove(TallyPath(tally, share.index, share.count));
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
  ASSERT_TRUE(oldState.at("point.qix"));
  EXPECT_FALSE(newState.at("point.qix")) << "the old layer's index beside the new layer";

  int died = 0, seenOld = 0, seenNew = 0, seenMixedNames = 0;
  for (std::int64_t k = 1; k <= steps; ++k) {
    if (!share.Takes(k))
      continue;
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
    for (const auto& [name, bytes] : now) {
      if (bytes)
        common &= StatesOf(now, oldState, newState, name);
    }
    EXPECT_NE(common, 0) << "files of two states side by side\n" << state.Describe();
    if (Present(now) != Present(oldState) && Present(now) != Present(newState))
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
  std::printf("[ crash    ] %lld steps, share %d/%d: %d deaths; left old %d, new %d, part of "
              "the files %d\n",
              static_cast<long long>(steps), share.index, share.count, died, seenOld, seenNew,
              seenMixedNames);
  const Seen seen{died, seenOld, seenNew, seenMixedNames};
  if (share.Whole()) {
    ExpectSwapWindowHit(seen);
    return;
  }
  // Written last: a share that stopped early leaves no tally, and the check over all fails.
  std::filesystem::create_directories(tally);
  std::ofstream out(TallyPath(tally, share.index, share.count), std::ios::trunc);
  out << seen.died << ' ' << seen.old << ' ' << seen.made << ' ' << seen.mixedNames << '\n';
  ASSERT_TRUE(out.flush()) << "cannot write the tally in " << tally;
}

// The shares of a sweep together: every one of them ran to its end, and the window was hit in
// one of them. Each tally is taken away once read, so that none is counted for a later sweep.
TEST(CrashSafety, TheSharesTogetherHitTheSwapWindow) {
  const char* tally = std::getenv("CRASH_STEPS_TALLY");
  const char* shares = std::getenv("CRASH_STEPS_SHARES");
  if (tally == nullptr || shares == nullptr)
    GTEST_SKIP() << "only after a sweep shared out (CRASH_STEPS_TALLY, CRASH_STEPS_SHARES)";
  const int count = std::atoi(shares);
  ASSERT_GE(count, 1) << "CRASH_STEPS_SHARES: " << shares;
  Seen all;
  for (int index = 0; index < count; ++index) {
    const std::string path = TallyPath(tally, index, count);
    std::ifstream in(path);
    Seen one;
    ASSERT_TRUE(in >> one.died >> one.old >> one.made >> one.mixedNames)
        << "no tally from share " << index << "/" << count << " (" << path << ")";
    in.close();
    std::filesystem::remove(path);
    all.died += one.died;
    all.old += one.old;
    all.made += one.made;
    all.mixedNames += one.mixedNames;
  }
  std::printf("[ crash    ] %d shares: %d deaths; left old %d, new %d, part of the files %d\n",
              count, all.died, all.old, all.made, all.mixedNames);
  EXPECT_GT(all.died, 0);
  ExpectSwapWindowHit(all);
}

} // namespace
