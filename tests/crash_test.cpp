// A registration killed at any instant (SIGKILL on Linux, TerminateProcess on Windows) leaves
// each layer file either absent or whole, the files present all from one run (every run
// registers a point of its own, so a geometry from one run beside a record from another shows),
// and the next registration leaves a whole layer again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "convert/basConvert.h"
#include "platform/FileSystem.h"
#include "shapefile/clsDbfFile.h"
#include "shapefile/clsMainFile.h"
#include "support/ChildProcess.h"
#include "support/LayerCheck.h"
#include "support/PointTemplate.h"
#include "support/TempFolder.h"

namespace {

using namespace std::chrono;
using testsupport::InspectLayer;

#if defined(__SANITIZE_ADDRESS__)
// Every run is several times slower under the sanitizers, and a killed run reports nothing from
// them: a smaller layer proves the same there in bounded time.
constexpr std::int32_t kTemplatePoints = 20000;
constexpr int kKills = 100;
#elif defined(_WIN32)
// Under Wine every process takes a good part of a second to start and every file step costs
// more: a smaller layer and fewer kills, each as likely to land in any step of a run.
constexpr std::int32_t kTemplatePoints = 20000;
constexpr int kKills = 30;
#else
constexpr std::int32_t kTemplatePoints = 100000;
constexpr int kKills = 100;
#endif
constexpr int kKillsPerNormalRun = 4;
constexpr std::uint32_t kSeed = 8061;

const std::vector<std::string> kWords = {"surveyor", "K0", "-54000", "31000"};

// The words of run `n`: a point of its own, named after the run.
std::vector<std::string> WordsOfRun(int n) {
  return {kWords[0], "K" + std::to_string(n), std::to_string(-54000 - n),
          std::to_string(31000 + n)};
}

// When the layer's last record and last geometry are both there, they come from the same run:
// the record's name says which, and that run's point converts to the geometry.
void ExpectOneRun(const std::string& base, const std::string& when) {
  clsMainFile shp(platform::NativeFileSystem());
  clsDbfFile dbf(platform::NativeFileSystem());
  if (!(shp.Init(base + ".shp") && shp.FileRead() && dbf.Init(base + ".dbf") && dbf.FileRead()))
    return;
  if (shp.RecordCount() != dbf.RecordCount() || shp.RecordCount() == 0)
    return;
  std::string name = dbf.Value(dbf.RecordCount(), "TENNAME").value_or("");
  name.erase(name.find_last_not_of(' ') + 1);
  ASSERT_TRUE(name.size() > 1 && name[0] == 'K') << when << ": " << name;
  const auto words = WordsOfRun(std::stoi(name.substr(1)));
  double B = 0, L = 0, G = 0;
  basConvert::SD0_TKXY2BL(std::stod(words[2]), std::stod(words[3]), B, L, G, 7);
  const auto point = shp.PointRecord(shp.RecordCount());
  ASSERT_TRUE(point.has_value()) << when;
  EXPECT_EQ(point->X, L) << when << ": the geometry is not that of " << name;
  EXPECT_EQ(point->Y, B) << when << ": the geometry is not that of " << name;
}

// The name of the layer's last point, or empty when its table cannot be read.
std::string LastName(const std::string& base) {
  clsDbfFile dbf(platform::NativeFileSystem());
  if (!dbf.Init(base + ".dbf") || !dbf.FileRead() || dbf.RecordCount() == 0)
    return {};
  std::string name = dbf.Value(dbf.RecordCount(), "TENNAME").value_or("");
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// GIS software indexes the layer as it is: the index names the run whose layer it describes.
std::vector<std::uint8_t> IndexOf(const std::string& name) {
  const std::string text = "index of the layer of " + name;
  return {text.begin(), text.end()};
}
void IndexLayer(const std::string& base) {
  testing_support::WriteBytes(base + ".qix", IndexOf(LastName(base)));
}

// An index beside the layer is the one made of that layer, never of an older one.
void ExpectIndexOfThisLayer(const std::string& base, const std::string& when) {
  if (!testing_support::Exists(base + ".qix"))
    return;
  EXPECT_EQ(testing_support::ReadBytes(base + ".qix"), IndexOf(LastName(base)))
      << when << ": an index of another layer beside it";
}

// After a normal run: all three files whole, agreeing, holding the template and one point.
void ExpectRegistered(const std::string& base, const std::string& when) {
  const auto state = InspectLayer(base);
  EXPECT_TRUE(state.WholeAndAgreeing()) << when << "\n" << state.Describe();
  EXPECT_EQ(state.shp.features, kTemplatePoints + 1) << when;
  const std::string templateBase =
      base.substr(0, base.rfind('/', base.rfind('/') - 1)) + "/NewData/point";
  EXPECT_EQ(testsupport::TemplateRecordsKept(templateBase, base), "") << when;
  EXPECT_FALSE(testing_support::Exists(base + ".qix")) << when << ": the old layer's index stayed";
}

} // namespace

TEST(CrashSafety, KilledRunsLeaveWholeFilesAndTheNextRunRepairsTheLayer) {
  testing_support::TempFolder dir;
  const std::string program = testsupport::InstallProgram(BIN_DIR, dir.path());
  testsupport::WritePointTemplate(dir.path() + "/NewData/point", kTemplatePoints,
                                  std::string(BIN_DIR) + "/NewData/point.dbf");
  const std::string base = dir.path() + "/" + kWords[0] + "/point";

  // Whole runs first: the first makes the user's folders, and the quickest of them bounds the
  // kill instants (a run slowed down by a busy machine would send most kills past the end of
  // the runs that follow).
  std::int64_t runTime = 0;
  for (int run = 0; run < 3; ++run) {
    const auto start = steady_clock::now();
    ASSERT_EQ(testsupport::RunProgram(program, kWords), 0);
    const auto took = duration_cast<microseconds>(steady_clock::now() - start).count();
    runTime = run == 0 ? took : std::min(runTime, took);
    ExpectRegistered(base, "whole run " + std::to_string(run + 1));
  }

  std::mt19937 random(kSeed);
  // Kills until kKills of them have landed inside a run; a run that ends before its kill
  // counts as a normal run, and bounds the instants from then on: runs grow quicker when the
  // machine grows less busy, and kills past their end would prove nothing.
  int killedInFlight = 0;
  for (int attempt = 0; killedInFlight < kKills && attempt < 2 * kKills; ++attempt) {
    const std::int64_t delay = std::uniform_int_distribution<std::int64_t>(0, runTime)(random);
    if (InspectLayer(base).WholeAndAgreeing())
      IndexLayer(base);
    const auto child = testsupport::StartProgram(program, WordsOfRun(attempt + 1));
    std::this_thread::sleep_for(microseconds(delay));
    testsupport::KillProgram(child);
    const int status = testsupport::WaitProgram(child);
    const std::string when =
        "kill " + std::to_string(attempt) + " after " + std::to_string(delay) + " us";
    if (status == testsupport::kKilledStatus) {
      ++killedInFlight;
    } else {
      EXPECT_EQ(status, 0) << when << ": the run ended on its own";
      runTime = std::min(runTime, delay);
    }
    const auto state = InspectLayer(base);
    ASSERT_TRUE(state.PresentFilesWhole()) << when << "\n" << state.Describe();
    // Three whole files that disagree would pass for a layer; a missing one cannot.
    if (state.AllPresent()) {
      ASSERT_TRUE(state.WholeAndAgreeing()) << when << "\n" << state.Describe();
    }
    ExpectOneRun(base, when);
    if (state.AllPresent())
      ExpectIndexOfThisLayer(base, when);

    // Every killed run starts by recovering from what the kill before it left; a run left to
    // finish follows every few kills and the last, which keeps the test short.
    if (killedInFlight % kKillsPerNormalRun == 0 || killedInFlight == kKills) {
      ASSERT_EQ(testsupport::RunProgram(program, kWords), 0) << "the run after " << when;
      ExpectRegistered(base, "the run after " + when);
    }
  }
  EXPECT_EQ(killedInFlight, kKills) << "quickest run: " << runTime << " us";
}
