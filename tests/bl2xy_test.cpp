// The bl2xy batch converter, run as a program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace {

using testing_support::Lines;
using testing_support::WriteText;
using RunResult = testing_support::ToolRun;

// BIN_DIR is a macro from the build, joined by a slash to the program's name. The default language
// "C" matters: the tests that compare English messages leave it out, and only the Japanese test
// passes another.
RunResult RunProgram(const std::string& program, const std::string& dir,
                     const std::vector<std::string>& args, const std::string& input = {},
                     const std::string& lang = "C") {
  return testing_support::RunTool(dir, std::string(BIN_DIR) + "/" + program, args, input, lang);
}

// Keeps the parameter order and defaults of RunProgram, so a test names only what it varies. The
// input is standard input, which the program reads when no file is named or when a file is named
// "-".
RunResult Bl2xy(const std::string& dir, const std::vector<std::string>& args,
                const std::string& input = {}, const std::string& lang = "C") {
  return RunProgram("bl2xy", dir, args, input, lang);
}

// The sample point as xy2bl writes it, and what bl2xy makes of it.
const std::string kSampleIn = "7 35.5092158030 137.5080288777\n";
// The first two columns have the decimals asked for, four by default, and the third has six more:
// 4 gives 10 here, 2 gives 8 and 0 gives 6 in the cases below.
const std::string kSampleOut = "-54395.6720 30965.0110 -0.1982763183\n";
// What a zone's own origin gives, for example 36 137.1666666666667 in zone 7 or 26 154 in zone 19.
// The text is compared exactly, so a zero printed with a minus sign would fail.
const std::string kOriginOut = "0.0000 0.0000 0.0000000000\n";

TEST(Bl2xy, ConvertsInEveryLayoutAndStyle) {
  struct Case {
    std::vector<std::string> args;
    std::string input, output;
  };
  // The first case mixes a # line, a blank line, spaces and commas: input may use either separator
  // without --csv, which changes only the output. In the --dms cases, 35 30 33.17689 is 35 + 30/60
  // + 33.17689/3600 = 35.509215803, the same latitude as in kSampleIn.
  const Case cases[] = {
      {{}, "# zone B L\n" + kSampleIn + "\n7,36,137.1666666666667\n", kSampleOut + kOriginOut},
      {{"--zone", "7"}, "35.5092158030 137.5080288777", kSampleOut}, // no newline at the end
      {{"--zone=19"}, "26 154\n", kOriginOut},
      {{"--csv"}, kSampleIn, "-54395.6720,30965.0110,-0.1982763183\n"},
      {{"--decimals", "0"}, kSampleIn, "-54396 30965 -0.198276\n"},
      {{"--decimals=2", "--csv"}, kSampleIn, "-54395.67,30965.01,-0.19827632\n"},
      {{"--lonlat"}, "7 137.5080288777 35.5092158030\n", kSampleOut},
      {{"--dms"}, "7 35 30 33.17689 137 30 28.90396\n", kSampleOut},
      {{"--dms", "--lonlat", "--zone", "7"}, "137 30 28.90396,35 30 33.17689\n", kSampleOut},
      {{"--id"},
       "P1 " + kSampleIn + "測点2 7 36 137.1666666666667\n",
       "P1 " + kSampleOut + "測点2 " + kOriginOut},
      {{"--id", "--csv", "--zone", "7"},
       "P1,35.5092158030,137.5080288777\n",
       "P1,-54395.6720,30965.0110,-0.1982763183\n"},
      // Far from a zone is still converted (the figures of PROJ's cs2cs and proj -V).
      {{"--decimals", "0"}, "7 -10 150\n", "-5118818 1418154 2.266081\n"},
  };
  for (const Case& c : cases) {
    testing_support::TempFolder dir;
    // Only the first option serves as the label, so several cases can share one; the compared
    // output tells them apart.
    const std::string what = c.args.empty() ? std::string("no options") : c.args[0];
    const RunResult run = Bl2xy(dir.path(), c.args, c.input);
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_EQ(run.err, "") << what;
    EXPECT_EQ(run.out, c.output) << what;
  }
}

