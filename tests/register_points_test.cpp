// register-points end to end: a field book registered in one run, all or nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/basConvert.h"
#include "driver/RegisterPoints.h"
#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "shapefile/clsDbfFile.h"
#include "shapefile/clsMainFile.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/LayerSnapshot.h"
#include "support/TempFolder.h"
#include "support/TemplateWorkspace.h"

namespace fs = std::filesystem;
using testing_support::Exists;
using testing_support::TempFolder;
using testsupport::SnapshotLayer;

namespace {

struct Workspace : testing_support::TemplateWorkspace {
  std::string user(const std::string& name = "u") const { return path() + "/" + name + "/"; }
  int Run(const std::vector<std::string>& args, std::string* said = nullptr,
          platform::FileSystem& files = platform::NativeFileSystem()) {
    testing::internal::CaptureStderr();
    const int status = registration::RegisterPointsMain(files, path(), args);
    const std::string err = testing::internal::GetCapturedStderr();
    if (said)
      *said = err;
    return status;
  }
};

std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The layer's points in order: "ID NAME X Y" from the table, with the geometry.
struct Feature {
  std::string id, name, x, y, user;
  double lon = 0, lat = 0;
};

std::vector<Feature> ReadLayer(const std::string& base) {
  clsMainFile shp(platform::NativeFileSystem());
  clsDbfFile dbf(platform::NativeFileSystem());
  std::vector<Feature> out;
  if (!(shp.Init(base + ".shp") && shp.FileRead() && dbf.Init(base + ".dbf") && dbf.FileRead()))
    return out;
  for (std::int32_t n = 1; n <= dbf.RecordCount(); ++n) {
    Feature f;
    f.id = Trim(dbf.Value(n, "ID").value_or("?"));
    f.name = Trim(dbf.Value(n, "TENNAME").value_or("?"));
    f.x = Trim(dbf.Value(n, "X").value_or("?"));
    f.y = Trim(dbf.Value(n, "Y").value_or("?"));
    f.user = Trim(dbf.Value(n, "USER").value_or("?"));
    if (const auto p = shp.PointRecord(n)) {
      f.lon = p->X;
      f.lat = p->Y;
    }
    out.push_back(f);
  }
  return out;
}

TEST(RegisterPoints, RegistersEveryPointInInputOrderAsRegisterPointWould) {
  Workspace w;
  const auto book = w.Write("book.txt", "NAME X Y\nA1 -54395.672 30965.011\nA2 0 0\n");
  ASSERT_EQ(w.Run({"u", book}), 0);
  auto features = ReadLayer(w.user() + "point");
  ASSERT_EQ(features.size(), 2u);
  EXPECT_EQ(features[0].id, "1");
  EXPECT_EQ(features[0].name, "A1");
  EXPECT_EQ(features[0].x, "30965.011");
  EXPECT_EQ(features[0].y, "-54395.672");
  EXPECT_EQ(features[0].user, "u");
  EXPECT_NEAR(features[0].lon, 137.50802888, 5e-9);
  EXPECT_NEAR(features[0].lat, 35.50921580, 5e-9);
  EXPECT_EQ(features[1].id, "2");
  EXPECT_NEAR(features[1].lon, 137.0 + 10.0 / 60, 1e-12);
  EXPECT_NEAR(features[1].lat, 36.0, 1e-12);

  // The same point through register-point gives the same layer record for record.
  Workspace single;
  ASSERT_EQ(basMain::Main(platform::NativeFileSystem(), single.path(),
                          {"u", "A1", "-54395.672", "30965.011"}),
            0);
  Workspace batch;
  const auto one = batch.Write("one.txt", "A1 -54395.672 30965.011\n");
  ASSERT_EQ(batch.Run({"u", one}), 0);
  EXPECT_EQ(SnapshotLayer(batch.user()), SnapshotLayer(single.user()));
}

#if !defined(_WIN32)
// Where the check found the points is kept for the registration, beyond a few thousand points
// in a scratch file; with no scratch file to be had the points are converted again, to the
// same layer.
TEST(RegisterPoints, RegistersTheSameLayerWithNoScratchFile) {
  std::string book = "NAME X Y\nA1 -54395.672 30965.011\n点2 0 0\nA3 1000.5 -2000.25\n";
  constexpr int kPoints = 20000; // more than memory keeps
  for (int i = 4; i <= kPoints; ++i)
    book += "P" + std::to_string(i) + " " + std::to_string(i) + ".25 -" + std::to_string(i) + "\n";
  Workspace kept;
  ASSERT_EQ(kept.Run({"u", kept.Write("book.txt", book)}), 0);
  Workspace none;
  const char* const before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  ::setenv("TMPDIR", (none.path() + "/no such folder").c_str(), 1);
  const int status = none.Run({"u", none.Write("book.txt", book)});
  if (before)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_EQ(status, 0);
  EXPECT_EQ(SnapshotLayer(none.user()), SnapshotLayer(kept.user()));
  EXPECT_EQ(ReadLayer(none.user() + "point").size(), std::size_t{kPoints});
}
#endif

TEST(RegisterPoints, TheZoneOptionChoosesTheZone) {
  for (int zone : {1, 9, 19}) {
    Workspace w;
    const auto book = w.Write("book.txt", "P 1000 2000\n");
    ASSERT_EQ(w.Run({"--zone", std::to_string(zone), "u", book}), 0);
    double B = 0, L = 0, G = 0;
    basConvert::SD0_TKXY2BL(1000, 2000, B, L, G, zone);
    const auto features = ReadLayer(w.user() + "point");
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(features[0].lon, L) << zone;
    EXPECT_EQ(features[0].lat, B) << zone;
  }
}

TEST(RegisterPoints, AppendAddsToTheUsersLayerAndOtherwiseStartsFromTheTemplate) {
  Workspace w;
  // Appending for a user who has no layer yet starts from the template.
  ASSERT_EQ(w.Run({"--append", "u", w.Write("a.txt", "A1 0 0\nA2 10 10\n")}), 0);
  ASSERT_EQ(w.Run({"--append", "u", w.Write("b.txt", "B1 20 20\n")}), 0);
  auto features = ReadLayer(w.user() + "point");
  ASSERT_EQ(features.size(), 3u);
  EXPECT_EQ(features[2].name, "B1");
  EXPECT_EQ(features[2].id, "3");
  // Without --append the layer starts afresh.
  ASSERT_EQ(w.Run({"u", w.Write("c.txt", "C1 30 30\n")}), 0);
  features = ReadLayer(w.user() + "point");
  ASSERT_EQ(features.size(), 1u);
  EXPECT_EQ(features[0].name, "C1");
  EXPECT_EQ(features[0].id, "1");
}

TEST(RegisterPoints, OneBadLineRegistersNothingAndEveryBadLineIsReported) {
  Workspace w;
  ASSERT_EQ(w.Run({"u", w.Write("first.txt", "F1 0 0\n")}), 0);
  const auto before = SnapshotLayer(w.user());
  const auto good = w.Write("good.txt", "G1 1 1\n");
  const auto bad = w.Write("bad.txt", "B1 1 1\n"
                                      "B2 x 1\n"
                                      "B3 1\n"
                                      "B=4 1 1\n"
                                      "B5 1e308 0\n"
                                      "B6 4e7 0\n"
                                      "B7 1 nan\n"
                                      "ＢＢＢＢＢＢＢＢＢＢＢＢＢＢＢＢＢＢＢＢＢ 1 1\n");
  for (const bool append : {false, true}) {
    std::vector<std::string> args;
    if (append)
      args.push_back("--append");
    args.insert(args.end(), {"u", good, bad});
    std::string said;
    EXPECT_EQ(w.Run(args, &said), 2);
    EXPECT_EQ(SnapshotLayer(w.user()), before);
    for (const char* line : {":2: ", ":3: ", ":4: ", ":5: ", ":6: ", ":7: "}) {
      EXPECT_NE(said.find(bad + line), std::string::npos) << line << "\n" << said;
    }
    EXPECT_EQ(said.find(bad + ":1:"), std::string::npos) << said;
    EXPECT_EQ(said.find(good + ":"), std::string::npos) << said;
  }
  // The name that is too long for TENNAME is found once the rest is good.
  std::string said;
  EXPECT_EQ(w.Run(
                {
                    "u",
                    w.Write("long.txt", "OK 1 1\nＢＢＢＢＢＢＢＢＢＢＢＢＢＢＢＢＢＢＢＢＢ 1 1\n"),
                },
                &said),
            2);
  EXPECT_NE(said.find("long.txt:2: "), std::string::npos) << said;
  EXPECT_NE(said.find("40 bytes"), std::string::npos) << said;
  EXPECT_EQ(SnapshotLayer(w.user()), before);
  // A new user gets no folder from a run that registers nothing.
  EXPECT_EQ(w.Run({"v", bad}), 2);
  EXPECT_FALSE(Exists(w.user("v")));
}

TEST(RegisterPoints, BadCommandLinesTouchNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--zone"},
      {"--zone", "0", "u"},
      {"--zone", "20", "u"},
      {"--zone", "x", "u"},
      {"--zone=7x", "u"},
      {"-z"},
      {"--encoding", "u"},
      {"--encoding=ebcdic", "u"},
      {"--fast", "u"},
      {"NewData"},
      {"a/b"},
      {""},
      {"u", "/no/such/file"},
  };
  for (const auto& args : cases) {
    Workspace w;
    std::string said;
    EXPECT_EQ(w.Run(args, &said), 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_FALSE(said.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(w.path()), {}), 1); // NewData only
  }
}

