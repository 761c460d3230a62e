// What exit 0 promises: every point is in the layer exactly as typed. A value that the table
// would store cut short, a layer that --append would lose, a template whose layout the run
// would fill wrongly: each refuses the run and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "driver/RegisterPoints.h"
#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "shapefile/clsDbfFile.h"
#include "support/BigEndian.h"
#include "support/ChildProcess.h"
#include "support/LayerSnapshot.h"
#include "support/PointTemplate.h"
#include "support/TableHeader.h"
#include "support/TempFolder.h"
#include "support/TemplateWorkspace.h"

namespace fs = std::filesystem;
using testing_support::Exists;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;
using testsupport::SnapshotLayer;

namespace {

// The fields of the shipped template, in order.
enum Field { kId, kTenname, kX, kY, kUser };

struct Workspace : testing_support::TemplateWorkspace {
  std::string user(const std::string& name = "u") const { return path() + "/" + name + "/"; }
  void PatchTemplateTable(const std::function<void(std::vector<std::uint8_t>&)>& patch) const {
    auto dbf = ReadBytes(templateFile(".dbf"));
    patch(dbf);
    WriteBytes(templateFile(".dbf"), dbf);
  }
  // register-points with `args`; what it wrote to standard error and showed goes to `said`.
  int Points(const std::vector<std::string>& args, std::string* said = nullptr) {
    return Capture(
        [&] {
          return registration::RegisterPointsMain(platform::NativeFileSystem(), path(), args);
        },
        said);
  }
  // register-point with `words`.
  int Point(const std::vector<std::string>& words, std::string* said = nullptr) {
    return Capture([&] { return basMain::Main(platform::NativeFileSystem(), path(), words); },
                   said);
  }

private:
  int Capture(const std::function<int()>& run, std::string* said) {
    messages.clear();
    testing::internal::CaptureStderr();
    const int status = run();
    std::string text = testing::internal::GetCapturedStderr();
    for (const auto& m : messages)
      text += m.text + "\n";
    if (said)
      *said = text;
    return status;
  }
};

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i)
    text += piece;
  return text;
}

std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The TENNAME of every record of the user's layer, in order.
std::vector<std::string> StoredNames(const std::string& folder) {
  clsDbfFile dbf(platform::NativeFileSystem());
  std::vector<std::string> names;
  if (!dbf.Init(folder + "point.dbf") || !dbf.FileRead())
    return names;
  for (std::int32_t n = 1; n <= dbf.RecordCount(); ++n)
    names.push_back(Trim(dbf.Value(n, "TENNAME").value_or("?")));
  return names;
}