TEST(Bl2xy, ReportsBadLinesWithTheirNumberAndGoesOn) {
  struct Case {
    std::string line, reason;
  };
  // Each entry becomes one input line, in this order. The last one shows longitude going round the
  // globe: -42.9 lies 180.07 degrees from 137.17 one way and 179.93 the other, so both ways exceed
  // the limit of 90.
  const Case cases[] = {
      {"7 abc 137", "B is not a finite number: \"abc\""},
      {"7 36 nan", "L is not a finite number: \"nan\""},
      {"20 36 137", "zone is not a whole number from 1 to 19: \"20\""},
      {"7 36", "expected 3 fields: ZONE B L"},
      {"7 90.5 137",
       "not converted: latitude beyond 90 degrees, or longitude 90 degrees or more from the "
       "central meridian"},
      {"7 36 -42.9",
       "not converted: latitude beyond 90 degrees, or longitude 90 degrees or more from the "
       "central meridian"},
  };
  std::string input = kSampleIn;
  std::string expectedErr;
  int lineNumber = 1;
  for (const Case& c : cases) {
    input += c.line + "\n";
    expectedErr += "bl2xy: <stdin>:" + std::to_string(++lineNumber) + ": " + c.reason + "\n";
  }
  // A good line after all the bad ones shows that none of them ends the run.
  input += "7 36 137.1666666666667\n";
  testing_support::TempFolder dir;
  const RunResult run = Bl2xy(dir.path(), {}, input);
  // Status 1 means that some input was skipped although the rest was converted; a refused command
  // line gives 2 instead.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kSampleOut + kOriginOut);
  EXPECT_EQ(run.err, expectedErr);
}

TEST(Bl2xy, IdsKeepOutputLinesMatchedWhenLinesAreSkipped) {
  testing_support::TempFolder dir;
  const RunResult run = Bl2xy(dir.path(), {"--id", "--zone", "7"},
                              "a 35.5092158030 137.5080288777\n"
                              "b 95 137\n"
                              "c 36 137.1666666666667\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "a " + kSampleOut + "c " + kOriginOut);
  // One skipped line makes one message. Only its beginning is compared below, because the full
  // reason is checked in the test above.
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.err.rfind("bl2xy: <stdin>:2: not converted: ", 0), 0u) << run.err;
}

TEST(Bl2xy, ReadsTheNamedFilesInTurnSkippingAByteOrderMark) {
  testing_support::TempFolder dir;
  // The mark is joined with + and not written in one literal with the digits: a hex escape takes
  // in all hex digits that follow it, so "\xBF7" would swallow the 7.
  WriteText(dir.path() + "/a.txt", "\xEF\xBB\xBF" + kSampleIn);
  WriteText(dir.path() + "/b.txt", "\xEF\xBB\xBF# header\n7 36 137.1666666666667\n7 x 0\n");
  // The missing file stands between two good ones to show that reading goes on after it, and "-"
  // puts standard input last, hence the second sample in the output.
  const RunResult run = Bl2xy(dir.path(), {"a.txt", "missing.txt", "b.txt", "-"}, kSampleIn);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kSampleOut + kOriginOut + kSampleOut);
  const auto err = Lines(run.err);
  ASSERT_EQ(err.size(), 2u) << run.err;
  EXPECT_EQ(err[0].rfind("bl2xy: missing.txt: cannot open: ", 0), 0u) << err[0];
  // Line numbers start again with each file, and the header line counts: the bad line is the third
  // of b.txt.
  EXPECT_EQ(err[1], "bl2xy: b.txt:3: B is not a finite number: \"x\"");
}

