// Registering while another program holds the user's layer open so that its files can be
// neither renamed nor replaced (a GIS showing the layer on Windows), played by the
// fault-injecting file system: held letting others write, the layer is rewritten in place, all
// or nothing, and a reader that keeps its handle reads the new layer; held without letting
// others write, the run waits a little, then gives up with the layer unchanged and a message
// naming the file (and the program, where the system names it).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/InPlaceChange.h"
#include "driver/LayerSwap.h"
#include "driver/RegisterPoints.h"
#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "platform/Today.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/LayerCheck.h"
#include "support/LayerSnapshot.h"
#include "support/TempFolder.h"

namespace {

using testsupport::FaultInjectingFileSystem;
using testsupport::FaultMode;
using testsupport::Holder;
using testsupport::LayerSnapshot;

const std::vector<std::string> kOld = {"held", "OLD", "-54000", "31000"};
const std::vector<std::string> kNew = {"held", "NEW", "-54395.672", "30965.011"};

enum class Program { RegisterPoint, RegisterPointsAppend };

// A workspace whose user has registered kOld; runs go through a fault-injecting file system.
struct HeldWorkspace {
  testing_support::TempFolder dir;
  std::vector<std::string> messages;

  HeldWorkspace() {
    testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", dir.path() + "/NewData");
    FaultInjectingFileSystem fs;
    fs.ModelFlushes(true);
    platform::ScopedMessageSink quiet([](const platform::Message&) {});
    EXPECT_EQ(basMain::Main(fs, dir.path(), kOld), basMain::kRegistered);
  }
  std::string user() const { return dir.path() + "/" + kOld[0] + "/"; }
  std::string layer(const char* ext) const { return user() + "point" + ext; }