// Names are measured in the bytes the table stores: code page 932, where a kanji takes two
// bytes and a half-width kana one, though UTF-8 takes three for either. TENNAME is 40 bytes.
TEST(StoredValues, NamesAreMeasuredInTheTablesCodePage) {
  const std::string kana40 = Repeat("ｱ", 40); // 40 bytes in code page 932, 120 in UTF-8
  struct Case {
    std::string name;
    bool fits;
  };
  const Case cases[] = {
      {Repeat("A", 39), true},
      {Repeat("A", 40), true},
      {Repeat("A", 41), false},
      {Repeat("A", 42), false},
      {Repeat("点", 19) + "A", true}, // 39
      {Repeat("点", 20), true},       // 40
      {Repeat("点", 20) + "A", false},
      {Repeat("点", 21), false}, // 42
      {Repeat("ｱ", 39), true},
      {kana40, true},
      {Repeat("ｱ", 41), false},
      {"A" + Repeat("点", 20), false}, // 41
      {Repeat("ｱ", 2) + Repeat("点", 20), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In a book whose longest name in UTF-8 is another one.
    Workspace w;
    const auto book = w.Write("book.txt", kana40 + " 1 1\n" + c.name + " 2 2\n");
    std::string said;
    EXPECT_EQ(w.Points({"u", book}, &said), c.fits ? 0 : 2) << said;
    if (c.fits) {
      EXPECT_EQ(StoredNames(w.user()), (std::vector<std::string>{kana40, c.name}));
    } else {
      EXPECT_NE(said.find(book + ":2: "), std::string::npos) << said;
      EXPECT_NE(said.find("TENNAME"), std::string::npos) << said;
      EXPECT_NE(said.find("40 bytes"), std::string::npos) << said;
      EXPECT_EQ(said.find(book + ":1:"), std::string::npos) << said;
      EXPECT_FALSE(Exists(w.user()));
    }
    // Alone, through register-point.
    Workspace single;
    EXPECT_EQ(single.Point({"u", c.name, "0", "0"}, &said), c.fits ? 0 : 2) << said;
    if (c.fits) {
      EXPECT_EQ(StoredNames(single.user()), std::vector<std::string>{c.name});
    } else {
      EXPECT_FALSE(Exists(single.user()));
    }
  }
}

// A table that says it holds UTF-8 measures names in UTF-8: there the half-width kana are the
// wide ones.
TEST(StoredValues, AUtf8TableMeasuresNamesInUtf8) {
  Workspace w;
  w.Write("NewData/point.cpg", "UTF-8");
  const auto book = w.Write("book.txt", Repeat("A", 39) + " 1 1\n" + Repeat("ｱ", 14) + " 2 2\n");
  std::string said;
  EXPECT_EQ(w.Points({"u", book}, &said), 2) << said;
  EXPECT_NE(said.find(book + ":2: "), std::string::npos) << said;
  // In the table's own terms: 14 kana take 2 bytes each in code page 932, 3 in UTF-8.
  EXPECT_NE(said.find("(UTF-8 table: 42 bytes, the field holds 40 bytes)"), std::string::npos)
      << said;
  EXPECT_FALSE(Exists(w.user()));
  const auto fitting = w.Write("fits.txt", Repeat("A", 40) + " 1 1\n" + Repeat("ｱ", 13) + " 2 2\n");
  EXPECT_EQ(w.Points({"u", fitting}, &said), 0) << said;
  EXPECT_EQ(StoredNames(w.user()), (std::vector<std::string>{Repeat("A", 40), Repeat("ｱ", 13)}));
}

// Narrowed number fields: the typed northing goes to Y, the easting to X. The widest value of
// a book may be its largest or its most negative, in either field, on any line.
TEST(StoredValues, NumbersWiderThanTheirFieldsAreRefusedWithTheirLine) {
  struct Case {
    const char* what;
    Field field;
    int width;
    int decimals;
    std::string book;
    int line; // 0: everything fits
    const char* says;
  };
  const Case cases[] = {
      {"most negative northing", kY, 10, 3, "A 100 0\nB -100000.5 0\nC 5 5\n", 2,
       "field Y of the template, which is 10 bytes wide with 3 decimals"},
      {"largest northing", kY, 9, 3, "A -1 0\nB 5 0\nC 100000.5 0\n", 3,
       "field Y of the template, which is 9 bytes wide with 3 decimals"},
      {"most negative easting", kX, 9, 3, "A 0 5\nB 0 -10000.5\n", 2,
       "field X of the template, which is 9 bytes wide with 3 decimals"},
      {"largest easting", kX, 6, 1, "A 0 -999.9\nB 0 10000\n", 2,
       "field X of the template, which is 6 bytes wide with 1 decimals"},
      {"all fit", kY, 10, 3, "A -99999.5 0\nB 99999.5 0\n", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    w.PatchTemplateTable(
        [&](auto& dbf) { testsupport::SetFieldWidth(dbf, c.field, c.width, c.decimals); });
    const auto book = w.Write("book.txt", c.book);
    std::string said;
    for (const bool append : {false, true}) {
      std::vector<std::string> args{"u", book};
      if (append)
        args.insert(args.begin(), "--append");
      const int status = w.Points(args, &said);
      if (c.line == 0) {
        EXPECT_EQ(status, 0) << said;
        continue;
      }
      EXPECT_EQ(status, 2) << said;
      EXPECT_NE(said.find(book + ":" + std::to_string(c.line) + ": "), std::string::npos) << said;
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said; // the line, the verdict
      EXPECT_FALSE(Exists(w.user()));
    }
  }
}

// The ID the run gives each point must fit the ID field too; it is the template that cannot
// take so many points, which no edit of the input mends.
TEST(StoredValues, IdsWiderThanTheIdFieldAreRefused) {
  Workspace w;
  w.PatchTemplateTable([](auto& dbf) { testsupport::SetFieldWidth(dbf, kId, 1, 0); });
  std::string book;
  for (int i = 1; i <= 10; ++i)
    book += "P" + std::to_string(i) + " " + std::to_string(i) + " 0\n";
  std::string said;
  EXPECT_EQ(w.Points({"u", w.Write("ten.txt", book)}, &said), 1) << said;
  EXPECT_NE(said.find("(1 characters) cannot hold the ID 10"), std::string::npos) << said;
  EXPECT_EQ(SnapshotLayer(w.user()), SnapshotLayer(w.path() + "/nobody"));
  book.erase(book.rfind("P10"));
  EXPECT_EQ(w.Points({"u", w.Write("nine.txt", book)}, &said), 0) << said;
  EXPECT_EQ(StoredNames(w.user()).size(), 9u);
}

// --append never starts again from the template over a layer it cannot read whole: the
// points in it would be lost.
TEST(StoredValues, AppendRefusesAnIncompleteOrUnreadableLayer) {
  struct Case {
    const char* what;
    std::function<void(const std::string& base)> damage;
    const char* named; // the file the message names
  };
  const Case cases[] = {
      {"no .dbf", [](const std::string& base) { fs::remove(base + ".dbf"); }, "point.dbf"},
      {"no .shx", [](const std::string& base) { fs::remove(base + ".shx"); }, "point.shx"},
      {"no .shp", [](const std::string& base) { fs::remove(base + ".shp"); }, "point.shp"},
      {"no .shp nor .shx",
       [](const std::string& base) {
         fs::remove(base + ".shp");
         fs::remove(base + ".shx");
       },
       "point.shp"},
      {".shp cut short",
       [](const std::string& base) {
         auto bytes = ReadBytes(base + ".shp");
         bytes.resize(bytes.size() - 10);
         WriteBytes(base + ".shp", bytes);
       },
       "point.shp"},
      {".dbf of another layer",
       [](const std::string& base) {
         testsupport::WritePointTemplate(base + "-other", 5, base + ".dbf");
         // Removed first: mingw-w64's copy_file does not overwrite.
         fs::remove(base + ".dbf");
         fs::copy_file(base + "-other.dbf", base + ".dbf");
         fs::remove(base + "-other.shp");
         fs::remove(base + "-other.shx");
         fs::remove(base + "-other.dbf");
       },
       "point.dbf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    ASSERT_EQ(w.Points({"u", w.Write("first.txt", "F1 0 0\nF2 1 1\n")}), 0);
    c.damage(w.user() + "point");
    const auto before = SnapshotLayer(w.user());
    std::string said;
    EXPECT_EQ(w.Points({"--append", "u", w.Write("more.txt", "M1 2 2\n")}, &said), 1);
    EXPECT_NE(said.find(w.user() + c.named), std::string::npos) << said;
    EXPECT_EQ(SnapshotLayer(w.user()), before) << said;
  }
}

// A user whose folder holds no layer at all (made, say, by a run that failed) starts from the
// template.
TEST(StoredValues, AppendToAFolderWithoutALayerStartsFromTheTemplate) {
  Workspace w;
  fs::create_directories(w.user() + "Temp");
  ASSERT_EQ(w.Points({"--append", "u", w.Write("a.txt", "A1 0 0\n")}), 0);
  ASSERT_EQ(w.Points({"--append", "u", w.Write("b.txt", "B1 0 0\n")}), 0);
  EXPECT_EQ(StoredNames(w.user()), (std::vector<std::string>{"A1", "B1"}));
}

// Runs that add to the layer of a user who has none yet, all at once: whichever takes the lock
// first starts from the template, and every later one adds to what is there by then.
TEST(StoredValues, AppendRunsAtOnceForANewUserKeepEveryPoint) {
  constexpr int kRuns = 6;
  constexpr std::int32_t kTemplatePoints = 20000; // so that the runs overlap for a good while
  TempFolder dir;
  fs::create_directories(dir.path() + "/NewData");
  testsupport::WritePointTemplate(dir.path() + "/NewData/point", kTemplatePoints,
                                  std::string(BIN_DIR) + "/NewData/point.dbf");
  for (const char* ext : {".prj", ".cpg"})
    fs::copy_file(std::string(BIN_DIR) + "/NewData/point" + ext,
                  dir.path() + "/NewData/point" + ext);
  const std::string suffix = testsupport::kProgramSuffix;
  const std::string program = dir.path() + "/register-points" + suffix;
  fs::copy_file(std::string(BIN_DIR) + "/register-points" + suffix, program);
  for (int round = 0; round < 2; ++round) {
    std::vector<testsupport::ChildId> children;
    std::set<std::string> expected;
    for (int i = 0; i < kRuns; ++i) {
      const std::string name = "R" + std::to_string(round) + "P" + std::to_string(i);
      const std::string book = dir.path() + "/" + name + ".txt";
      const std::string line = name + " " + std::to_string(10 * i) + " 0\n";
      WriteBytes(book, std::vector<std::uint8_t>(line.begin(), line.end()));
      expected.insert(name);
      children.push_back(testsupport::StartProgram(program, {"--append", "new", book},
                                                   dir.path() + "/out-" + name));
    }
    for (auto child : children)
      EXPECT_EQ(testsupport::WaitProgram(child), 0);
    const auto names = StoredNames(dir.path() + "/new/");
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kTemplatePoints + kRuns * (round + 1)));
    std::set<std::string> added(names.begin() + kTemplatePoints + kRuns * round, names.end());
    EXPECT_EQ(added, expected) << "round " << round;
  }
}

// The automatic ID goes into the table's first field: a template whose first field is one the
// run writes, or not a number, is refused before anything is made.
TEST(StoredValues, ATemplateWhoseFirstFieldCannotTakeTheIdIsRefused) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> patch;
    const char* first;
  };
  const Case cases[] = {
      {"TENNAME first", [](auto& dbf) { testsupport::SwapFields(dbf, kId, kTenname); }, "TENNAME"},
      {"X first", [](auto& dbf) { testsupport::SwapFields(dbf, kId, kX); }, "X"},
      {"a text field first",
       [](auto& dbf) {
         testsupport::RenameField(dbf, kId, "CODE");
         dbf[32 + 11] = 'C';
       },
       "CODE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    w.PatchTemplateTable(c.patch);
    std::string said;
    EXPECT_EQ(w.Point({"u", "P", "0", "0"}, &said), 1);
    EXPECT_NE(said.find(w.templateFile(".dbf")), std::string::npos) << said;
    EXPECT_NE(said.find(std::string("first field ") + c.first), std::string::npos) << said;
    EXPECT_FALSE(Exists(w.user()));
    EXPECT_EQ(w.Points({"--append", "u", w.Write("b.txt", "P 0 0\n")}, &said), 1);
    EXPECT_FALSE(Exists(w.user()));
  }
  // An ID field of another name, with other fields before TENNAME, is a layout the run fills.
  Workspace w;
  w.PatchTemplateTable([](auto& dbf) {
    testsupport::RenameField(dbf, kId, "NO");
    testsupport::SwapFields(dbf, kX, kY);
  });
  ASSERT_EQ(w.Point({"u", "P", "-54395.672", "30965.011"}), 0);
  clsDbfFile dbf(platform::NativeFileSystem());
  ASSERT_TRUE(dbf.Init(w.user() + "point.dbf") && dbf.FileRead());
  EXPECT_EQ(Trim(dbf.Value(1, "NO").value_or("")), "1");
  EXPECT_EQ(Trim(dbf.Value(1, "TENNAME").value_or("")), "P");
  EXPECT_EQ(Trim(dbf.Value(1, "X").value_or("")), "30965.011");
  EXPECT_EQ(Trim(dbf.Value(1, "Y").value_or("")), "-54395.672");
}

