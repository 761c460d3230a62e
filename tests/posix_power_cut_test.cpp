// The power going off at any moment of a registration: every state of the disk that the cut may
// leave (names made, renamed and deleted in order up to some point no earlier than the last flush
// of their folder; contents only as far as flushed) is settled by the next run into the layer
// before the run or the new one (the new one whenever the run had said it registered), and no
// later run is refused. First, the model of the cut itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/LayerSwap.h"
#include "driver/RegisterPoints.h"
#include "driver/Workspace.h"
#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/LayerCheck.h"
#include "support/LayerSnapshot.h"
#include "support/PosixPowerCut.h"
#include "support/QuietStderr.h"
#include "support/TempFolder.h"

namespace {

using testing_support::ReadBytes;
using testing_support::TempFolder;
using testsupport::FaultInjectingFileSystem;
using testsupport::PowerCut;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// ---------------------------------------------------------------------------------------------
// The model: what a cut keeps and loses.

struct ModelCase {
  const char* name;
  std::function<void(platform::FileSystem&, const std::string&)> steps;
  // Each state the cut may leave, as "name=content" of the files at the root, sorted, joined
  // with spaces; from the state that keeps the least to the one that keeps everything.
  std::vector<std::string> states;
};

void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << c.name;
}

std::string Files(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(root)) {
    const auto bytes = ReadBytes(e.path().string());
    std::string name = e.path().filename().string();
    // A temporary file's name ends in six letters made up for it.
    if (const auto at = name.rfind(".tmp-"); at != std::string::npos)
      name = name.substr(0, at) + ".tmp-*";
    names.push_back(name + "=" + std::string(bytes.begin(), bytes.end()));
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& n : names)
    joined += (joined.empty() ? "" : " ") + n;
  return joined;
}

class PowerCutModel : public testing::TestWithParam<ModelCase> {};

TEST_P(PowerCutModel, KeepsWhatWasFlushedAndMayLoseTheRest) {
  TempFolder dir;
  testing_support::WriteBytes(dir.path() + "/old", {'o'});
  FaultInjectingFileSystem twin;
  PowerCut cut(twin, dir.path());
  GetParam().steps(twin, dir.path());
  std::vector<std::string> states;
  for (std::size_t i = 0; i < cut.States(); ++i) {
    ASSERT_TRUE(cut.Leave(i));
    states.push_back(Files(dir.path()));
  }
  EXPECT_EQ(states, GetParam().states);
}

const ModelCase kModelCases[] = {
    {"AFileNeverFlushedIsEmpty",
     [](platform::FileSystem& fs, const std::string& root) {
       fs.WriteWholeFile(root + "/new", Bytes("n"));
     },
     {"old=o", "new.tmp-*= old=o", "new= old=o"}},
    {"ARewriteInPlaceIsFlushedThroughItsOpenFile",
     [](platform::FileSystem& fs, const std::string& root) {
       const std::vector<std::uint8_t> bytes = {'r', 'r'};
       const platform::WritePiece piece{bytes};
       fs.RewriteInPlace(root + "/old", {&piece, 1});
     },
     {"old=rr"}},
    {"FlushedContentAndFolderStay",
     [](platform::FileSystem& fs, const std::string& root) {
       fs.WriteWholeFile(root + "/new", Bytes("n"));
       fs.FlushFile(root + "/new");
       fs.DeleteFile(root + "/old");
       fs.FlushFolder(root);
     },
     {"new=n"}},
    {"ChangesAfterTheFolderFlushMayBeLostInOrder",
     [](platform::FileSystem& fs, const std::string& root) {
       fs.WriteWholeFile(root + "/new", Bytes("n"));
       fs.FlushFile(root + "/new");
       fs.FlushFolder(root);
       fs.Rename(root + "/new", root + "/renamed");
       fs.DeleteFile(root + "/old");
     },
     {"new=n old=o", "old=o renamed=n", "renamed=n"}},
};