  // Runs `program` and keeps what it says (on stderr and as messages).
  // Flushes count as steps but do not wait for the disk: no power is cut here.
  int Run(FaultInjectingFileSystem& fs, Program program = Program::RegisterPoint) {
    messages.clear();
    fs.ModelFlushes(true);
    platform::ScopedMessageSink sink(
        [this](const platform::Message& m) { messages.push_back(m.text); });
    const std::string book = dir.path() + "/book.txt";
    std::ofstream(book) << "B1 -54395.672 30965.011\nB2 -54300 30900\n";
    testing::internal::CaptureStderr();
    const int status =
        program == Program::RegisterPoint
            ? basMain::Main(fs, dir.path(), kNew)
            : registration::RegisterPointsMain(fs, dir.path(), {"--append", kOld[0], book});
    messages.push_back(testing::internal::GetCapturedStderr());
    return status;
  }
  std::string AllMessages() const {
    std::string all;
    for (const auto& m : messages)
      all += m + "\n";
    return all;
  }
};

std::vector<char> ReadFromStart(std::ifstream& in) {
  in.clear();
  in.seekg(0);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the layer's table holds a point of that name.
bool HasPoint(const HeldWorkspace& w, const std::string& name) {
  std::ifstream in(w.layer(".dbf"), std::ios::binary);
  const std::string table{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return table.find(name) != std::string::npos;
}

bool NothingOfTheChangeLeft(const HeldWorkspace& w) {
  for (const auto& name : registration::InPlaceChange::JournalNames()) {
    if (testing_support::Exists(w.user() + "Temp/" + name))
      return false;
  }
  return !testing_support::Exists(w.user() + registration::InPlaceChange::MarkerName());
}

TEST(HeldLayer, HeldLettingOthersWriteTheLayerIsRewrittenInPlaceAndTheReaderSeesIt) {
  for (const Program program : {Program::RegisterPoint, Program::RegisterPointsAppend}) {
    SCOPED_TRACE(program == Program::RegisterPoint ? "register-point" : "register-points");
    HeldWorkspace w;
    // register-point starts the layer afresh from the (empty) template; --append adds to it.
    const auto before = testsupport::InspectLayer(w.user() + "point");
    // The reader's handle, opened before the run and read again after it.
    std::ifstream reader(w.layer(".dbf"), std::ios::binary);
    ASSERT_TRUE(reader.is_open());
    FaultInjectingFileSystem fs;
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
      fs.HoldOpen(w.layer(ext), Holder::ShareReadWrite);

    ASSERT_EQ(w.Run(fs, program), 0) << w.AllMessages();
    const auto after = testsupport::InspectLayer(w.user() + "point");
    EXPECT_TRUE(after.WholeAndAgreeing()) << after.Describe();
    EXPECT_EQ(after.shp.features, program == Program::RegisterPoint ? 1 : before.shp.features + 2);
    EXPECT_TRUE(HasPoint(w, program == Program::RegisterPoint ? "NEW" : "B2"));
    const auto seen = ReadFromStart(reader);
    std::ifstream again(w.layer(".dbf"), std::ios::binary);
    EXPECT_EQ(ReadFromStart(again), seen) << "the reader's handle does not see the new layer";
    EXPECT_TRUE(NothingOfTheChangeLeft(w));
  }
}

TEST(HeldLayer, HeldWithoutLettingOthersWriteTheRunGivesUpAndSaysWhichFileAndProgram) {
  struct Case {
    const char* name;
    Holder how;
    const char* program; // what the system names, or nothing
  };
  const Case cases[] = {
      {"share read only", Holder::ShareRead, ""},
      {"share none", Holder::ShareNone, ""},
      {"share none, program named", Holder::ShareNone, "EXCEL.EXE"},
  };
  for (const Case& c : cases) {
    for (const Program program : {Program::RegisterPoint, Program::RegisterPointsAppend}) {
      SCOPED_TRACE(std::string(c.name) +
                   (program == Program::RegisterPoint ? ", register-point" : ", register-points"));
      HeldWorkspace w;
      const LayerSnapshot before = testsupport::SnapshotLayer(w.user());
      FaultInjectingFileSystem fs;
      fs.HoldOpen(w.layer(".dbf"), c.how, c.program);
      EXPECT_EQ(w.Run(fs, program), basMain::kNotRegistered);
      EXPECT_TRUE(testsupport::SnapshotLayer(w.user()) == before)
          << testsupport::DescribeDifference(before, testsupport::SnapshotLayer(w.user()));
      const std::string all = w.AllMessages();
      EXPECT_NE(all.find(w.layer(".dbf")), std::string::npos) << all;
      EXPECT_NE(all.find("open in"), std::string::npos) << all;
      if (*c.program != '\0') {
        EXPECT_NE(all.find(c.program), std::string::npos) << all;
      }
    }
  }
}

// A GIS often holds a file only while it draws the layer: a program that lets go within the
// wait does not stop the run.
TEST(HeldLayer, AProgramThatLetsGoSoonDoesNotStopTheRun) {
  HeldWorkspace w;
  FaultInjectingFileSystem fs;
  fs.HoldOpen(w.layer(".shp"), Holder::ShareNone, {}, 5);
  ASSERT_EQ(w.Run(fs), basMain::kRegistered) << w.AllMessages();
  EXPECT_TRUE(testsupport::InspectLayer(w.user() + "point").WholeAndAgreeing());
}

// The GIS opens the layer while the run is moving its files aside: the rename is refused, the
// change is taken back to where it started and made the other way.
TEST(HeldLayer, ARenameRefusedMidwayTurnsToTheRewrite) {
  HeldWorkspace w;
  FaultInjectingFileSystem fs;
  bool opened = false;
  fs.FailIf([&](const testsupport::FileOperation& op) {
    if (!opened && (op.name == "Rename" || op.name == "RenameToNew") &&
        op.path == w.layer(".dbf")) {
      opened = true;
      fs.HoldOpen(w.layer(".dbf"), Holder::ShareReadWrite);
    }
    return false;
  });
  ASSERT_EQ(w.Run(fs), basMain::kRegistered) << w.AllMessages();
  ASSERT_TRUE(opened) << "the run never moved the .dbf aside";
  const auto after = testsupport::InspectLayer(w.user() + "point");
  EXPECT_TRUE(after.WholeAndAgreeing()) << after.Describe();
  EXPECT_EQ(after.shp.features, 1);
  EXPECT_TRUE(HasPoint(w, "NEW"));
  EXPECT_TRUE(NothingOfTheChangeLeft(w));
}

#if !defined(_WIN32)
// (Not under Wine: the sweep, over emulated holds, tests the same code on both platforms, and
// there takes longer than a test may; windows_held_layer_test holds the files for real.)
// Every file step of a run that rewrites the layer, failed in turn (not done, or done with its
// answer lost): the run registers, or says it did not with the layer exactly as it was; and the
// next run registers.
TEST(HeldLayer, EveryFailedStepOfTheRewriteLeavesTheOldLayerOrTheNew) {
  const auto holdAll = [](FaultInjectingFileSystem& fs, const HeldWorkspace& w) {
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
      fs.HoldOpen(w.layer(ext), Holder::ShareReadWrite);
  };
  std::int64_t steps = 0;
  {
    HeldWorkspace w;
    FaultInjectingFileSystem counting;
    holdAll(counting, w);
    ASSERT_EQ(w.Run(counting), basMain::kRegistered) << w.AllMessages();
    steps = counting.Calls();
  }
  int registered = 0, refused = 0;
  for (const FaultMode mode : {FaultMode::FailBefore, FaultMode::FailAfter}) {
    for (std::int64_t k = 1; k <= steps; ++k) {
      SCOPED_TRACE("step " + std::to_string(k) + " of " + std::to_string(steps) +
                   (mode == FaultMode::FailAfter ? ", done but answered as failed" : ""));
      HeldWorkspace w;
      const LayerSnapshot before = testsupport::SnapshotLayer(w.user());
      FaultInjectingFileSystem fs;
      holdAll(fs, w);
      fs.FailAt(k, mode);
      const int status = w.Run(fs);
      const auto state = testsupport::InspectLayer(w.user() + "point");
      if (status == basMain::kRegistered) {
        ++registered;
        EXPECT_TRUE(state.WholeAndAgreeing()) << state.Describe();
        EXPECT_EQ(state.shp.features, 1);
        EXPECT_TRUE(HasPoint(w, "NEW"));
      } else {
        ++refused;
        const LayerSnapshot after = testsupport::SnapshotLayer(w.user());
        EXPECT_TRUE(after == before) << testsupport::DescribeDifference(before, after);
      }
      FaultInjectingFileSystem next;
      holdAll(next, w);
      ASSERT_EQ(w.Run(next), basMain::kRegistered) << w.AllMessages();
      const auto again = testsupport::InspectLayer(w.user() + "point");
      EXPECT_TRUE(again.WholeAndAgreeing()) << again.Describe();
      EXPECT_TRUE(NothingOfTheChangeLeft(w));
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(registered, 0);
}
#endif

// The durability points of the rewrite, in the order the log shows them: each journal copy
// and its folder on the disk before the marker, the marker before the first rewrite, and the
// marker's removal before the run ends.
TEST(HeldLayer, TheRewriteFlushesTheJournalAndTheMarkerBeforeItNeedsThem) {
  HeldWorkspace w;
  FaultInjectingFileSystem fs;
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
    fs.HoldOpen(w.layer(ext), Holder::ShareReadWrite);
  fs.RecordLog(true);
  ASSERT_EQ(w.Run(fs), basMain::kRegistered) << w.AllMessages();
  const auto& log = fs.Log();
  const std::string marker = w.user() + registration::InPlaceChange::MarkerName();
  const std::string user = w.user().substr(0, w.user().size() - 1);
  const std::string temp = w.user() + "Temp";
  // The position of the first call named `name` on `path` at or after `from`; log.size() if none.
  const auto find = [&](const std::string& name, const std::string& path, std::size_t from = 0) {
    for (std::size_t i = from; i < log.size(); ++i) {
      if (log[i].name == name && log[i].path == path && log[i].result)
        return i;
    }
    return log.size();
  };
  // A file written whole is there once the rename of its temporary file over it is done.
  const auto putInPlace = [&](const testsupport::FileOperation& op, const char* policy) {
    return op.policy == policy && op.name == "Rename" && op.result;
  };
  std::size_t markerWritten = log.size();
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (putInPlace(log[i], "WriteWholeFile") && log[i].path2 == marker) {
      markerWritten = i;
      break;
    }
  }
  ASSERT_LT(markerWritten, log.size()) << fs.LogText();
  std::size_t firstRewrite = log.size();
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].policy == "RewriteInPlace") {
      firstRewrite = i;
      break;
    }
  }
  ASSERT_LT(firstRewrite, log.size()) << fs.LogText();
  int copies = 0;
  for (std::size_t i = 0; i < markerWritten; ++i) {
    if (!putInPlace(log[i], "CopyFile") || !log[i].path2.starts_with(temp + "/point-journal"))
      continue;
    ++copies;
    const std::size_t flushed = find("FlushFile", log[i].path2, i);
    EXPECT_LT(flushed, markerWritten) << log[i].path2 << "\n" << fs.LogText();
    EXPECT_LT(find("FlushFolder", temp, flushed), markerWritten) << fs.LogText();
  }
  EXPECT_GT(copies, 0) << fs.LogText();
  const std::size_t markerFlushed = find("FlushFile", marker, markerWritten);
  EXPECT_LT(markerFlushed, firstRewrite) << fs.LogText();
  EXPECT_LT(find("FlushFolder", user, markerFlushed), firstRewrite) << fs.LogText();
  const std::size_t markerRemoved = find("DeleteFile", marker, firstRewrite);
  ASSERT_LT(markerRemoved, log.size()) << fs.LogText();
  EXPECT_LT(find("FlushFolder", user, markerRemoved), log.size()) << fs.LogText();
}

TEST(HeldLayer, TheMarkerListsEachFileAndWhetherItWasThere) {
  using Entry = registration::InPlaceChange::Entry;
  const std::vector<Entry> entries = {{"point.shp", true}, {"point.cpg", false}};
  const std::string content = registration::InPlaceChange::MarkerContent(entries);
  EXPECT_EQ(registration::InPlaceChange::ParseMarker(content), entries);
  // What a power cut or a stranger leaves is no list: the change was never acted on.
  for (const std::string lost :
       {"", "point.shp", "point.shp\nother.txt\n", "point.shp\npoint.shp\n", "-\n"}) {
    EXPECT_FALSE(registration::InPlaceChange::ParseMarker(lost).has_value()) << lost;
  }
}

} // namespace
