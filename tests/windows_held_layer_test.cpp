// The programs while another program holds the user's layer open, as a GIS showing it does:
// this test process opens a layer file with a chosen share mode (never FILE_SHARE_DELETE) and
// keeps it open while register-point.exe and register-points.exe --append run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/WindowsApi.h"
#include "support/ChildProcess.h"
#include "support/LayerCheck.h"
#include "support/LayerSnapshot.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testsupport::LayerSnapshot;

std::string ReadText(const std::string& path) {
  const auto bytes = testing_support::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// A handle on a file as another program keeps it: opened for reading (and for writing where
// it lets others write), with the share mode given, closed with the object.
class HeldFile {
public:
  HeldFile(const std::string& path, DWORD share) {
    const auto wide = platform::NativePath(path);
    h_ = ::CreateFileW(wide->c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~HeldFile() {
    if (h_ != INVALID_HANDLE_VALUE)
      ::CloseHandle(h_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool Open() const { return h_ != INVALID_HANDLE_VALUE; }
  // The whole file as this handle reads it now, from the start.
  std::vector<std::uint8_t> ReadAll() const {
    std::vector<std::uint8_t> bytes;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h_, &size))
      return bytes;
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    OVERLAPPED at{};
    DWORD read = 0;
    if (!bytes.empty() &&
        !::ReadFile(h_, bytes.data(), static_cast<DWORD>(bytes.size()), &read, &at))
      bytes.clear();
    bytes.resize(read);
    return bytes;
  }

private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

struct RunResult {
  int status = -1;
  std::string err;
};

// A program folder with both programs, the template beside them, and user "gis" registered.
struct ProgramFolder {
  TempFolder dir;
  TempFolder output;
  int runs = 0;

  ProgramFolder() {
    testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", dir.path() + "/NewData");
    for (const char* program : {"register-point.exe", "register-points.exe"})
      fs::copy_file(std::string(BIN_DIR) + "/" + program, dir.path() + "/" + program);
    EXPECT_EQ(Point("OLD").status, 0);
  }
  std::string user() const { return dir.path() + "/gis/"; }
  std::string layer(const char* ext) const { return user() + "point" + ext; }

  testsupport::ChildId Start(const std::string& program, const std::vector<std::string>& args,
                             const std::string& err) {
    return testsupport::StartRedirected(dir.path() + "/" + program, args,
                                        {{}, output.path() + "/out", err, false, {}});
  }
  RunResult Run(const std::string& program, const std::vector<std::string>& args) {
    const std::string err = output.path() + "/" + std::to_string(++runs) + ".err";
    RunResult run;
    run.status = testsupport::WaitProgram(Start(program, args, err));
    run.err = ReadText(err);
    return run;
  }
  RunResult Point(const std::string& name) {
    return Run("register-point.exe", {"gis", name, "-54395.672", "30965.011"});
  }
  std::string Book(const std::string& text) {
    const std::string path = output.path() + "/" + std::to_string(++runs) + ".txt";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  RunResult Append(const std::string& text) {
    return Run("register-points.exe", {"--append", "gis", Book(text)});
  }
};

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

TEST(WindowsHeldLayer, HeldSharingReadAndWriteBothProgramsRegisterAndTheHolderReadsTheNewLayer) {
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "register-points --append" : "register-point");
    ProgramFolder program;
    const auto before = testsupport::InspectLayer(program.user() + "point");
    HeldFile dbf(program.layer(".dbf"), kShareReadWrite);
    HeldFile shp(program.layer(".shp"), kShareReadWrite);
    ASSERT_TRUE(dbf.Open() && shp.Open());
    const RunResult run =
        append ? program.Append("A1 -54395.672 30965.011\nA2 -54300 30900\n") : program.Point("P2");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto after = testsupport::InspectLayer(program.user() + "point");
    EXPECT_TRUE(after.WholeAndAgreeing()) << after.Describe();
    EXPECT_EQ(after.shp.features, append ? before.shp.features + 2 : 1);
    // The holder's handles read the new layer, whole.
    EXPECT_EQ(dbf.ReadAll(), testing_support::ReadBytes(program.layer(".dbf")));
    EXPECT_EQ(shp.ReadAll(), testing_support::ReadBytes(program.layer(".shp")));
  }
}

TEST(WindowsHeldLayer, HeldWithoutSharingWriteNothingChangesAndTheMessageNamesTheFile) {
  struct Case {
    const char* name;
    DWORD share;
  };
  for (const Case& c : {Case{"share read", FILE_SHARE_READ}, Case{"share none", 0}}) {
    for (const bool append : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (append ? ", register-points --append" : ""));
      ProgramFolder program;
      const LayerSnapshot before = testsupport::SnapshotLayer(program.user());
      RunResult run;
      {
        HeldFile dbf(program.layer(".dbf"), c.share);
        ASSERT_TRUE(dbf.Open());
        run = append ? program.Append("A1 -54395.672 30965.011\n") : program.Point("P2");
      }
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_TRUE(testsupport::SnapshotLayer(program.user()) == before)
          << testsupport::DescribeDifference(before, testsupport::SnapshotLayer(program.user()));
      EXPECT_NE(run.err.find("point.dbf"), std::string::npos) << run.err;
      EXPECT_TRUE(run.err.find("open in") != std::string::npos ||
                  run.err.find("開かれて") != std::string::npos)
          << run.err;
      // Closed, the next run registers.
      EXPECT_EQ(program.Point("P3").status, 0);
    }
  }
}

// register-points killed (TerminateProcess) at instants spread over its run, the layer held:
// the next run finds the old layer or the new one, whole, and registers.
TEST(WindowsHeldLayer, AKilledRewriteIsSettledByTheNextRun) {
  ProgramFolder program;
  std::string book;
  for (int i = 0; i < 5000; ++i)
    book += "K" + std::to_string(i) + " " + std::to_string(-54000 + i % 500) + " 31000\n";
  ASSERT_EQ(program.Append(book).status, 0);
  int killed = 0;
  for (int delay = 20; delay <= 800; delay += 60) {
    SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
    const auto old = testsupport::InspectLayer(program.user() + "point");
    {
      HeldFile dbf(program.layer(".dbf"), kShareReadWrite);
      HeldFile shx(program.layer(".shx"), kShareReadWrite);
      const auto child =
          program.Start("register-points.exe", {"--append", "gis", program.Book(book)}, {});
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      testsupport::KillProgram(child);
      if (testsupport::WaitProgram(child) == testsupport::kKilledStatus)
        ++killed;
    }
    // The next run (the layer still held) settles the folder first.
    HeldFile dbf(program.layer(".dbf"), kShareReadWrite);
    ASSERT_EQ(program.Append("N1 -54395.672 30965.011\n").status, 0);
    const auto after = testsupport::InspectLayer(program.user() + "point");
    EXPECT_TRUE(after.WholeAndAgreeing()) << after.Describe();
    const bool oldKept = after.shp.features == old.shp.features + 1;
    const bool newKept = after.shp.features == old.shp.features + 5001;
    EXPECT_TRUE(oldKept || newKept) << after.shp.features << " features after " << old.shp.features;
  }
  EXPECT_GT(killed, 0);
}

} // namespace