TEST(RegisterPoints, AnEmptyFieldBookRegistersNothing) {
  Workspace w;
  ASSERT_EQ(w.Run({"u", w.Write("empty.txt", "# nothing today\nNAME X Y\n")}), 2);
  EXPECT_FALSE(Exists(w.user()));
}

// A field book as Excel in Japan saves it: code page 932, CRLF, a header row in Japanese and a
// height column. It registers as the same book in UTF-8 does, found without being told.
TEST(RegisterPoints, ReadsAShiftJisBookAsExcelSavesIt) {
  // "点名,X,Y,標高" / "基準点3,-54395.672,30965.011,12.345" / "1002B,-54380.12,30990.45,13.5"
  // in code page 932, as iconv writes them.
  const std::string cp932 = "\x93\x5f\x96\xbc,X,Y,\x95\x57\x8d\x82\r\n"
                            "\x8a\xee\x8f\x80\x93\x5f\x33,-54395.672,30965.011,12.345\r\n"
                            "1002B,-54380.12,30990.45,13.5\r\n";
  const std::string utf8 = "\xEF\xBB\xBF点名,X,Y,標高\r\n"
                           "基準点3,-54395.672,30965.011,12.345\r\n"
                           "1002B,-54380.12,30990.45,13.5\r\n";
  Workspace sjis;
  ASSERT_EQ(sjis.Run({"u", sjis.Write("book.csv", cp932)}), 0);
  const auto features = ReadLayer(sjis.user() + "point");
  ASSERT_EQ(features.size(), 2u);
  EXPECT_EQ(features[0].name, "基準点3");
  EXPECT_EQ(features[0].x, "30965.011");
  EXPECT_EQ(features[0].y, "-54395.672");
  EXPECT_NEAR(features[0].lon, 137.50802888, 5e-9);
  EXPECT_EQ(features[1].name, "1002B");

  Workspace unicode;
  ASSERT_EQ(unicode.Run({"u", unicode.Write("book.csv", utf8)}), 0);
  EXPECT_EQ(SnapshotLayer(unicode.user()), SnapshotLayer(sjis.user()));
  // Told so, the same bytes are read as code page 932 too.
  Workspace told;
  ASSERT_EQ(told.Run({"--encoding", "shift_jis", "u", told.Write("book.csv", cp932)}), 0);
  EXPECT_EQ(SnapshotLayer(told.user()), SnapshotLayer(sjis.user()));

  // Told it is UTF-8, the code page 932 book is refused at its first name, with the option
  // that would read it.
  Workspace wrong;
  std::string said;
  EXPECT_EQ(wrong.Run({"--encoding=utf-8", "u", wrong.Write("book.csv", cp932)}, &said), 2);
  EXPECT_NE(said.find("book.csv:2: "), std::string::npos) << said;
  EXPECT_NE(said.find("--encoding cp932"), std::string::npos) << said;
  EXPECT_FALSE(Exists(wrong.user()));
  EXPECT_EQ(wrong.Run({"--encoding", "latin1", "u", wrong.Write("b.csv", "P 1 2\n")}, &said), 2);
}

