// Another member of an office's group racing the runs: while registrations go on in a workspace
// shared by group (setgid, group-writable, umask 002), a helper keeps swapping the user's
// folder, its Temp/ and Temp's staged/ and replaced/ with symbolic links to a folder the runs
// must never reach. Whatever the timing, nothing in that folder changes, a run either registers
// its point in a whole layer (exit 0) or leaves the layer as it was (exit 1), and the layer a
// run without the attacker then finds holds exactly the points of the runs that said so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/LayerCheck.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUser = "surveyor";
constexpr int kRounds = 6;
constexpr int kRunsPerRound = 30;

// Everything under `folder` as text: each entry's kind, size, modification time and content,
// so that any change to it (made, removed, renamed, written, even touched) shows.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                       std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) {
      const auto bytes = testing_support::ReadBytes(e.path().string());
      what += " " + std::string(bytes.begin(), bytes.end());
    }
    entries[fs::relative(e.path(), folder).string()] = what;
  }
  return entries;
}

// The entries made, removed or changed between two snapshots.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  for (const auto& [path, what] : before) {
    const auto it = after.find(path);
    if (it == after.end())
      changed.push_back("removed " + path);
    else if (it->second != what)
      changed.push_back("changed " + path);
  }
  for (const auto& [path, what] : after) {
    if (before.find(path) == before.end())
      changed.push_back("made " + path);
  }
  return changed;
}

// A point's name, all of one width, so that no name is found inside another in the table.
std::string PointName(char kind, int number) {
  std::string digits = std::to_string(number);
  return kind + std::string(5 - std::min<std::size_t>(digits.size(), 5), '0') + digits;
}

// How many times `needle` occurs in `haystack`.
int Occurrences(const std::vector<std::uint8_t>& haystack, const std::string& needle) {
  int count = 0;
  const std::string text(haystack.begin(), haystack.end());
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++count;
  return count;
}

class RacingAttacker : public testing::Test {
protected:
  void SetUp() override {
    previousUmask_ = ::umask(002);
    ASSERT_EQ(::mkdir(workspace().c_str(), 0775), 0);
    ASSERT_EQ(::chmod(workspace().c_str(), 02775), 0);
    testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", workspace() + "/NewData");
    ::setenv("REGISTER_POINT_WORKSPACE", workspace().c_str(), 1);
    // A private folder of the victim's, with files of every name a run uses, where the links
    // point: a run that followed one would change it.
    ASSERT_EQ(::mkdir(decoy().c_str(), 0700), 0);
    for (const std::string sub :
         {"", "/Temp", "/staged", "/replaced", "/Temp/staged", "/Temp/replaced"}) {
      fs::create_directories(decoy() + sub);
      for (const char* name :
           {"point.shp", "point.shx", "point.dbf", "point.prj", "point.cpg",
            "point-change-1-old-out", "point-change-2-new-in", "point-change-3-in-place",
            "point@.dbf", "point.shp-old", "point.dbf-old"}) {
        const std::string text = "not the layer: " + sub + "/" + name + "\n";
        testing_support::WriteBytes(decoy() + sub + "/" + name,
                                    std::vector<std::uint8_t>(text.begin(), text.end()));
      }
    }
    templateFeatures_ = testsupport::InspectLayer(workspace() + "/NewData/point").shp.features;
  }
  void TearDown() override {
    ::unsetenv("REGISTER_POINT_WORKSPACE");
    ::umask(previousUmask_);
  }

  std::string workspace() const { return dir_.path() + "/ws"; }
  std::string decoy() const { return dir_.path() + "/private"; }
  std::string layer() const { return workspace() + "/" + kUser + "/point"; }

