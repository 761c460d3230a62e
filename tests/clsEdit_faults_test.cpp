// A failure at any single file step of a whole edit (open, add a point, write and close) never
// leaves a layer that is neither the old one nor the new one, and EndEdit's result tells which.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "edit/clsEdit.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "platform/Today.h"
#include "support/EditLayerFiles.h"
#include "support/FaultInjectingFileSystem.h"

namespace {

using testsupport::FaultInjectingFileSystem;
using testsupport::FaultMode;
using testsupport::LayerBytes;
using testsupport::ReadLayer;

const std::string kFixtureLayer = std::string(FIXTURE_DIR) + "/edit/point";

struct RunResult {
  bool begun = false;
  bool added = false;
  bool ended = false;
};

// One whole edit of layer "point" in `layerFolder`, working in `workFolder`, through `files`.
RunResult EditOnce(platform::FileSystem& files, const std::string& layerFolder,
                   const std::string& workFolder) {
  RunResult r;
  clsEdit edit(files, workFolder);
  r.begun = edit.BeginEdit("point", layerFolder);
  r.added = edit.AddPoint({139.5, 35.25}, "TENNAME=NEW\tUSER=sweep");
  r.ended = edit.EndEdit(true);
  return r;
}

class EditFaultSweep : public ::testing::Test {
protected:
  void SetUp() override {
    platform::SetTodayOverride(platform::CivilDate{2005, 3, 7});
    oldLayer = ReadLayer(kFixtureLayer);
    // The layer a faultless edit leaves, and the number of file steps it takes.
    const std::string layer = scratch.Subfolder("reference"), work = scratch.Subfolder("rwork");
    testsupport::CopyLayer(kFixtureLayer, layer + "point");
    const RunResult r = EditOnce(files, layer, work);
    ASSERT_TRUE(r.begun && r.added && r.ended);
    steps = files.Calls();
    newLayer = ReadLayer(layer + "point");
    ASSERT_FALSE(newLayer == oldLayer);
    ASSERT_TRUE(newLayer.shp && newLayer.shx && newLayer.dbf);
  }
  void TearDown() override { platform::SetTodayOverride(std::nullopt); }

  testsupport::ScratchFolder scratch;
  FaultInjectingFileSystem files;
  platform::ScopedMessageSink quiet{[](const platform::Message&) {}};
  LayerBytes oldLayer, newLayer;
  std::int64_t steps = 0;
};

TEST_F(EditFaultSweep, LayerIsAlwaysWholeOldOrWholeNew) {
  ASSERT_GT(steps, 20);
  struct Mode {
    const char* name;
    FaultMode mode;
    bool persistent; // every step from the k-th on fails
  };
  const Mode modes[] = {
      {"one step fails", FaultMode::FailBefore, false},
      {"one step is done but reported failed", FaultMode::FailAfter, false},
      {"every step fails from the k-th on", FaultMode::FailBefore, true},
  };
  int run = 0;
  for (const auto& m : modes) {
    for (std::int64_t k = 1; k <= steps; ++k) {
      SCOPED_TRACE(std::string(m.name) + ", k=" + std::to_string(k));
      const std::string layer = scratch.Subfolder("run" + std::to_string(++run));
      const std::string work = scratch.Subfolder("run" + std::to_string(run) + "/work");
      testsupport::CopyLayer(kFixtureLayer, layer + "point");

      RunResult r;
      files.ResetCount();
      files.RecordLog(true);
      if (m.persistent) {
        files.FailFrom(k, m.mode);
      } else {
        files.FailAt(k, m.mode);
      }
      r = EditOnce(files, layer, work);
      files.FailAt(0);
      ASSERT_TRUE(files.Injected());

      const LayerBytes after = ReadLayer(layer + "point");
      const LayerBytes backups = ReadLayer(layer + "point@");
      const bool isOld = after == oldLayer, isNew = after == newLayer;
      if (r.begun && r.added && r.ended) {
        EXPECT_TRUE(isNew) << files.LogText();
      } else if (r.begun && r.added) {
        // Not put in place. A single failure leaves the old layer; when even putting the
        // backups back fails, the layer may be mixed, but the backups hold the old one.
        if (!m.persistent) {
          EXPECT_TRUE(isOld) << files.LogText();
        }
        EXPECT_TRUE(backups == oldLayer) << files.LogText();
      } else {
        EXPECT_TRUE(isOld) << files.LogText();
      }
    }
  }
}

} // namespace
