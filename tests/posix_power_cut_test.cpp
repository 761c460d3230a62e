// The power going off at any moment of a registration: every state of the disk that the cut may
// leave is settled by the next run into the layer before the run or the new one (the new one
// whenever the run had said it registered), and no later run is refused. That holds on a volume
// with a journal (names made, renamed and deleted in order up to some point no earlier than the
// last flush of their folder) and on one without (each folder's names so, on their own); contents
// only as far as flushed on both. Each flush the change makes is shown to be needed: without it,
// some state is not settled so. First, the model of the cut itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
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
using testsupport::Volume;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// ---------------------------------------------------------------------------------------------
// The model: what a cut keeps and loses.

struct ModelCase {
  const char* name;
  std::function<void(platform::FileSystem&, const std::string&)> steps;
  // Each state the cut may leave on a journalled volume, as "path=content" of the files under
  // the root, sorted, joined with spaces; from the state that keeps the least to the one that
  // keeps everything.
  std::vector<std::string> journalled;
  // The same on a volume without a journal.
  std::vector<std::string> perFolder;
};

void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << c.name;
}

std::string Files(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_directory())
      continue;
    const auto bytes = ReadBytes(e.path().string());
    std::string name = std::filesystem::relative(e.path(), root).string();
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
  for (const Volume volume : {Volume::Journalled, Volume::PerFolder}) {
    SCOPED_TRACE(volume == Volume::Journalled ? "journalled" : "per folder");
    TempFolder dir;
    testing_support::WriteBytes(dir.path() + "/old", {'o'});
    FaultInjectingFileSystem twin;
    PowerCut cut(twin, dir.path(), volume);
    GetParam().steps(twin, dir.path());
    std::vector<std::string> states;
    for (std::size_t i = 0; i < cut.States(); ++i) {
      ASSERT_TRUE(cut.Leave(i));
      states.push_back(Files(dir.path()));
    }
    EXPECT_EQ(states, volume == Volume::Journalled ? GetParam().journalled : GetParam().perFolder);
  }
}

const ModelCase kModelCases[] = {
    {"AFileNeverFlushedIsEmpty",
     [](platform::FileSystem& fs, const std::string& root) {
       fs.WriteWholeFile(root + "/new", Bytes("n"));
     },
     {"old=o", "new.tmp-*= old=o", "new= old=o"},
     {"old=o", "new.tmp-*= old=o", "new= old=o"}},
    {"ARewriteInPlaceIsFlushedThroughItsOpenFile",
     [](platform::FileSystem& fs, const std::string& root) {
       const std::vector<std::uint8_t> bytes = {'r', 'r'};
       const platform::WritePiece piece{bytes};
       fs.RewriteInPlace(root + "/old", {&piece, 1});
     },
     {"old=rr"},
     {"old=rr"}},
    {"FlushedContentAndFolderStay",
     [](platform::FileSystem& fs, const std::string& root) {
       fs.WriteWholeFile(root + "/new", Bytes("n"));
       fs.FlushFile(root + "/new");
       fs.DeleteFile(root + "/old");
       fs.FlushFolder(root);
     },
     {"new=n"},
     {"new=n"}},
    {"ChangesAfterTheFolderFlushMayBeLostInOrder",
     [](platform::FileSystem& fs, const std::string& root) {
       fs.WriteWholeFile(root + "/new", Bytes("n"));
       fs.FlushFile(root + "/new");
       fs.FlushFolder(root);
       fs.Rename(root + "/new", root + "/renamed");
       fs.DeleteFile(root + "/old");
     },
     {"new=n old=o", "old=o renamed=n", "renamed=n"},
     {"new=n old=o", "old=o renamed=n", "renamed=n"}},
    // Without a journal, a move between folders is a removal and an addition that may survive
    // apart: under both names, or under neither.
    {"AMoveBetweenFoldersMaySurviveHalfDone",
     [](platform::FileSystem& fs, const std::string& root) {
       fs.CreateFolder(root + "/a");
       fs.FlushFolder(root);
       fs.Rename(root + "/old", root + "/a/old");
     },
     {"old=o", "a/old=o"},
     {"old=o", "a/old=o old=o", "", "a/old=o"}},
    {"AFlushOfOneFolderKeepsOnlyItsSide",
     [](platform::FileSystem& fs, const std::string& root) {
       fs.CreateFolder(root + "/a");
       fs.FlushFolder(root);
       fs.Rename(root + "/old", root + "/a/old");
       fs.FlushFolder(root + "/a");
     },
     {"a/old=o"},
     {"a/old=o old=o", "a/old=o"}},
    // A folder's own changes still reach the disk in order: a file renamed twice in one folder
    // is under one of its names.
    {"OneFoldersChangesStayInOrder",
     [](platform::FileSystem& fs, const std::string& root) {
       fs.Rename(root + "/old", root + "/second");
       fs.Rename(root + "/second", root + "/third");
     },
     {"old=o", "second=o", "third=o"},
     {"old=o", "second=o", "third=o"}},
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
  bool earlierLayer;       // the user already has a layer
  bool held = false;       // another program holds its files open (letting others write them)
  bool withoutCpg = false; // the user's layer has no .cpg (the new one is moved in)
};