  // One registration of the point `name`: register-point (a new layer of the template and the
  // point) or register-points --append (the point added to the layer). Its exit status.
  int Register(const std::string& name, bool append) {
    const std::string said = dir_.path() + "/said";
    const std::string x = "-54395." + std::to_string(100 + runs_ % 900);
    if (!append) {
      return testsupport::RunProgram(std::string(BIN_DIR) + "/register-point",
                                     {kUser, name, x, "30965.011"}, said);
    }
    const std::string book = dir_.path() + "/book.txt";
    const std::string line = name + " " + x + " 30965.011\n";
    testing_support::WriteBytes(book, std::vector<std::uint8_t>(line.begin(), line.end()));
    return testsupport::RunProgram(std::string(BIN_DIR) + "/register-points",
                                   {"--append", "-q", kUser, book}, said);
  }

  // The layer holds whole files with the template's points and exactly the `expected` ones.
  void ExpectLayerHolds(const std::vector<std::string>& expected, const std::string& when) {
    const auto state = testsupport::InspectLayer(layer());
    ASSERT_TRUE(state.WholeAndAgreeing()) << when << "\n" << state.Describe();
    EXPECT_EQ(state.shp.features, templateFeatures_ + static_cast<std::int64_t>(expected.size()))
        << when;
    const auto table = testing_support::ReadBytes(layer() + ".dbf");
    for (const auto& name : expected)
      EXPECT_EQ(Occurrences(table, name), 1) << when << ": point " << name;
  }

  testing_support::TempFolder dir_;
  mode_t previousUmask_ = 0;
  std::int64_t templateFeatures_ = 0;
  int runs_ = 0;
};

TEST_F(RacingAttacker, RunsNeverLeaveTheirFoldersAndKeepTheirWord) {
  const auto before = Snapshot(decoy());
  std::vector<std::string> expected; // the points the layer holds, as the runs said
  int registered = 0, refused = 0;
  unsigned long swaps = 0;
  const unsigned seed =
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
  for (int round = 0; round < kRounds; ++round) {
    const std::string attackerSaid = dir_.path() + "/attacker-" + std::to_string(round);
    const auto attacker = testsupport::StartProgram(
        SWAP_FOLDERS, {workspace(), kUser, decoy(), std::to_string(seed + round)}, attackerSaid);
    for (int i = 0; i < kRunsPerRound; ++i, ++runs_) {
      // Mostly added points, so that a point lost on the way shows at the next check; now and
      // then a layer started anew from the template.
      const bool append = runs_ % 7 != 0;
      const std::string name = PointName('R', runs_);
      const int status = Register(name, append);
      ASSERT_TRUE(status == 0 || status == 1)
          << "run " << runs_ << " exit " << status << " (seed " << seed << ")";
      if (status == 1) {
        ++refused;
        continue;
      }
      ++registered;
      if (!append)
        expected.clear();
      expected.push_back(name);
    }
    ::kill(attacker, SIGTERM);
    ASSERT_EQ(testsupport::WaitProgram(attacker), 0) << "the attacker could not put a folder back";
    const auto said = testing_support::ReadBytes(attackerSaid);
    swaps += std::strtoul(std::string(said.begin(), said.end()).c_str(), nullptr, 10);

    // Without the attacker, a run settles whatever a refused run left and adds its point.
    const std::string check = PointName('C', round);
    ASSERT_EQ(Register(check, true), 0) << "after round " << round << " (seed " << seed << ")";
    expected.push_back(check);
    ExpectLayerHolds(expected, "after round " + std::to_string(round) + " (seed " +
                                   std::to_string(seed) + ")");
    EXPECT_EQ(Changed(before, Snapshot(decoy())), std::vector<std::string>{})
        << "a run changed a folder outside the workspace (round " << round << ", seed " << seed
        << ")";
  }
  // The attack took place, and it did not simply stop every run.
  EXPECT_GT(swaps, 100u);
  EXPECT_GT(registered, kRounds * kRunsPerRound / 10)
      << registered << " registered, " << refused << " refused";
  RecordProperty("registered", registered);
  RecordProperty("refused", refused);
  RecordProperty("swaps", static_cast<int>(swaps));
}

} // namespace