TEST(Bl2xy, RefusesABadCommandLine) {
  // Covers a missing value, values just outside the range, one that is not a number, one that
  // looks like an option, and unknown options.
  const std::vector<std::vector<std::string>> cases = {
      {"--zone"},           {"--zone", "0"}, {"--zone=20"},
      {"--decimals", "16"}, {"--decimals"},  {"--decimals=a"},
      {"--decimals", "-2"}, {"--bogus"},     {"-x"},
  };
  for (const auto& args : cases) {
    testing_support::TempFolder dir;
    const RunResult run = Bl2xy(dir.path(), args, kSampleIn);
    EXPECT_EQ(run.status, 2) << args.back();
    // Standard input holds a line that would convert, so empty output shows that the options are
    // checked before anything is converted.
    EXPECT_EQ(run.out, "") << args.back();
    EXPECT_EQ(run.err.rfind("bl2xy: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("usage: bl2xy"), std::string::npos) << args.back();
  }
}

TEST(Bl2xy, HelpAndVersionGoToStandardOutput) {
  testing_support::TempFolder dir;
  const RunResult help = Bl2xy(dir.path(), {"--help"}, kSampleIn);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* word : {"usage: bl2xy", "--zone", "--id", "--csv", "--dms", "--lonlat",
                           "--decimals", "--version", "degrees minutes seconds", "Exit status"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  const RunResult version = Bl2xy(dir.path(), {"--version"}, kSampleIn);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  // Only the start is compared, so a new version number does not break the test.
  EXPECT_EQ(version.out.rfind("bl2xy ", 0), 0u) << version.out;
}

TEST(Bl2xy, MessagesInJapaneseWhenTheLocaleIsJapanese) {
  testing_support::TempFolder dir;
  // With --zone the lines carry no zone field, so the message for the second line asks for 2
  // fields, B L, where the default layout asks for 3.
  const RunResult run = Bl2xy(dir.path(), {"--zone", "7"}, "36 abc\n36\n91 137\n", "ja_JP.UTF-8");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "bl2xy: <stdin>:1: L が有限の数ではありません: \"abc\"\n"
                     "bl2xy: <stdin>:2: 2 個の欄が必要です: B L\n"
                     "bl2xy: <stdin>:3: 変換できません: 緯度が 90 度を超えているか、"
                     "経度が中央子午線から 90 度以上離れています\n");
  const RunResult option = Bl2xy(dir.path(), {"--zone", "x"}, "", "ja_JP.UTF-8");
  EXPECT_EQ(option.status, 2);
  EXPECT_EQ(Lines(option.err).at(0),
            "bl2xy: --zone には 1 から 19 までの系番号を指定してください（\"x\" は使えません）");
}

TEST(Bl2xy, ReadsTheAnglesXy2blWritesInDegreesMinutesAndSeconds) {
  // xy2bl --dms with 10 decimals of a second (3 nm): the first six fields are latitude and
  // longitude in the form bl2xy --dms reads, and they lead back to the plane point.
  testing_support::TempFolder dir;
  const RunResult forth = RunProgram("xy2bl", dir.path(), {"--dms", "--decimals", "15"},
                                     "7 -54395.672 30965.011\n7 120000.5 -99999.25\n");
  // Stops here when xy2bl fails, since its output is the input of the second half.
  ASSERT_EQ(forth.status, 0) << forth.err;
  std::string angles;
  for (const std::string& line : Lines(forth.out)) {
    std::istringstream words(line);
    std::string word;
    angles += "7";
    // Takes six words, two angles of three parts each, and leaves any later words of the line out.
    // The 7 put in front is the zone field, which bl2xy expects when --zone is not given.
    for (int i = 0; i < 6 && words >> word; ++i)
      angles += " " + word;
    angles += "\n";
  }
  const RunResult back = Bl2xy(dir.path(), {"--dms", "--decimals", "5"}, angles);
  EXPECT_EQ(back.status, 0) << back.err;
  const auto lines = Lines(back.out);
  ASSERT_EQ(lines.size(), 2u) << back.out;
  // Cutting at the last space drops the third column, so only the plane coordinates are compared
  // with the points the test began with.
  EXPECT_EQ(lines[0].substr(0, lines[0].rfind(' ')), "-54395.67200 30965.01100");
  EXPECT_EQ(lines[1].substr(0, lines[1].rfind(' ')), "120000.50000 -99999.25000");
}

} // namespace