// Many bad lines: the first hundred are reported, then how many more there were.
TEST(RegisterPoints, BadLinesPastTheFirstHundredAreCounted) {
  Workspace w;
  std::string book;
  for (int i = 0; i < 250; ++i)
    book += "P" + std::to_string(i) + " x 1\n";
  std::string said;
  EXPECT_EQ(w.Run({"u", w.Write("bad.txt", book)}, &said), 2);
  EXPECT_NE(said.find("bad.txt:100: "), std::string::npos);
  EXPECT_EQ(said.find("bad.txt:101: "), std::string::npos);
  EXPECT_NE(said.find(" 150 "), std::string::npos) << said.substr(said.size() - 200);
}

// A line longer than a layer could hold stops the run at once, naming it; nothing is touched.
TEST(RegisterPoints, ALineTooLongStopsTheRunNamingIt) {
  Workspace w;
  const auto book = w.Write("long.txt", "P1 1 2\n" + std::string(10 << 20, 'x') + " 1 2\nP3 1 2\n");
  // Found by the first look at the book, and by the check when the encoding is given.
  for (const auto& options : {std::vector<std::string>{}, {"--encoding", "utf-8"}}) {
    auto args = options;
    args.insert(args.end(), {"u", book});
    std::string said;
    EXPECT_EQ(w.Run(args, &said), 2);
    EXPECT_NE(said.find(book + ":2: "), std::string::npos) << said.substr(0, 300);
    EXPECT_NE(said.find("65535"), std::string::npos) << said.substr(0, 300);
    EXPECT_FALSE(Exists(w.user()));
  }
}

