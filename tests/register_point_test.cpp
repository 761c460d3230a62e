// The registration command end to end, against temporary program folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "shapefile/clsDbfFile.h"
#include "shapefile/clsIndexFile.h"
#include "shapefile/clsMainFile.h"
#include "support/LayerSnapshot.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using testing_support::Exists;
using testing_support::TempFolder;

namespace {

// A program folder holding the shipped template, as the build lays it out.
struct ProgramFolder {
  TempFolder dir;
  std::vector<platform::Message> messages;
  // Declared after messages, so it is destroyed first and the callback never outlives the vector
  // it appends to. The callback holds this, so the object has to stay where it was built.
  platform::ScopedMessageSink sink{[this](const platform::Message& m) { messages.push_back(m); }};

  // Each test gets its own copy of the template, so a test can delete a file under NewData without
  // spoiling the build's output for the others.
  ProgramFolder() {
    testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", path() + "/NewData");
  }
  const std::string& path() const { return dir.path(); }
  // Ends in a slash so that callers can append "point" or "Temp" directly. It only builds the path
  // and creates nothing.
  std::string user(const std::string& name) const { return path() + "/" + name + "/"; }

  // Runs the command inside the test process on the real file system. The words leave out the
  // program's name, and messages pile up over several runs until a test clears them.
  int Run(const std::vector<std::string>& words) {
    return basMain::Main(platform::NativeFileSystem(), path(), words);
  }
};

// Reads a finished layer back through the project's own shapefile classes. A test has to assert
// loaded before it looks at records, because the && chain stops at the first file that fails and
// leaves the later ones unread.
struct Layer {
  clsMainFile shp{platform::NativeFileSystem()};
  clsIndexFile shx{platform::NativeFileSystem()};
  clsDbfFile dbf{platform::NativeFileSystem()};
  bool loaded = false;

  explicit Layer(const std::string& base) {
    loaded = shp.Init(base + ".shp") && shp.FileRead() && shx.Init(base + ".shx") &&
             shx.FileRead() && dbf.Init(base + ".dbf") && dbf.FileRead();
  }
  std::string value(int n, const char* field) const {
    return dbf.Value(n, field).value_or("<none>");
  }
};

// Strips blanks only, not tabs. A string of blanks is emptied by the first erase; the second then
// finds npos, and npos + 1 wraps to 0, which is a valid position in an empty string.
std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// User, point name, X, Y in command-line order. X is the northing and Y the easting, the
// surveyor's convention, which is the reverse of the layer's X and Y fields.
const std::vector<std::string> kSample = {"a", "1001A", "-54395.672", "30965.011"};

} // namespace

TEST(RegisterPoint, SampleRegistersOnePointWithItsAttributes) {
  ProgramFolder program;
  ASSERT_EQ(program.Run(kSample), basMain::kRegistered);
  EXPECT_TRUE(program.messages.empty());
  EXPECT_TRUE(fs::is_directory(program.user("a") + "Temp"));

  Layer layer(program.user("a") + "point");
  ASSERT_TRUE(layer.loaded);
  ASSERT_EQ(layer.shp.RecordCount(), 1);
  ASSERT_EQ(layer.shx.RecordCount(), 1);
  ASSERT_EQ(layer.dbf.RecordCount(), 1);
  const auto p = layer.shp.PointRecord(1);
  ASSERT_TRUE(p.has_value());
  // The tolerance is half a unit in the eighth decimal, the last one given here; in latitude that
  // is about half a millimetre on the ground.
  EXPECT_NEAR(p->X, 137.50802888, 5e-9); // longitude
  EXPECT_NEAR(p->Y, 35.50921580, 5e-9);  // latitude
  EXPECT_EQ(layer.value(1, "ID"), "         1");
  EXPECT_EQ(Trim(layer.value(1, "TENNAME")), "1001A");
  // The two typed numbers change places in the table: the second word goes to field X and the
  // first to field Y, each right-aligned in 14 characters.
  EXPECT_EQ(layer.value(1, "X"), "     30965.011"); // the typed easting
  EXPECT_EQ(layer.value(1, "Y"), "    -54395.672"); // the typed northing
  EXPECT_EQ(Trim(layer.value(1, "USER")), "a");

  // The header's box is the point, the index points at it, and no backup is left behind.
  const auto* header = layer.shp.FileHeader();
  // Compared exactly, without a tolerance: with a single point the box has to hold the very same
  // doubles as the record.
  EXPECT_EQ(header->Xmin, p->X);
  EXPECT_EQ(header->Ymax, p->Y);
  // Shapefile offsets count 16-bit words, so the first record, right after the 100-byte header, is
  // at 100 / 2 = 50.
  EXPECT_EQ(layer.shx.Record(1)->Offset, 50);
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    EXPECT_FALSE(Exists(program.user("a") + "point@" + ext)) << ext;
  }
  for (const char* ext : {".prj", ".cpg"}) {
    EXPECT_EQ(testing_support::ReadBytes(program.user("a") + "point" + ext),
              testing_support::ReadBytes(program.path() + "/NewData/point" + ext));
  }
}

