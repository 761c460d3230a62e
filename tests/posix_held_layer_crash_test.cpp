// A registration that rewrites a held layer in place (see held_layer_test.cpp), whose process
// ends right after any one of its file steps with no clean-up at all: the next run, the layer
// still held, finds the old layer or the new one, each file whole, and registers again.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/InPlaceChange.h"
#include "driver/Workspace.h"
#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/LayerCheck.h"
#include "support/LayerSnapshot.h"
#include "support/TempFolder.h"

namespace {

using testsupport::FaultInjectingFileSystem;
using testsupport::LayerSnapshot;

constexpr int kDiedStatus = 77;
const std::vector<std::string> kOld = {"crash", "OLD", "-54000", "31000"};
const std::vector<std::string> kNew = {"crash", "NEW", "-54395.672", "30965.011"};
const std::vector<std::string> kNext = {"crash", "NEXT", "-53000", "32000"};

struct Workspace {
  testing_support::TempFolder dir;
  Workspace() {
    testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", dir.path() + "/NewData");
    platform::ScopedMessageSink quiet([](const platform::Message&) {});
    EXPECT_EQ(basMain::Main(platform::NativeFileSystem(), dir.path(), kOld), basMain::kRegistered);
  }
  std::string user() const { return dir.path() + "/" + kOld[0] + "/"; }
  // Another program holds every layer file open, letting others read and write it.
  void Hold(FaultInjectingFileSystem& fs) const {
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
      fs.HoldOpen(user() + "point" + ext, testsupport::Holder::ShareReadWrite);
    fs.ModelFlushes(true);
  }
};

// Runs `words` in a child that ends with kDiedStatus right after its file step `step` (0:
// never), the layer held. Returns the child's exit status.
int RunDyingAfter(const Workspace& w, const std::vector<std::string>& words, std::int64_t step) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    FaultInjectingFileSystem dying;
    w.Hold(dying);
    dying.FailIf([step](const testsupport::FileOperation& op) {
      if (step > 0 && op.number == step + 1)
        ::_exit(kDiedStatus);
      return false;
    });
    platform::ScopedMessageSink quiet([](const platform::Message&) {});
    (void)std::freopen("/dev/null", "w", stderr);
    ::_exit(basMain::Main(dying, w.dir.path(), words));
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(HeldLayerCrash, DyingAfterAnyStepOfTheRewriteIsSettledByTheNextRun) {
  LayerSnapshot oldState, newState;
  std::int64_t steps = 0;
  {
    Workspace w;
    oldState = testsupport::SnapshotLayer(w.user());
    FaultInjectingFileSystem counting;
    w.Hold(counting);
    ASSERT_EQ(basMain::Main(counting, w.dir.path(), kNew), basMain::kRegistered);
    steps = counting.Calls();
    newState = testsupport::SnapshotLayer(w.user());
  }
  ASSERT_NE(oldState, newState);

  int died = 0, midway = 0, rolledBack = 0;
  for (std::int64_t k = 1; k <= steps; ++k) {
    SCOPED_TRACE("died after step " + std::to_string(k) + " of " + std::to_string(steps));
    Workspace w;
    const int status = RunDyingAfter(w, kNew, k);
    if (status != kDiedStatus) {
      EXPECT_EQ(status, basMain::kRegistered);
      continue;
    }
    ++died;
    const bool marked =
        testing_support::Exists(w.user() + registration::InPlaceChange::MarkerName());
    const LayerSnapshot now = testsupport::SnapshotLayer(w.user());
    if (marked && now != oldState && now != newState)
      ++midway; // files rewritten in part: only the journal can bring the old layer back
    if (!marked) {
      // No change under way: the layer is one whole state already.
      EXPECT_TRUE(now == oldState || now == newState)
          << testsupport::DescribeDifference(oldState, now);
    }

    // The next run, the layer still held, settles the folder: back to the old layer while the
    // marker is there, as it is otherwise.
    {
      FaultInjectingFileSystem next;
      w.Hold(next);
      registration::Workspace settle(next, w.dir.path());
      std::string why;
      ASSERT_TRUE(settle.OpenUser(kOld[0], why)) << why;
    }
    const LayerSnapshot settled = testsupport::SnapshotLayer(w.user());
    const LayerSnapshot& expected = marked ? oldState : now;
    EXPECT_TRUE(settled == expected) << testsupport::DescribeDifference(expected, settled);
    if (marked)
      ++rolledBack;

    FaultInjectingFileSystem again;
    w.Hold(again);
    platform::ScopedMessageSink quiet([](const platform::Message&) {});
    ASSERT_EQ(basMain::Main(again, w.dir.path(), kNext), basMain::kRegistered);
    const auto after = testsupport::InspectLayer(w.user() + "point");
    EXPECT_TRUE(after.WholeAndAgreeing()) << after.Describe();
  }
  std::printf("[ crash    ] %lld steps, %d deaths; midway %d, rolled back %d\n",
              static_cast<long long>(steps), died, midway, rolledBack);
  // The window in which the layer's files are rewritten one by one was hit.
  EXPECT_GT(midway, 0);
}

} // namespace