// A book changed on the disk between its check and its registration registers nothing: the
// points registered are always those checked.
TEST(RegisterPoints, ABookChangedAfterItsCheckRegistersNothing) {
  const std::string original = "A1 0 0\nA2 10 10\n";
  const std::string changes[] = {
      "A1 0 0\nA2 10 11\n",         // a coordinate, same length
      "A1 0 0\nA2 10 10\nA3 5 5\n", // a point more
      "A1 0 0\n",                   // a point fewer
      "A1 0 0\nA2 10 10\n# ok\n",   // only a comment more
  };
  for (const auto& changed : changes) {
    Workspace w;
    ASSERT_EQ(w.Run({"u", w.Write("first.txt", "F1 0 0\n")}), 0);
    const auto before = SnapshotLayer(w.user());
    const auto book = w.Write("book.txt", original);
    // The user's folder is first looked at once the book was read and checked.
    testsupport::FaultInjectingFileSystem watching;
    bool rewritten = false;
    watching.FailIf([&](const testsupport::FileOperation& op) {
      if (!rewritten && op.path.starts_with(w.user())) {
        rewritten = true;
        w.Write("book.txt", changed);
      }
      return false;
    });
    std::string said;
    const int status = w.Run({"u", book}, &said, watching);
    EXPECT_TRUE(rewritten);
    EXPECT_EQ(status, 1) << changed;
    EXPECT_NE(said.find("changed"), std::string::npos) << said;
    EXPECT_EQ(SnapshotLayer(w.user()), before) << changed;
  }
}