// A workspace with the shipped template, and the field book of register-points beside it
// (outside the workspace, which the cut rewrites).
struct Office {
  TempFolder root;
  TempFolder books;
  std::string book;
  Program program;
  bool held;
  std::vector<std::string> heldFiles;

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
      if (c.withoutCpg)
        std::filesystem::remove(UserFolder() + "point.cpg");
    }
    // The other program opened the files the layer had before the run.
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
      if (held && testing_support::Exists(UserFolder() + "point" + ext))
        heldFiles.push_back(UserFolder() + "point" + ext);
    }
  }
  std::string UserFolder() const { return root.path() + "/" + kUser + "/"; }

  // Plays the other program holding the layer's files, when the case has one: the layer is
  // then rewritten in place.
  void Hold(FaultInjectingFileSystem& fs) const {
    if (!held)
      return;
    for (const auto& path : heldFiles)
      fs.HoldOpen(path, testsupport::Holder::ShareReadWrite);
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

// What is wrong with the state the cut left in `office`'s workspace after a run that ended with
// `status`, once the next run has settled it; empty when nothing is.
std::string Unsettled(Office& office, int status, const testsupport::LayerSnapshot& oldLayer,
                      const testsupport::LayerSnapshot& newLayer) {
  // The journal the way back reads is on the disk whenever its name is.
  const std::string newIn = office.UserFolder() + registration::LayerSwap::MarkerNames()[1];
  if (testing_support::Exists(newIn) &&
      !registration::LayerSwap::MarkedFiles(ReadBytes(newIn)).has_value())
    return "the marker that new files go in was left without its list";
  {
    FaultInjectingFileSystem fast;
    fast.ModelFlushes(true);
    office.Hold(fast);
    registration::Workspace workspace(fast, office.root.path());
    std::string why;
    if (!workspace.OpenUser(kUser, why))
      return "the user is stuck: " + why;
  }
  const auto settled = testsupport::SnapshotLayer(office.UserFolder());
  if (status == 0 && settled != newLayer)
    return "registered, then lost with the power\n" +
           testsupport::DescribeDifference(newLayer, settled);
  if (settled != newLayer && settled != oldLayer)
    return "neither the old layer nor the new one\n" +
           testsupport::DescribeDifference(oldLayer, settled);
  if (office.Run() != 0)
    return "the run after the cut failed";
  const auto after = testsupport::InspectLayer(office.UserFolder() + "point");
  if (!after.WholeAndAgreeing())
    return "the layer after the next run: " + after.Describe();
  return {};
}

struct Sweep {
  std::int64_t steps = 0;
  std::size_t states = 0;          // distinct states checked
  std::vector<std::string> broken; // what was wrong, and with which state
};

// Flushes of a run, picked from its calls: the `nth` of those `which` picks (1-based), or
// every one of them when `nth` is 0.
struct FlushPick {
  std::function<bool(const testsupport::FileOperation&)> which;
  int nth = 0;
};

// Cuts the power at every step of a run of `c` on `volume` and checks every distinct state each
// cut may leave. The flushes `dropped` picks are modelled as lost; then the sweep goes from the
// last step back and stops at the first broken state.
Sweep SweepRun(const RunCase& c, Volume volume, const FlushPick& dropped = {}) {
  Sweep sweep;
  testsupport::LayerSnapshot newLayer;
  std::set<std::int64_t> lost; // the numbers of the calls that are the dropped flushes
  {
    Office office(c);
    FaultInjectingFileSystem counting;
    counting.ModelFlushes(true);
    counting.RecordLog(true);
    EXPECT_EQ(office.Run(counting), 0);
    sweep.steps = counting.Calls();
    newLayer = testsupport::SnapshotLayer(office.UserFolder());
    int matches = 0;
    for (const auto& op : counting.Log()) {
      if (dropped.which && dropped.which(op) && (dropped.nth == 0 || ++matches == dropped.nth))
        lost.insert(op.number);
    }
    EXPECT_EQ(dropped.which == nullptr, lost.empty()) << "no such flush\n" << counting.LogText();
  }
  EXPECT_GT(sweep.steps, 10);
  for (const char* index : {"point.qix", "point.sbn", "point.sbx"})
    EXPECT_FALSE(newLayer.at(index)) << "the old layer's " << index << " beside the new layer";
  const bool toFirst = !lost.empty();

  std::set<std::string> seen;
  for (std::int64_t step = 1; step <= sweep.steps + 1; ++step) {
    const std::int64_t k = toFirst ? sweep.steps + 2 - step : step;
    Office office(c);
    const auto oldLayer = testsupport::SnapshotLayer(office.UserFolder());
    FaultInjectingFileSystem twin;
    twin.RecordLog(true);
    PowerCut cut(twin, office.root.path(), volume);
    if (!lost.empty())
      cut.Drop(
          [&lost](const testsupport::FileOperation& op) { return lost.count(op.number) != 0; });
    cut.At(k);
    const int status = office.Run(twin);
    std::string when =
        "power cut at step " + std::to_string(k) + " of " + std::to_string(sweep.steps);
    if (k <= static_cast<std::int64_t>(twin.Log().size())) {
      const auto& op = twin.Log()[static_cast<std::size_t>(k - 1)];
      when +=
          ", before " + op.name + "(" + op.path + (op.path2.empty() ? "" : ", " + op.path2) + ")";
    }
    when += ", the run ended with " + std::to_string(status);

    for (std::size_t i = 0; i < cut.States(); ++i) {
      // The same disk after a run that said the same is checked once, whichever cut left it.
      if (!seen.insert(std::to_string(status == 0) + cut.Key(i)).second)
        continue;
#if defined(POWER_CUT_SAMPLE)
      // Under the sanitizers, one in POWER_CUT_SAMPLE of the new states without a journal
      // (where they are many).
      if (volume == Volume::PerFolder && lost.empty() && (seen.size() - 1) % POWER_CUT_SAMPLE != 0)
        continue;
#endif
      if (!cut.Leave(i)) {
        sweep.broken.push_back(when + ": the state cannot be made\n" + cut.Describe(i));
        return sweep;
      }
      ++sweep.states;
      const std::string state = when + "\n" + cut.Describe(i);
      if (const std::string wrong = Unsettled(office, status, oldLayer, newLayer); !wrong.empty()) {
        sweep.broken.push_back(wrong + "\n" + state);
        if (toFirst)
          return sweep;
      }
    }
  }
  return sweep;
}

struct SweepCase {
  RunCase run;
  Volume volume;
};

void PrintTo(const SweepCase& c, std::ostream* os) {
  *os << c.run.name;
}

class PowerCutSweep : public testing::TestWithParam<SweepCase> {};

TEST_P(PowerCutSweep, TheNextRunRestoresTheOldLayerOrKeepsTheNew) {
  const Sweep sweep = SweepRun(GetParam().run, GetParam().volume);
  EXPECT_EQ(sweep.broken.size(), 0u) << "of " << sweep.states << " states\n"
                                     << (sweep.broken.empty() ? "" : sweep.broken.front());
  std::printf("[ power    ] %s on a %s volume: %lld steps, %zu states\n", GetParam().run.name,
              GetParam().volume == Volume::Journalled ? "journalled" : "journal-less",
              static_cast<long long>(sweep.steps), sweep.states);
}

const RunCase kRunCases[] = {
    {"RegisterPointNewUser", Program::RegisterPoint, false},
    {"RegisterPointEarlierLayer", Program::RegisterPoint, true},
    {"AppendNewUser", Program::RegisterPointsAppend, false},
    {"AppendEarlierLayer", Program::RegisterPointsAppend, true},
    {"RegisterPointHeldLayer", Program::RegisterPoint, true, true},
    {"AppendHeldLayer", Program::RegisterPointsAppend, true, true},
    {"RegisterPointHeldLayerWithoutCpg", Program::RegisterPoint, true, true, true},
};

std::vector<SweepCase> SweepCases() {
  std::vector<SweepCase> cases;
  for (const Volume volume : {Volume::Journalled, Volume::PerFolder}) {
    for (const RunCase& run : kRunCases)
      cases.push_back({run, volume});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(WholeRun, PowerCutSweep, testing::ValuesIn(SweepCases()),
                         [](const testing::TestParamInfo<SweepCase>& info) {
                           return std::string(info.param.run.name) +
                                  (info.param.volume == Volume::Journalled ? "Journalled"
                                                                           : "WithoutJournal");
                         });

// Each flush a change makes is needed: with that one lost (answered, but nothing made durable),
// a power cut somewhere in the run leaves a state that is not settled into the old layer or the
// new one. On the volume kinds the case names.
struct NeededFlushCase {
  const char* name;
  RunCase run;
  std::vector<Volume> volumes;
  FlushPick flush;
};

void PrintTo(const NeededFlushCase& c, std::ostream* os) {
  *os << c.name;
}

bool FlushOf(const testsupport::FileOperation& op, const char* name, const std::string& tail) {
  return op.name == name && op.path.ends_with(tail);
}

const RunCase kEarlier{"RegisterPointEarlierLayer", Program::RegisterPoint, true};
const RunCase kHeld{"RegisterPointHeldLayer", Program::RegisterPoint, true, true};
const RunCase kHeldWithoutCpg{"RegisterPointHeldLayerWithoutCpg", Program::RegisterPoint, true,
                              true, true};
const std::vector<Volume> kBoth{Volume::Journalled, Volume::PerFolder};

const NeededFlushCase kNeededFlushes[] = {
    // The swap.
    {"TheNewFilesInStaged", kEarlier, kBoth, {[](const auto& op) {
       return FlushOf(op, "FlushFile", "") && op.path.find("/staged/") != std::string::npos;
     }}},
    {"TheMarkerOldOut", kEarlier, kBoth, {[](const auto& op) {
       return FlushOf(op, "FlushFile", "-change-1-old-out");
     }}},
    {"TheUsersFolderAtInPlace",
     kEarlier,
     kBoth,
     {[](const auto& op) { return FlushOf(op, "FlushFolder", "/" + kUser); }, 1}},
    // The way for a held layer.
    {"HeldTheNewFileMovedIn", kHeldWithoutCpg, kBoth, {[](const auto& op) {
       return FlushOf(op, "FlushFile", "") && op.path.find("/staged/") != std::string::npos;
     }}},
    {"HeldTheJournalCopies", kHeld, kBoth, {[](const auto& op) {
       return FlushOf(op, "FlushFile", "") && op.path.find("-journal.") != std::string::npos;
     }}},
    {"HeldTempAfterTheJournalCopies",
     kHeld,
     {Volume::PerFolder},
     {[](const auto& op) { return FlushOf(op, "FlushFolder", "/Temp"); }, 1}},
    {"HeldTheMarker",
     kHeld,
     kBoth,
     {[](const auto& op) { return FlushOf(op, "FlushFile", "-change-in-place-journal"); }, 1}},
    {"HeldTheUsersFolderAfterTheMarker",
     kHeld,
     kBoth,
     {[](const auto& op) { return FlushOf(op, "FlushFolder", "/" + kUser); }, 1}},
    {"HeldTheUsersFolderAfterTheMarkerIsRemoved",
     kHeld,
     kBoth,
     {[](const auto& op) { return FlushOf(op, "FlushFolder", "/" + kUser); }, 2}},
};

class NeededFlush : public testing::TestWithParam<NeededFlushCase> {};

TEST_P(NeededFlush, WithoutItSomeStateIsNotSettled) {
  for (const Volume volume : GetParam().volumes) {
    SCOPED_TRACE(volume == Volume::Journalled ? "journalled" : "without a journal");
    const Sweep sweep = SweepRun(GetParam().run, volume, GetParam().flush);
    EXPECT_FALSE(sweep.broken.empty()) << "every one of " << sweep.states << " states settled";
  }
}

INSTANTIATE_TEST_SUITE_P(Change, NeededFlush, testing::ValuesIn(kNeededFlushes),
                         [](const testing::TestParamInfo<NeededFlushCase>& info) {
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

// Earlier versions moved the old files into Temp/replaced/: a change one of them left is taken
// back from there, and the folder goes.
TEST(Journal, AChangeWithTheOldFilesInReplacedIsTakenBack) {
  DiedBeforeTheMark died;
  const std::string replaced = died.office.UserFolder() + "Temp/replaced/";
  std::filesystem::create_directory(replaced);
  int moved = 0;
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
    const std::string name = std::string("point") + ext;
    const std::string aside = died.office.UserFolder() + registration::LayerSwap::AsideName(name);
    if (testing_support::Exists(aside)) {
      std::filesystem::rename(aside, replaced + name);
      ++moved;
    }
  }
  ASSERT_GT(moved, 0);
  ASSERT_TRUE(died.Settle());
  EXPECT_EQ(testsupport::SnapshotLayer(died.office.UserFolder()), died.oldLayer);
  EXPECT_FALSE(testing_support::Exists(replaced));
}

// An old file's aside name with no change under way (a tidying that stopped midway, or anything
// else) does not stand in the way of the next change.
TEST(Journal, AnAsideNameWithNoChangeIsCleared) {
  Office office(RunCase{"", Program::RegisterPoint, true});
  const std::string aside = office.UserFolder() + registration::LayerSwap::AsideName("point.shp");
  testing_support::WriteBytes(aside, {'x'});
  ASSERT_EQ(office.Run(), 0);
  EXPECT_FALSE(testing_support::Exists(aside));
  EXPECT_TRUE(testsupport::InspectLayer(office.UserFolder() + "point").WholeAndAgreeing());
}

} // namespace
