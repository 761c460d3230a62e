// Every file step of a whole registration, failed in turn: the run either registers the point
// or says it did not and leaves the user's layer files exactly as they were, byte for byte,
// never touches the template, and the next undisturbed run registers again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/Workspace.h"
#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "shapefile/clsDbfFile.h"
#include "shapefile/clsMainFile.h"
#include "support/EditLayerFiles.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/LayerCheck.h"
#include "support/LayerSnapshot.h"
#include "support/PointTemplate.h"
#include "support/QuietStderr.h"
#include "support/TempFolder.h"

namespace {

using testsupport::FaultInjectingFileSystem;
using testsupport::FaultMode;

const std::vector<std::string> kWords = {"sweeper", "F1", "-54395.672", "30965.011"};
const std::vector<std::string> kEarlierWords = {"sweeper", "OLD", "-54000", "31000"};

std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// A program folder with a template of `templatePoints` points (0: the shipped empty template).
struct Program {
  testing_support::TempFolder dir;
  int templatePoints;
  std::vector<platform::Message> messages;

  explicit Program(int points) : templatePoints(points) {
    testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", dir.path() + "/NewData");
    if (points > 0) {
      testsupport::WritePointTemplate(dir.path() + "/NewData/point", points,
                                      std::string(BIN_DIR) + "/NewData/point.dbf");
    }
  }
  std::string TemplateBase() const { return dir.path() + "/NewData/point"; }
  std::string LayerBase() const { return dir.path() + "/" + kWords[0] + "/point"; }
  std::string UserFolder() const { return dir.path() + "/" + kWords[0] + "/"; }