// Every file step of a batch, failed in turn: all points or none.
TEST(RegisterPoints, EveryFailedStepRegistersAllOrNothing) {
  const auto prepare = [](Workspace& w) {
    EXPECT_EQ(w.Run({"u", w.Write("first.txt", "F1 0 0\nF2 1 1\n")}), 0);
    return std::vector<std::string>{"--append", "u", w.Write("more.txt", "M1 2 2\nM2 3 3\n")};
  };
  std::int64_t steps = 0;
  {
    Workspace w;
    const auto args = prepare(w);
    testsupport::FaultInjectingFileSystem counting;
    ASSERT_EQ(w.Run(args, nullptr, counting), 0);
    steps = counting.Calls();
  }
  for (std::int64_t k = 1; k <= steps; ++k) {
    Workspace w;
    const auto args = prepare(w);
    const auto before = SnapshotLayer(w.user());
    testsupport::FaultInjectingFileSystem faulty;
    faulty.FailAt(k);
    const int status = w.Run(args, nullptr, faulty);
    if (status == 0) {
      EXPECT_EQ(ReadLayer(w.user() + "point").size(), 4u) << "step " << k;
    } else {
      EXPECT_EQ(status, 1) << "step " << k;
      EXPECT_EQ(SnapshotLayer(w.user()), before) << "step " << k;
    }
  }
}

// The programs themselves, as a user or another program starts them, through the shell. (On
// Windows: windows_programs_test.)
#if !defined(_WIN32)
struct Outcome {
  int status = -1;
  std::string out;
};

Outcome Shell(const std::string& command) {
  Outcome o;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr)
    return o;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    o.out.append(buffer, n);
  const int raw = ::pclose(pipe);
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return o;
}

TEST(RegisterPointsProgram, ReadsStandardInputAndNamesIt) {
  Workspace w;
  const std::string env = "REGISTER_POINT_WORKSPACE='" + w.path() + "' ";
  const std::string program = std::string(BIN_DIR) + "/register-points";
  auto o = Shell("printf 'P1 1 2\\nP2 1\\n' | " + env + program + " u 2>&1");
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.out.find("<stdin>:2: "), std::string::npos) << o.out;
  o = Shell("printf 'P1 1 2\\n' | " + env + program + " u - 2>&1");
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(ReadLayer(w.user() + "point").size(), 1u);
}

// Input that can be read only once is kept for the second reading, and a line that never ends
// is refused once it passes the limit, not read until memory runs out.
TEST(RegisterPointsProgram, PipesAreReadOnceAndEndlessLinesRefused) {
  Workspace w;
  const std::string env = "REGISTER_POINT_WORKSPACE='" + w.path() + "' ";
  const std::string program = std::string(BIN_DIR) + "/register-points";
  // A pipe named as a file, as "<(command)" names one.
  auto o = Shell("printf 'P1 1 2\\nP2 3 4\\n' | " + env + program + " u /dev/stdin 2>&1");
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(ReadLayer(w.user() + "point").size(), 2u);
  o = Shell("yes x | tr -d '\\n' | " + env + "timeout 120 " + program + " v 2>&1");
  EXPECT_EQ(o.status, 2) << o.out.substr(0, 300);
  EXPECT_NE(o.out.find("<stdin>:1: "), std::string::npos) << o.out.substr(0, 300);
  EXPECT_FALSE(Exists(w.user("v")));
}

// Progress and the summary are for a person at a terminal: never in a file or a pipe, and not
// when asked to be quiet. script(1) gives the program a terminal.
TEST(RegisterPointsProgram, ShowsProgressAndASummaryOnATerminalOnly) {
  Workspace w;
  const std::string book = w.Write("book.txt", "NAME X Y\nP1 1 2\nP2 3 4\n");
  const std::string command =
      "REGISTER_POINT_WORKSPACE='" + w.path() + "' " + std::string(BIN_DIR) + "/register-points";
  const auto onTerminal = [](const std::string& c) {
    return Shell("script -qec \"" + c + "\" /dev/null");
  };
  auto o = onTerminal(command + " u " + book);
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("\rregister-points: checking 100%"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("registered 2 points for u in " + w.user()), std::string::npos) << o.out;
  for (const auto& quiet :
       {onTerminal(command + " -q u " + book), onTerminal(command + " --quiet u " + book),
        Shell(command + " u " + book + " 2>&1")}) {
    EXPECT_EQ(quiet.status, 0) << quiet.out;
    EXPECT_EQ(quiet.out, "");
  }
  EXPECT_EQ(ReadLayer(w.user() + "point").size(), 2u);
}

