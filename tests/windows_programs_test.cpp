// The Windows programs end to end, started as another Windows program starts them: the
// command line as UTF-16 text, standard error redirected (so a warning is a line there, not a
// message box), the exit status read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/WindowsApi.h"
#include "shapefile/clsDbfFile.h"
#include "support/ChildProcess.h"
#include "support/LayerSnapshot.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

struct RunResult {
  int status = -1;
  std::string out, err;
};

std::string ReadText(const std::string& path) {
  const auto bytes = testing_support::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// A program folder: register-point.exe and register-points.exe with the template beside them.
struct ProgramFolder {
  TempFolder dir;
  ProgramFolder() {
    testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", path() + "/NewData");
    for (const char* program : {"register-point.exe", "register-points.exe"})
      fs::copy_file(std::string(BIN_DIR) + "/" + program, path() + "/" + program);
  }
  const std::string& path() const { return dir.path(); }
  std::string user(const std::string& name) const { return path() + "/" + name + "/"; }

  // Runs `program` with `argumentText` as the rest of its command line. Its output files are
  // kept in a folder of their own, new for each run.
  RunResult Start(const std::string& program, const std::string& argumentText) {
    const std::string prefix = output.path() + "/" + std::to_string(++runs);
    RunResult run;
    run.status = testsupport::WaitProgram(testsupport::StartWithArgumentText(
        path() + "/" + program, argumentText, {{}, prefix + ".out", prefix + ".err", false, {}}));
    run.out = ReadText(prefix + ".out");
    run.err = ReadText(prefix + ".err");
    return run;
  }
  TempFolder output;
  int runs = 0;
};

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// The layer's attribute records as "TENNAME USER" texts.
std::vector<std::string> Records(const std::string& folder) {
  clsDbfFile table(platform::NativeFileSystem());
  std::vector<std::string> records;
  if (!table.Init(folder + "point.dbf") || !table.FileRead())
    return {"<unreadable>"};
  for (std::int32_t n = 1; n <= table.RecordCount(); ++n) {
    records.push_back(Trimmed(table.Value(n, "TENNAME").value_or("?")) + " " +
                      Trimmed(table.Value(n, "USER").value_or("?")));
  }
  return records;
}

TEST(WindowsPrograms, RegisterPointTakesJapaneseWordsFromTheCommandLine) {
  ProgramFolder program;
  const RunResult run = program.Start("register-point.exe", "測量士 基準点１ -54395.672 30965.011");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fs::is_directory(fs::u8path(program.user("測量士") + "Temp")));
  EXPECT_EQ(Records(program.user("測量士")), (std::vector<std::string>{"基準点１ 測量士"}));
}

// The words are the argument text split at every blank, whatever quotes it holds.
TEST(WindowsPrograms, RegisterPointSplitsTheArgumentTextAtEveryBlank) {
  struct Case {
    const char* argumentText;
    int status;
  };
  const Case cases[] = {
      {"a 1001A -54395.672 30965.011", 0},
      {"a 1001A -54395.672 30965.011 extra words", 0},
      {"a  1001A -54395.672 30965.011", 2}, // a doubled blank: the point name is empty
      {"a 1001A -54395.672", 2},
      {"\"a b\" P 0 0", 2}, // the word "a holds a quote, which no folder name may
      {"CON P 0 0", 2},
      {"a P 1e308 0", 1},
  };
  for (const Case& c : cases) {
    ProgramFolder program;
    const RunResult run = program.Start("register-point.exe", c.argumentText);
    EXPECT_EQ(run.status, c.status) << c.argumentText << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.argumentText;
    if (c.status == 2) {
      EXPECT_FALSE(fs::exists(program.user("a"))) << c.argumentText;
    }
  }
}

// The read-only attribute on a layer file: the warning on standard error (redirected, so no
// box waits for a person), exit status 1, and the layer exactly as it was.
TEST(WindowsPrograms, AReadOnlyLayerFileIsAWarningAndTheLayerStaysAsItWas) {
  for (const char* ext : {".shp", ".dbf"}) {
    ProgramFolder program;
    ASSERT_EQ(program.Start("register-point.exe", "a 1001A -54395.672 30965.011").status, 0);
    const std::string file = program.user("a") + "point" + ext;
    ASSERT_TRUE(::SetFileAttributesW(platform::NativePath(file)->c_str(), FILE_ATTRIBUTE_READONLY));
    const auto before = testsupport::SnapshotLayer(program.user("a"));

    const RunResult run = program.Start("register-point.exe", "a 1002B -54000 31000");
    EXPECT_EQ(run.status, 1) << ext;
    EXPECT_EQ(run.err, "図形編集: ファイルが読取専用になっています。[" + file + "]\n") << ext;
    const auto after = testsupport::SnapshotLayer(program.user("a"));
    EXPECT_EQ(after, before) << testsupport::DescribeDifference(before, after);
    ::SetFileAttributesW(platform::NativePath(file)->c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// register-points: a field book named in Japanese, a workspace named by the environment.
TEST(WindowsPrograms, RegisterPointsReadsAFieldBookByItsWindowsName) {
  ProgramFolder program;
  TempFolder workspace;
  testing_support::CopyFolder(program.path() + "/NewData", workspace.path() + "/NewData");
  const std::string book = workspace.path() + "/野帳 一日目.txt";
  std::ofstream(fs::u8path(book), std::ios::binary) << "NAME X Y\r\n"
                                                    << "基準点A -54395.672 30965.011\r\n"
                                                    << "基準点B -54000 31000\r\n";
  ASSERT_TRUE(::SetEnvironmentVariableW(L"REGISTER_POINT_WORKSPACE",
                                        platform::Widen(workspace.path())->c_str()));
  const RunResult run = program.Start("register-points.exe", "測量士 \"" + book + "\"");
  ::SetEnvironmentVariableW(L"REGISTER_POINT_WORKSPACE", nullptr);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Records(workspace.path() + "/測量士/"),
            (std::vector<std::string>{"基準点A 測量士", "基準点B 測量士"}));
  EXPECT_FALSE(fs::exists(fs::u8path(program.user("測量士"))));
}

} // namespace