TEST(RegisterPoint, ASecondRunStartsAgainFromTheTemplate) {
  ProgramFolder program;
  ASSERT_EQ(program.Run(kSample), basMain::kRegistered);
  // Words after the fourth are accepted and have no effect. A count of 1 and an ID of 1 below show
  // that the first run's point was replaced, not added to.
  ASSERT_EQ(program.Run({"a", "1002B", "-54000", "31000", "ignored", "words"}),
            basMain::kRegistered);
  Layer layer(program.user("a") + "point");
  ASSERT_TRUE(layer.loaded);
  ASSERT_EQ(layer.dbf.RecordCount(), 1);
  EXPECT_EQ(Trim(layer.value(1, "TENNAME")), "1002B");
  EXPECT_EQ(layer.value(1, "ID"), "         1");
}

TEST(RegisterPoint, JapanesePointAndUserNamesAreKept) {
  ProgramFolder program;
  ASSERT_EQ(program.Run({"測量士", "基準点１", "-54395.672", "30965.011"}), basMain::kRegistered);
  Layer layer(program.user("測量士") + "point");
  ASSERT_TRUE(layer.loaded);
  EXPECT_EQ(Trim(layer.value(1, "TENNAME")), "基準点１");
  EXPECT_EQ(Trim(layer.value(1, "USER")), "測量士");
}

TEST(RegisterPoint, AnExistingUserFolderWithoutTempGetsOne) {
  ProgramFolder program;
  fs::create_directory(program.user("b"));
  // Coordinates 0 0 are the origin of the plane system, a valid point and not a missing value.
  ASSERT_EQ(program.Run({"b", "P1", "0", "0"}), basMain::kRegistered);
  EXPECT_TRUE(fs::is_directory(program.user("b") + "Temp"));
  Layer layer(program.user("b") + "point");
  ASSERT_TRUE(layer.loaded);
  EXPECT_EQ(layer.dbf.RecordCount(), 1);
}

TEST(RegisterPoint, AReadOnlyLayerFileIsReportedAndNothingIsRegistered) {
  ProgramFolder program;
  ASSERT_EQ(program.Run(kSample), basMain::kRegistered);
  const std::string shp = program.user("a") + "point.shp";
  const auto before = testing_support::ReadBytes(shp);
  // Removes write permission for everyone, the owner included, after the first run has made the
  // file.
  ASSERT_EQ(::chmod(shp.c_str(), 0444), 0);

  EXPECT_EQ(program.Run({"a", "1002B", "-54000", "31000"}), basMain::kNotRegistered);
  // No clear is needed before this count, since a successful run reports nothing; the one message
  // belongs to the second run.
  ASSERT_EQ(program.messages.size(), 1u);
  EXPECT_EQ(program.messages[0].text, "ファイルが読取専用になっています。[" + shp + "]");
  EXPECT_EQ(program.messages[0].title, "図形編集");
  EXPECT_EQ(testing_support::ReadBytes(shp), before);
}

TEST(RegisterPoint, AMissingTemplateIsReportedAndLeavesTheLayerAsItWas) {
  ProgramFolder program;
  ASSERT_EQ(program.Run(kSample), basMain::kRegistered);
  // Taken before the template is damaged, so the comparison at the end covers the layer as the
  // first run left it.
  const auto before = testsupport::SnapshotLayer(program.user("a"));
  fs::remove(program.path() + "/NewData/point.shp");
  program.messages.clear();

  EXPECT_EQ(program.Run({"a", "1002B", "-54000", "31000"}), basMain::kNotRegistered);
  ASSERT_EQ(program.messages.size(), 1u);
  EXPECT_EQ(program.messages[0].text,
            "ファイルが存在しません。[" + program.path() + "/NewData/point.shp]");
  EXPECT_EQ(program.messages[0].title, "図形編集");
  EXPECT_EQ(testsupport::SnapshotLayer(program.user("a")), before);
}