TEST(RegisterPointsProgram, HelpAndVersionAreTheOnlyWordAndTouchNothing) {
  for (const char* program : {"register-point", "register-points"}) {
    Workspace w;
    const std::string env = "REGISTER_POINT_WORKSPACE='" + w.path() + "' ";
    const std::string path = std::string(BIN_DIR) + "/" + program;
    auto o = Shell(env + path + " --help 2>/dev/null");
    EXPECT_EQ(o.status, 0) << program;
    EXPECT_NE(o.out.find("usage: " + std::string(program)), std::string::npos) << o.out;
    o = Shell(env + path + " --version 2>/dev/null");
    EXPECT_EQ(o.status, 0) << program;
    EXPECT_EQ(o.out.rfind(std::string(program) + " ", 0), 0u) << o.out;
    EXPECT_EQ(std::distance(fs::directory_iterator(w.path()), {}), 1) << program;
  }
  // Four words are a registration even when one looks like an option.
  Workspace w;
  const std::string env = "REGISTER_POINT_WORKSPACE='" + w.path() + "' ";
  const auto o = Shell(env + std::string(BIN_DIR) + "/register-point --help P 1 2 2>&1");
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(Exists(w.user("--help") + "point.shp"));
}

// The workspace variable: where an installed program keeps the users' layers.
TEST(RegisterPointsProgram, TheWorkspaceVariableIsUsedOnlyWhenItIsSafe) {
  TempFolder elsewhere;
  Workspace w;
  const std::string program = std::string(BIN_DIR) + "/register-point";
  // A program folder without a template of its own: only the variable can make this work.
  auto o = Shell("REGISTER_POINT_WORKSPACE='" + w.path() + "' " + program + " u P 1 2 2>&1");
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(Exists(w.user() + "point.shp"));
  EXPECT_FALSE(Exists(std::string(BIN_DIR) + "/u"));
  for (const std::string& bad : {std::string("relative/folder"), elsewhere.path() + "/missing",
                                 w.path() + "/NewData/point.shp"}) {
    o = Shell("cd '" + elsewhere.path() + "' && REGISTER_POINT_WORKSPACE='" + bad + "' " + program +
              " u P 1 2 2>&1");
    EXPECT_EQ(o.status, 1) << bad << "\n" << o.out;
    EXPECT_NE(o.out.find("REGISTER_POINT_WORKSPACE"), std::string::npos) << o.out;
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << bad;
  }
}

} // namespace

namespace {

// The programs' own messages follow the locale; the fixed Japanese warnings stay as they are.
TEST(RegisterPointsProgram, MessagesFollowTheLocale) {
  Workspace w;
  const std::string env = "REGISTER_POINT_WORKSPACE='" + w.path() + "' ";
  const std::string single = std::string(BIN_DIR) + "/register-point";
  const std::string batch = std::string(BIN_DIR) + "/register-points";
  struct Case {
    std::string locale;
    bool japanese;
  };
  const Case cases[] = {{"LC_ALL=ja_JP.UTF-8", true},
                        {"LC_ALL= LC_MESSAGES= LANG=ja_JP.UTF-8", true},
                        {"LC_ALL=C LANG=ja_JP.UTF-8", false},
                        {"LC_ALL= LC_MESSAGES= LANG=en_US.UTF-8", false}};
  for (const auto& c : cases) {
    for (const std::string& command :
         {single + " a P x 1", batch + " u '" + w.Write("bad.txt", "P x 1\n") + "'"}) {
      const auto o = Shell("env " + c.locale + " " + env + command + " 2>&1");
      EXPECT_EQ(o.status, 2) << c.locale << " " << command;
      const bool ascii = std::all_of(o.out.begin(), o.out.end(),
                                     [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
      EXPECT_EQ(!ascii, c.japanese) << c.locale << "\n" << o.out;
      if (c.japanese) {
        EXPECT_NE(o.out.find("小数の数値ではありません"), std::string::npos) << o.out;
      }
    }
  }
}

#endif

} // namespace
