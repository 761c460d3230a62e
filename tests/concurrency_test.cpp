// Many registrations at once: for one user they take turns and leave one whole layer; for
// different users they do not disturb one another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/basConvert.h"
#include "platform/FileSystem.h"
#include "shapefile/clsDbfFile.h"
#include "shapefile/clsIndexFile.h"
#include "shapefile/clsMainFile.h"
#include "support/ChildProcess.h"
#include "support/LayerCheck.h"
#include "support/PointTemplate.h"
#include "support/TempFolder.h"

namespace {

// Big enough that eight runs overlap for a good while.
constexpr std::int32_t kTemplatePoints = 10000;
constexpr int kRuns = 8;

std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

struct Installation {
  testing_support::TempFolder dir;
  std::string program = testsupport::InstallProgram(BIN_DIR, dir.path());

  Installation() {
    testsupport::WritePointTemplate(dir.path() + "/NewData/point", kTemplatePoints,
                                    std::string(BIN_DIR) + "/NewData/point.dbf");
  }
  std::string Layer(const std::string& user) const { return dir.path() + "/" + user + "/point"; }

  // Starts one run per entry of `words` at once and returns each run's status and output.
  std::vector<std::pair<int, std::string>>
  RunAtOnce(const std::vector<std::vector<std::string>>& words) const {
    std::vector<testsupport::ChildId> pids;
    std::vector<std::string> outputs;
    for (std::size_t i = 0; i < words.size(); ++i) {
      outputs.push_back(dir.path() + "/output-" + std::to_string(i));
      std::remove(outputs.back().c_str());
      pids.push_back(testsupport::StartProgram(program, words[i], outputs.back()));
    }
    std::vector<std::pair<int, std::string>> results;
    for (std::size_t i = 0; i < pids.size(); ++i) {
      const int status = testsupport::WaitProgram(pids[i]);
      const auto text = testing_support::ReadBytes(outputs[i]);
      results.emplace_back(status, std::string(text.begin(), text.end()));
    }
    return results;
  }
};

// The user's layer holds the template, kept byte for byte, and the point of exactly one of
// `runs` (by name); its geometry, its record (name and typed coordinates) and the index (whose
// header carries the bounding box of the geometry) all come from that run.
void ExpectOneRegistration(const Installation& installed, const std::string& user,
                           const std::vector<std::vector<std::string>>& runs) {
  const std::string base = installed.Layer(user);
  const auto state = testsupport::InspectLayer(base);
  ASSERT_TRUE(state.WholeAndAgreeing()) << user << "\n" << state.Describe();
  EXPECT_EQ(state.shp.features, kTemplatePoints + 1) << user;
  EXPECT_EQ(testsupport::TemplateRecordsKept(installed.dir.path() + "/NewData/point", base), "")
      << user;

  clsDbfFile dbf(platform::NativeFileSystem());
  ASSERT_TRUE(dbf.Init(base + ".dbf") && dbf.FileRead()) << user;
  const auto name = Trim(dbf.Value(dbf.RecordCount(), "TENNAME").value_or(""));
  const auto run =
      std::find_if(runs.begin(), runs.end(), [&](const auto& words) { return words[1] == name; });
  ASSERT_NE(run, runs.end()) << user << ": last point is \"" << name << "\"";
  const auto& words = *run;
  EXPECT_EQ(Trim(dbf.Value(dbf.RecordCount(), "USER").value_or("")), user);
  EXPECT_EQ(std::stod(dbf.Value(dbf.RecordCount(), "X").value_or("nan")), std::stod(words[3]))
      << user << " " << name;
  EXPECT_EQ(std::stod(dbf.Value(dbf.RecordCount(), "Y").value_or("nan")), std::stod(words[2]))
      << user << " " << name;

  clsMainFile shp(platform::NativeFileSystem());
  ASSERT_TRUE(shp.Init(base + ".shp") && shp.FileRead()) << user;
  double B = 0, L = 0, G = 0;
  basConvert::SD0_TKXY2BL(std::stod(words[2]), std::stod(words[3]), B, L, G, 7);
  const auto point = shp.PointRecord(shp.RecordCount());
  ASSERT_TRUE(point.has_value()) << user;
  EXPECT_EQ(point->X, L) << user << ": the geometry is not that of " << name;
  EXPECT_EQ(point->Y, B) << user << ": the geometry is not that of " << name;

  clsIndexFile shx(platform::NativeFileSystem());
  ASSERT_TRUE(shx.Init(base + ".shx") && shx.FileRead()) << user;
  const auto* mainHeader = shp.FileHeader();
  const auto* indexHeader = shx.Header();
  ASSERT_TRUE(mainHeader != nullptr && indexHeader != nullptr);
  EXPECT_TRUE(mainHeader->Xmin == indexHeader->Xmin && mainHeader->Ymin == indexHeader->Ymin &&
              mainHeader->Xmax == indexHeader->Xmax && mainHeader->Ymax == indexHeader->Ymax)
      << user << ": the index's bounding box is not the geometry's";
}

} // namespace

TEST(Concurrency, RunsForOneUserAtOnceLeaveOneWholeRegistration) {
  Installation installed;
  // The first round also races to make the user's folders.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::vector<std::string>> words;
    for (int i = 0; i < kRuns; ++i) {
      // A point of each run's own, so that files of two runs side by side would show.
      words.push_back({"same", "R" + std::to_string(round) + "P" + std::to_string(i),
                       std::to_string(-54395 + 10 * i + round), std::to_string(30965 + 7 * i)});
    }
    const auto results = installed.RunAtOnce(words);
    for (std::size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i].first, 0)
          << "round " << round << " run " << i << ": " << results[i].second;
      EXPECT_EQ(results[i].second, "") << "round " << round << " run " << i;
    }
    ExpectOneRegistration(installed, "same", words);
  }
}

TEST(Concurrency, RunsForDifferentUsersAtOnceEachLeaveTheirOwnLayer) {
  Installation installed;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::vector<std::string>> words;
    for (int i = 0; i < kRuns; ++i) {
      words.push_back({"user" + std::to_string(i),
                       "R" + std::to_string(round) + "U" + std::to_string(i), "-54395.672",
                       "30965.011"});
    }
    const auto results = installed.RunAtOnce(words);
    for (std::size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i].first, 0)
          << "round " << round << " run " << i << ": " << results[i].second;
      EXPECT_EQ(results[i].second, "") << "round " << round << " run " << i;
    }
    for (int i = 0; i < kRuns; ++i) {
      ExpectOneRegistration(installed, words[i][0], {words[i]});
    }
  }
}