TEST(RegisterPoint, BadCommandLinesTouchNothing) {
  // Each row spoils one thing: too few words, then the user name, the point name, a coordinate,
  // and last the length. In code page 932 a kanji takes two bytes, so 20 of them fill a 40-byte
  // field and one more is refused.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a", "1001A", "-54395.672"},
      {"", "1001A", "1", "2"},
      {".", "1001A", "1", "2"},
      {"..", "1001A", "1", "2"},
      {"a/b", "1001A", "1", "2"},
      {"a\\b", "1001A", "1", "2"},
      {"a=b", "1001A", "1", "2"},
      // Names Windows cannot give a folder, refused on every platform so that a layer made on
      // one can be copied to the other.
      {"CON", "1001A", "1", "2"},
      {"prn", "1001A", "1", "2"},
      {"Aux.txt", "1001A", "1", "2"},
      {"nul.tar.gz", "1001A", "1", "2"},
      {"COM1", "1001A", "1", "2"},
      {"com9.x", "1001A", "1", "2"},
      {"LPT1", "1001A", "1", "2"},
      {"lpt9", "1001A", "1", "2"},
      {"a<b", "1001A", "1", "2"},
      {"a>b", "1001A", "1", "2"},
      {"a:b", "1001A", "1", "2"},
      {"\"a", "1001A", "1", "2"},
      {"a|b", "1001A", "1", "2"},
      {"a?", "1001A", "1", "2"},
      {"*", "1001A", "1", "2"},
      {"a.", "1001A", "1", "2"},
      {"a...", "1001A", "1", "2"},
      {"a ", "1001A", "1", "2"},
      {"a\x01", "1001A", "1", "2"},
      {"\xff\xfe", "1001A", "1", "2"},
      {"😀", "1001A", "1", "2"},
      {"a", "", "1", "2"},
      {"a", "P=1", "1", "2"},
      {"a", "P\t1", "1", "2"},
      {"a", "P\n1", "1", "2"},
      {"a", "点😀", "1", "2"},
      {"a", "1001A", "nan", "2"},
      {"a", "1001A", "1", "inf"},
      {"a", "1001A", "0x10", "2"},
      {"a", "1001A", "1,5", "2"},
      {"a", "1001A", "12a", "2"},
      {"a", "1001A", "", "2"},
      // The template's folder is no user's, in any letter case.
      {"NewData", "1001A", "1", "2"},
      {"newdata", "1001A", "1", "2"},
      {"NEWDATA", "1001A", "1", "2"},
      // Longer than the template's fields (40 bytes each), counted in code page 932 bytes.
      {std::string(41, 'u'), "1001A", "1", "2"},
      {"a", std::string(41, 'p'), "1", "2"},
      {"a", "点点点点点点点点点点点点点点点点点点点点点", "1", "2"},
  };
  for (const auto& words : cases) {
    ProgramFolder program;
    // Counts the direct entries once the template is in place, which is NewData alone. A user
    // folder made by a refused command would raise the count from 1 to 2.
    const auto before = std::distance(fs::directory_iterator(program.path()), {});
    EXPECT_EQ(program.Run(words), basMain::kBadCommandLine)
        << (words.empty() ? "(no words)" : words[0] + " " + (words.size() > 1 ? words[1] : ""));
    EXPECT_EQ(std::distance(fs::directory_iterator(program.path()), {}), before);
  }
}

// Names that only look like the ones Windows keeps are users like any other.
TEST(RegisterPoint, NamesNearWindowsDeviceNamesAreUsers) {
  // Near misses of the refused names: two digits after COM, no digit after LPT, a longer word
  // starting with CON, a digit after nul. A dot is refused only at the end of a name, so "a.b" and
  // ".a" pass.
  for (const char* user : {"COM10", "LPT", "CONSOLE", "nul1", "a.b", ".a", "測量士"}) {
    ProgramFolder program;
    EXPECT_EQ(program.Run({user, "1001A", "1", "2"}), basMain::kRegistered) << user;
    // Through the file seam: its paths are UTF-8 on every platform.
    EXPECT_TRUE(platform::NativeFileSystem().PlainFileExists(program.user(user) + "point.shp"))
        << user;
  }
}

TEST(RegisterPoint, APointThatCannotBePlacedIsNotRegistered) {
  // 1e308 faults inside the conversion; 4e7 m north is beyond the pole.
  for (const char* x : {"1e308", "4e7"}) {
    ProgramFolder program;
    // Both values are well-formed numbers, so the command line is accepted and the result is
    // kNotRegistered, not kBadCommandLine. A quarter meridian is about 1e7 m, which puts 4e7 far
    // past the pole.
    EXPECT_EQ(program.Run({"a", "P", x, "0"}), basMain::kNotRegistered) << x;
    EXPECT_FALSE(Exists(program.user("a"))) << x;
  }
}