// A name is stored only as it reads back from code page 932; the characters Japanese Windows
// writes as another are stored as Windows stores them, but never in a user name, which also
// names a folder.
TEST(StoredValues, NamesReadBackAsTypedOrAreRefused) {
  struct Case {
    std::string user, name;
    const char* refused; // the code point the message names; empty: registered
    std::string stored;  // the name as it reads back
  };
  const Case cases[] = {
      {"u", "A〜B", "", "A～B"},  {"u", "−5—‖¢£¬", "", "－5―∥￠￡￢"}, {"u", "¥100", "U+00A5", ""},
      {"a¥b", "P", "U+00A5", ""}, {"a〜b", "P", "U+301C", ""},         {"a−b", "P", "U+2212", ""},
      {"a～b", "P", "", "P"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user + " " + c.name);
    Workspace w;
    std::string said;
    EXPECT_EQ(w.Point({c.user, c.name, "0", "0"}, &said), *c.refused ? 2 : 0) << said;
    if (*c.refused) {
      EXPECT_NE(said.find(c.refused), std::string::npos) << said;
      EXPECT_EQ(std::distance(fs::directory_iterator(w.path()), {}), 1); // NewData only
    } else {
      EXPECT_EQ(StoredNames(w.user(c.user)), std::vector<std::string>{c.stored});
    }
    // A kanji name makes the book UTF-8 beyond doubt, whatever the name after it.
    const auto book = w.Write("book.txt", "基準 0 0\n" + c.name + " 1 1\n");
    EXPECT_EQ(w.Points({c.user, book}, &said), *c.refused ? 2 : 0) << said;
    if (*c.refused && c.user == "u") {
      EXPECT_NE(said.find(book + ":2: "), std::string::npos) << said;
    }
  }
}