INSTANTIATE_TEST_SUITE_P(Model, PowerCutModel, testing::ValuesIn(kModelCases),
                         [](const testing::TestParamInfo<ModelCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// Whole runs.

const std::string kUser = "cut";

enum class Program { RegisterPoint, RegisterPointsAppend };

struct RunCase {
  const char* name;
  Program program;
  bool earlierLayer; // the user already has a layer
  bool held = false; // another program holds its files open (letting others write them)
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

// A workspace with the shipped template, and the field book of register-points beside it
// (outside the workspace, which the cut rewrites).
struct Office {
  TempFolder root;
  TempFolder books;
  std::string book;
  Program program;
  bool held;

  explicit Office(const RunCase& c) : program(c.program), held(c.held) {
    testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", root.path() + "/NewData");
    book = books.path() + "/book.txt";
    const std::string text = "C1 -54395.672 30965.011\nC2 -54000 31000\n";
    testing_support::WriteBytes(book, std::vector<std::uint8_t>(text.begin(), text.end()));
    if (c.earlierLayer) {
      FaultInjectingFileSystem fast;
      fast.ModelFlushes(true);
      EXPECT_EQ(Run(fast, {kUser, "OLD", "-54000", "31000"}), 0);
      // Indexed by GIS software since: the index files go and come back with the old layer.
      for (const char* ext : {".qix", ".sbn", ".sbx"}) {
        const std::string index = std::string("index of the old layer ") + ext;
        testing_support::WriteBytes(UserFolder() + "point" + ext,
                                    std::vector<std::uint8_t>(index.begin(), index.end()));
      }
    }
  }
  std::string UserFolder() const { return root.path() + "/" + kUser + "/"; }

  // Plays the other program holding the layer's files, when the case has one: the layer is
  // then rewritten in place.
  void Hold(FaultInjectingFileSystem& fs) const {
    if (!held)
      return;
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
      fs.HoldOpen(UserFolder() + "point" + ext, testsupport::Holder::ShareReadWrite);
  }

  // One run of the case's program through `fs`.
  int Run(FaultInjectingFileSystem& fs, const std::vector<std::string>& pointWords = {}) {
    if (pointWords.empty())
      Hold(fs);
    platform::ScopedMessageSink sink([](const platform::Message&) {});
    testing_support::QuietStderr quiet;
    if (!pointWords.empty())
      return basMain::Main(fs, root.path(), pointWords);
    if (program == Program::RegisterPoint)
      return basMain::Main(fs, root.path(), {kUser, "NEW", "-54395.672", "30965.011"});
    return registration::RegisterPointsMain(fs, root.path(), {"--append", kUser, book});
  }
  int Run() {
    FaultInjectingFileSystem fast;
    fast.ModelFlushes(true);
    return Run(fast);
  }
};

class PowerCutSweep : public testing::TestWithParam<RunCase> {};

TEST_P(PowerCutSweep, TheNextRunRestoresTheOldLayerOrKeepsTheNew) {
  const RunCase& c = GetParam();

  std::int64_t steps = 0;
  testsupport::LayerSnapshot newLayer;
  {
    Office office(c);
    FaultInjectingFileSystem counting;
    counting.ModelFlushes(true);
    ASSERT_EQ(office.Run(counting), 0);
    steps = counting.Calls();
    newLayer = testsupport::SnapshotLayer(office.UserFolder());
  }
  ASSERT_GT(steps, 10);
  for (const char* index : {"point.qix", "point.sbn", "point.sbx"})
    EXPECT_FALSE(newLayer.at(index)) << "the old layer's " << index << " beside the new layer";

  std::size_t states = 0;
  for (std::int64_t k = 1; k <= steps + 1; ++k) {
    Office office(c);
    const auto oldLayer = testsupport::SnapshotLayer(office.UserFolder());
    FaultInjectingFileSystem twin;
    twin.RecordLog(true);
    PowerCut cut(twin, office.root.path());
    cut.At(k);
    const int status = office.Run(twin);
    std::string when = "power cut at step " + std::to_string(k) + " of " + std::to_string(steps);
    if (k <= static_cast<std::int64_t>(twin.Log().size())) {
      const auto& op = twin.Log()[static_cast<std::size_t>(k - 1)];
      when +=
          ", before " + op.name + "(" + op.path + (op.path2.empty() ? "" : ", " + op.path2) + ")";
    }
    when += ", the run ended with " + std::to_string(status);

    for (std::size_t i = 0; i < cut.States(); ++i) {
      ++states;
      ASSERT_TRUE(cut.Leave(i));
      const std::string state = when + "\n" + cut.Describe(i);
      SCOPED_TRACE(state);
      // The journal the way back reads is on the disk whenever its name is.
      const std::string newIn = office.UserFolder() + registration::LayerSwap::MarkerNames()[1];
      if (testing_support::Exists(newIn)) {
        EXPECT_TRUE(registration::LayerSwap::MarkedFiles(ReadBytes(newIn)).has_value())
            << "the marker that new files go in was left without its list";
      }
      {
        FaultInjectingFileSystem fast;
        fast.ModelFlushes(true);
        office.Hold(fast);
        registration::Workspace workspace(fast, office.root.path());
        std::string why;
        ASSERT_TRUE(workspace.OpenUser(kUser, why)) << "the user is stuck: " << why;
      }
      const auto settled = testsupport::SnapshotLayer(office.UserFolder());
      if (status == 0) {
        EXPECT_EQ(settled, newLayer) << "registered, then lost with the power\n"
                                     << testsupport::DescribeDifference(newLayer, settled);
      } else if (settled != newLayer) {
        EXPECT_EQ(settled, oldLayer) << testsupport::DescribeDifference(oldLayer, settled);
      }
      ASSERT_EQ(office.Run(), 0) << "the run after the cut";
      const auto after = testsupport::InspectLayer(office.UserFolder() + "point");
      EXPECT_TRUE(after.WholeAndAgreeing()) << after.Describe();
    }
  }
  std::printf("[ power    ] %s: %lld steps, %zu states\n", c.name, static_cast<long long>(steps),
              states);
}

const RunCase kRunCases[] = {
    {"RegisterPointNewUser", Program::RegisterPoint, false},
    {"RegisterPointEarlierLayer", Program::RegisterPoint, true},
    {"AppendNewUser", Program::RegisterPointsAppend, false},
    {"AppendEarlierLayer", Program::RegisterPointsAppend, true},
    {"RegisterPointHeldLayer", Program::RegisterPoint, true, true},
    {"AppendHeldLayer", Program::RegisterPointsAppend, true, true},
};

INSTANTIATE_TEST_SUITE_P(WholeRun, PowerCutSweep, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) {
                           return std::string(info.param.name);
                         });

// A run that dies after putting some of the new files in, just before it marks them in place.
struct DiedBeforeTheMark {
  RunCase c{"", Program::RegisterPoint, true};
  Office office{c};
  testsupport::LayerSnapshot oldLayer = testsupport::SnapshotLayer(office.UserFolder());
  testsupport::LayerSnapshot newLayer;
  std::string marker = office.UserFolder() + registration::LayerSwap::MarkerNames()[1];

  DiedBeforeTheMark() {
    std::int64_t markInPlace = 0;
    {
      FaultInjectingFileSystem counting;
      counting.ModelFlushes(true);
      counting.RecordLog(true);
      Office probe(c);
      EXPECT_EQ(probe.Run(counting), 0);
      newLayer = testsupport::SnapshotLayer(probe.UserFolder());
      for (const auto& op : counting.Log()) {
        if (op.name == "Rename" && op.path2.ends_with("-in-place"))
          markInPlace = op.number;
      }
    }
    EXPECT_GT(markInPlace, 0);
    FaultInjectingFileSystem twin;
    twin.ModelFlushes(true);
    twin.FailFrom(markInPlace);
    EXPECT_NE(office.Run(twin), 0);
    EXPECT_TRUE(testing_support::Exists(marker));
  }
  // What the next run leaves, after its settling; false when it could not settle.
  bool Settle() {
    registration::Workspace workspace(platform::NativeFileSystem(), office.root.path());
    std::string why;
    return workspace.OpenUser(kUser, why);
  }
};

TEST(Journal, AChangeIsTakenBackByTheNextRun) {
  DiedBeforeTheMark died;
  ASSERT_TRUE(died.Settle());
  EXPECT_EQ(testsupport::SnapshotLayer(died.office.UserFolder()), died.oldLayer);
}

// A marker whose list was lost anyway (a disk that drops what it was told to keep) is carried
// forward from the staged files rather than leaving the user stuck.
TEST(Journal, AChangeWhoseListIsGoneIsCarriedForward) {
  DiedBeforeTheMark died;
  testing_support::WriteBytes(died.marker, std::vector<std::uint8_t>(10, 0));
  ASSERT_TRUE(died.Settle());
  EXPECT_EQ(testsupport::SnapshotLayer(died.office.UserFolder()), died.newLayer);
  EXPECT_FALSE(testing_support::Exists(died.marker));
}

// A change an earlier version left, under the marker names it used, is taken back too.
TEST(Journal, AChangeUnderAnEarlierMarkerNameIsTakenBack) {
  DiedBeforeTheMark died;
  const std::string earlier =
      died.office.UserFolder() + registration::LayerSwap::EarlierMarkerNames()[1];
  std::filesystem::rename(died.marker, earlier);
  ASSERT_TRUE(died.Settle());
  EXPECT_EQ(testsupport::SnapshotLayer(died.office.UserFolder()), died.oldLayer);
  EXPECT_FALSE(testing_support::Exists(earlier));
}

} // namespace