TEST(SplitWords, SplitsAtEveryBlank) {
  using V = std::vector<std::string>;
  EXPECT_EQ(basMain::SplitWords("a 1001A -1 2"), (V{"a", "1001A", "-1", "2"}));
  // Blanks are not merged: n blanks always give n + 1 words, so two in a row enclose an empty one.
  // By the same rule an empty line is one empty word, not none.
  EXPECT_EQ(basMain::SplitWords("a  1001A -1 2"), (V{"a", "", "1001A", "-1", "2"}));
  EXPECT_EQ(basMain::SplitWords(""), (V{""}));
  EXPECT_EQ(basMain::SplitWords("a "), (V{"a", ""}));
}

// The program itself, as another application starts it, through the shell. (On Windows:
// windows_programs_test.)
#if !defined(_WIN32)
namespace {

struct RunResult {
  int status;
  std::string output;
};

// The folder is quoted for the shell but args is not, so the shell splits args and a test can put
// its own quotes in it. A status of -1 means that the program did not start or did not exit
// normally.
RunResult RunProgram(const std::string& programFolder, const std::string& args) {
  // popen reads standard output only; 2>&1 brings the error messages into the same text.
  const std::string command = "'" + programFolder + "/register-point' " + args + " 2>&1";
  RunResult result{-1, {}};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr)
    return result;
  char buffer[4096];
  size_t n;
  // Reads to the end before pclose, so a program with much to say is never left blocked on a full
  // pipe.
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, n);
  const int raw = ::pclose(pipe);
  // The exit code is only meaningful after a normal exit; a program ended by a signal is reported
  // as -1.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

// Puts the executable beside a copy of the template, because the program looks for NewData in its
// own folder. copy_file carries the permissions over, so the copy can be run.
struct InstalledProgram {
  TempFolder dir;
  InstalledProgram() {
    testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", dir.path() + "/NewData");
    fs::copy_file(std::string(BIN_DIR) + "/register-point", dir.path() + "/register-point");
  }
};

} // namespace

TEST(RegisterPointProgram, RegistersSilentlyBesideItself) {
  InstalledProgram program;
  const auto r = RunProgram(program.dir.path(), "a 1001A -54395.672 30965.011");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
  EXPECT_TRUE(Exists(program.dir.path() + "/a/point.shp"));
}

TEST(RegisterPointProgram, ADoubledBlankShiftsTheWords) {
  InstalledProgram program;
  // The quoted argument holds two blanks: the point name becomes empty, X "1001A".
  const auto r = RunProgram(program.dir.path(), "'a ' 1001A -54395.672 30965.011");
  // The arguments are joined with blanks and split again: "a  1001A -54395.672 30965.011" gives
  // "a", "", "1001A" and so on, and the empty point name is refused.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("usage"), std::string::npos);
  EXPECT_FALSE(Exists(program.dir.path() + "/a"));
}

TEST(RegisterPointProgram, ExitStatusSaysWhetherThePointWasRegistered) {
  InstalledProgram program;
  // Status 2 is a command line that cannot be used, 1 a point that could not be registered, 0 a
  // registered one.
  EXPECT_EQ(RunProgram(program.dir.path(), "a 1001A").status, 2);
  EXPECT_EQ(RunProgram(program.dir.path(), "a P 1e308 0").status, 1);
  EXPECT_EQ(RunProgram(program.dir.path(), "a P 0 0").status, 0);
}

// An independent reader: GDAL sees the point, its attributes and the CRS.
TEST(RegisterPointInterop, GdalReadsTheLayer) {
  // The shell's command -v succeeds only if ogrinfo is on the path; without it the test is
  // skipped, not failed.
  if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ogrinfo not installed";
  ProgramFolder program;
  ASSERT_EQ(program.Run({"a", "基準点A", "-54395.672", "30965.011"}), basMain::kRegistered);
  const std::string command = "ogrinfo -ro -al '" + program.user("a") + "point.shp' 2>&1";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  ::pclose(pipe);
  EXPECT_NE(out.find("Feature Count: 1"), std::string::npos) << out;
  // The position is checked before it is used, because sscanf below starts reading there.
  // Longitude comes first in the geometry, then latitude.
  const auto at = out.find("POINT (");
  ASSERT_NE(at, std::string::npos) << out;
  double lon = 0, lat = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "POINT (%lf %lf)", &lon, &lat), 2) << out;
  EXPECT_NEAR(lon, 137.50802888, 5e-9);
  EXPECT_NEAR(lat, 35.50921580, 5e-9);
  EXPECT_NE(out.find("TENNAME (String) = 基準点A"), std::string::npos) << out;
  EXPECT_NE(out.find("USER (String) = a"), std::string::npos) << out;
  // The coordinate system reaches GDAL through the .prj file copied from the template.
  EXPECT_NE(out.find("ID[\"EPSG\",6668]"), std::string::npos) << out;
}
#endif