// Every refusal of a template names the file and what is wrong with it, and is made before
// anything is made for the user: a file far larger than its count says is not even read.
TEST(StoredValues, TemplateFaultsAreNamedAndMakeNoFolder) {
  struct Case {
    const char* what;
    const char* ext; // of the file that is changed
    std::function<void(std::vector<std::uint8_t>&)> patch;
    const char* named; // of the file the message names
    const char* says;
  };
  const Case cases[] = {
      {".shx offset off by a word", ".shx",
       [](auto& b) { testing_support::PutBE(b, 100 + 8, testing_support::GetBE(b, 100 + 8) + 1); },
       ".shx", "an entry gives another offset or length than its record"},
      {".shp header length off", ".shp",
       [](auto& b) { testing_support::PutBE(b, 24, testing_support::GetBE(b, 24) + 2); }, ".shp",
       "the file length in its header is not its length"},
      {".shp far larger than its records (sparse)", ".shp", [](auto& b) { b.resize(64 << 20); },
       ".shp", "their sizes cannot hold the same number of records"},
      {".shx an entry short", ".shx", [](auto& b) { b.resize(b.size() - 8); }, ".shx",
       "their sizes cannot hold the same number of records"},
      {".dbf counting more records than it holds", ".dbf", [](auto& b) { b[4] = 200; }, ".dbf",
       "it is shorter than the records its header counts"},
      {".dbf without a header", ".dbf", [](auto& b) { b.resize(20); }, ".dbf",
       "its header cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    testsupport::WritePointTemplate(w.path() + "/NewData/point", 3,
                                    std::string(BIN_DIR) + "/NewData/point.dbf");
    auto bytes = ReadBytes(w.templateFile(c.ext));
    c.patch(bytes);
    WriteBytes(w.templateFile(c.ext), bytes);
    std::string said;
    EXPECT_EQ(w.Point({"u", "P", "0", "0"}, &said), 1);
    EXPECT_NE(said.find(w.templateFile(c.named)), std::string::npos) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(w.Points({"--append", "u", w.Write("b.txt", "P 0 0\n")}, &said), 1);
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_FALSE(Exists(w.user()));
  }
}

// A message quotes a value the user gave only in part, and never its raw control bytes.
TEST(StoredValues, MessagesQuoteValuesInPart) {
  Workspace w;
  std::string said;
  EXPECT_EQ(w.Point({"u", std::string(1'000'000, 'N'), "0", "0"}, &said), 2);
  EXPECT_LT(said.size(), 400u) << said.substr(0, 400);
  EXPECT_NE(said.find(std::string(60, 'N') + "..."), std::string::npos) << said;
  const auto book =
      w.Write("book.txt", "P 1\x1B]0;title\x07 2\nQ " + std::string(10'000, '9') + "x 0\n");
  EXPECT_EQ(w.Points({"u", book}, &said), 2);
  EXPECT_LT(said.size(), 600u) << said.substr(0, 600);
  EXPECT_NE(said.find("1\\x1B]0;title\\x07"), std::string::npos) << said;
  EXPECT_EQ(said.find('\x1B'), std::string::npos);
}

} // namespace