  int Run(platform::FileSystem& files = platform::NativeFileSystem(),
          const std::vector<std::string>& words = kWords) {
    messages.clear();
    platform::ScopedMessageSink sink([this](const platform::Message& m) { messages.push_back(m); });
    testing_support::QuietStderr quiet;
    return basMain::Main(files, dir.path(), words);
  }
};

// The layer holds the template followed by the point of kWords, and the three files agree.
void ExpectRegistered(const Program& program, const std::string& when) {
  const std::string base = program.LayerBase();
  const auto state = testsupport::InspectLayer(base);
  ASSERT_TRUE(state.WholeAndAgreeing()) << when << "\n" << state.Describe();
  ASSERT_EQ(state.shp.features, program.templatePoints + 1) << when;
  clsMainFile shp(platform::NativeFileSystem());
  clsDbfFile dbf(platform::NativeFileSystem());
  ASSERT_TRUE(shp.Init(base + ".shp") && shp.FileRead()) << when;
  ASSERT_TRUE(dbf.Init(base + ".dbf") && dbf.FileRead()) << when;
  const auto point = shp.PointRecord(shp.RecordCount());
  ASSERT_TRUE(point.has_value()) << when;
  EXPECT_NEAR(point->X, 137.50802888, 5e-9) << when;
  EXPECT_NEAR(point->Y, 35.50921580, 5e-9) << when;
  EXPECT_EQ(Trim(dbf.Value(dbf.RecordCount(), "TENNAME").value_or("")), kWords[1]) << when;
}

struct SweepCase {
  const char* name;
  int templatePoints;
  bool earlierLayer; // the user's folder already holds a registered layer
  FaultMode mode;
  bool staysBroken; // every step from the k-th on fails, as on a device that has gone
};

void PrintTo(const SweepCase& c, std::ostream* os) {
  *os << c.name;
}

class RunFaultSweep : public testing::TestWithParam<SweepCase> {
protected:
  // A fresh program folder, with an earlier registration when the case asks for one.
  std::unique_ptr<Program> Prepare() {
    auto program = std::make_unique<Program>(GetParam().templatePoints);
    if (GetParam().earlierLayer) {
      EXPECT_EQ(program->Run(platform::NativeFileSystem(), kEarlierWords), basMain::kRegistered);
    }
    return program;
  }
};

TEST_P(RunFaultSweep, EveryFailedStepEndsInARegistrationOrAnHonestRefusal) {
  const SweepCase& c = GetParam();

  std::int64_t steps = 0;
  {
    auto program = Prepare();
    FaultInjectingFileSystem counting;
    ASSERT_EQ(program->Run(counting), basMain::kRegistered);
    steps = counting.Calls();
  }
  ASSERT_GT(steps, 10);

  int registered = 0;
  for (std::int64_t k = 1; k <= steps; ++k) {
    auto program = Prepare();
    const auto templateBefore = testsupport::ReadLayer(program->TemplateBase());
    const auto layerBefore = testsupport::SnapshotLayer(program->UserFolder());

    FaultInjectingFileSystem faulty;
    faulty.RecordLog(true);
    if (c.staysBroken) {
      faulty.FailFrom(k, c.mode);
    } else {
      faulty.FailAt(k, c.mode);
    }
    const int status = program->Run(faulty);
    std::string when = "step " + std::to_string(k) + " of " + std::to_string(steps);
    // The one window no run can close: the new layer was marked as in place (the step was
    // carried out, or the flush after it could not be), and the device died before the run
    // could take the mark back. The run must say it failed; the next run finds the layer
    // marked in place and keeps it.
    bool outcomeUnknowable = false;
    if (k <= static_cast<std::int64_t>(faulty.Log().size())) {
      const auto& op = faulty.Log()[static_cast<std::size_t>(k - 1)];
      when += ": " + op.name + "(" + op.path + (op.path2.empty() ? "" : ", " + op.path2) + ")";
      const bool markedInPlace = op.name == "Rename" && op.path2.ends_with("-in-place");
      outcomeUnknowable =
          c.staysBroken &&
          ((markedInPlace && c.mode == FaultMode::FailAfter) ||
           (op.name == "FlushFolder" && k > 1 &&
            faulty.Log()[static_cast<std::size_t>(k - 2)].path2.ends_with("-in-place")));
    }
    SCOPED_TRACE(when);

    if (status == basMain::kRegistered) {
      ++registered;
      EXPECT_TRUE(program->messages.empty());
      ExpectRegistered(*program, when);
    } else {
      EXPECT_EQ(status, basMain::kNotRegistered);
      // A single failed step is undone by the run itself. A device that stays broken can
      // undo nothing; then the next run, under the user's lock, must.
      if (c.staysBroken) {
        registration::Workspace workspace(platform::NativeFileSystem(), program->dir.path());
        std::string why;
        ASSERT_TRUE(workspace.OpenUser(kWords[0], why)) << why;
      }
      const auto layerAfter = testsupport::SnapshotLayer(program->UserFolder());
      if (outcomeUnknowable && layerAfter != layerBefore) {
        ExpectRegistered(*program, when);
      } else {
        EXPECT_EQ(layerAfter, layerBefore)
            << testsupport::DescribeDifference(layerBefore, layerAfter) << faulty.LogText();
      }
    }
    EXPECT_EQ(testsupport::ReadLayer(program->TemplateBase()), templateBefore);

    // Whatever the failure left, the next undisturbed run registers the point.
    ASSERT_EQ(program->Run(), basMain::kRegistered) << "the run after the failure";
    ExpectRegistered(*program, "the run after the failure");
  }
  std::printf("[ sweep    ] %s: %lld steps, %d runs still registered\n", c.name,
              static_cast<long long>(steps), registered);
}

const SweepCase kCases[] = {
    {"NewUserFailedStep", 0, false, FaultMode::FailBefore, false},
    {"NewUserStepDoneButReportedFailed", 0, false, FaultMode::FailAfter, false},
    {"NewUserBrokenFromStep", 0, false, FaultMode::FailBefore, true},
    {"EarlierLayerFailedStep", 3, true, FaultMode::FailBefore, false},
    {"EarlierLayerStepDoneButReportedFailed", 3, true, FaultMode::FailAfter, false},
    {"EarlierLayerBrokenFromStep", 3, true, FaultMode::FailBefore, true},
    {"EarlierLayerBrokenAfterStep", 3, true, FaultMode::FailAfter, true},
};

INSTANTIATE_TEST_SUITE_P(WholeRun, RunFaultSweep, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SweepCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
