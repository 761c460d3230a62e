// The xy2bl batch converter, run as a program.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/basConvert.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace {

using testing_support::Lines;
using testing_support::WriteText;
using RunResult = testing_support::ToolRun;

// Runs xy2bl in `dir` with `args`, `input` on standard input, in locale `lang`.
RunResult Xy2bl(const std::string& dir, const std::vector<std::string>& args,
                const std::string& input = {}, const std::string& lang = "C") {
  // The message texts expected below are the English ones, which the default locale "C" gives; a
  // test for another language has to pass its own `lang`.
  return testing_support::RunTool(dir, std::string(BIN_DIR) + "/xy2bl", args, input, lang);
}

// What zone 7, X -54395.672, Y 30965.011 gives in the default style: latitude, longitude and the
// third angle, 10 decimals each. The newline is part of the text, so results for several lines can
// be joined with +; a test that expects more columns after the angles cuts it off with substr.
const std::string kSampleOut = "35.5092158030 137.5080288777 -0.1982763182\n";
// Zone 7 at X 0, Y 0, the zone's own origin: 36 degrees and 137 degrees 10 minutes, and 10/60 is
// shown rounded up as .1666666667.
const std::string kOriginOut = "36.0000000000 137.1666666667 0.0000000000\n";

} // namespace

TEST(Xy2bl, ConvertsGoodLinesInAnySeparatorStyle) {
  testing_support::TempFolder dir;
  // Ten lines, of which four give no output: the two comments, the empty line and the one of
  // blanks and tabs. The other six must give six results in input order. They cover commas, tabs,
  // blanks around a comma, a trailing tab, CRLF, a plus sign, a zone with a leading zero and an
  // exponent.
  const std::string input = "# zone X Y\n"
                            "7 -54395.672 30965.011\n"
                            "\n"
                            "   \t \n"
                            "  # an indented comment\n"
                            "7,-54395.672,30965.011\n"
                            "\t7\t-54395.672\t30965.011\t\n"
                            "7, -54395.672 ,+30965.011\r\n"
                            "07 0 0\n"
                            "7 -5.4395672e4 30965.011"; // no newline at the end
  const RunResult run = Xy2bl(dir.path(), {}, input);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, kSampleOut + kSampleOut + kSampleOut + kSampleOut + kOriginOut + kSampleOut);
}

TEST(Xy2bl, ReportsBadLinesWithTheirNumberAndGoesOn) {
  struct Case {
    std::string line, reason;
  };
  // The cases follow the stages a line passes: field count, zone, numbers, conversion, and the
  // range of the result. For example 1e400 does not fit in a double and is refused as a number,
  // while 1e308 does fit and fails later, in the arithmetic. A short line such as "1 2" is
  // reported for its field count, not for its values.
  const Case cases[] = {
      {"7 abc 1", "X is not a finite number: \"abc\""},
      {"7 1 nan", "Y is not a finite number: \"nan\""},
      {"7 inf 1", "X is not a finite number: \"inf\""},
      {"7 1e400 0", "X is not a finite number: \"1e400\""},
      {"7 0x10 0", "X is not a finite number: \"0x10\""},
      {"7 1.5.2 0", "X is not a finite number: \"1.5.2\""},
      {"7 ++1 0", "X is not a finite number: \"++1\""},
      {"20 1 2", "zone is not a whole number from 1 to 19: \"20\""},
      {"0 1 2", "zone is not a whole number from 1 to 19: \"0\""},
      {"7.5 1 2", "zone is not a whole number from 1 to 19: \"7.5\""},
      {"1 2", "expected 3 fields: ZONE X Y"},
      {"7 1", "expected 3 fields: ZONE X Y"},
      {"7 1e308 0", "not converted: the arithmetic fails for these coordinates"},
      {"7 1e9 0", "not converted: the footpoint latitude does not converge"},
      {"7 4e7 0", "the point converts to a position off the globe"},
      {"7 -4e7 0", "the point converts to a position off the globe"},
      {"7 0 5e6", "the point converts to a position off the globe"},
  };
  std::string input = "7 -54395.672 30965.011\n";
  std::string expectedErr;
  int lineNumber = 1;
  for (const Case& c : cases) {
    input += c.line + "\n";
    expectedErr += "xy2bl: <stdin>:" + std::to_string(++lineNumber) + ": " + c.reason + "\n";
  }
  input += "7 0 0\n";
  testing_support::TempFolder dir;
  const RunResult run = Xy2bl(dir.path(), {}, input);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kSampleOut + kOriginOut);
  EXPECT_EQ(run.err, expectedErr); // no message of the conversion itself
}

TEST(Xy2bl, OutputStyles) {
  struct Case {
    std::vector<std::string> args;
    std::string input, output;
  };
  // With --dms and --csv together the commas stand between angles, while degrees, minutes and
  // seconds stay parted by blanks. That case also negates Y, which mirrors the longitude about 137
  // 10: 20 minutes 28.90396 seconds east becomes the same amount west, 136 49 31.09604. The
  // latitude stays and the third angle changes sign.
  const Case cases[] = {
      {{"--csv"}, "7 -54395.672 30965.011\n", "35.5092158030,137.5080288777,-0.1982763182\n"},
      {{"--dms"},
       "7 -54395.672 30965.011\n7 0 0\n",
       "35 30 33.17689 137 30 28.90396 -0 11 53.79475\n36 0 0.00000 137 10 0.00000 0 0 0.00000\n"},
      {{"--dms", "--csv"},
       "7 -54395.672 -30965.011\n",
       "35 30 33.17689,136 49 31.09604,0 11 53.79475\n"},
      {{"--zone", "7"}, "-54395.672 30965.011\n", kSampleOut},
      {{"--zone=7", "--csv"},
       "-54395.672,30965.011\n",
       "35.5092158030,137.5080288777,-0.1982763182\n"},
      // Another zone through --zone.
      {{"--zone", "19"}, "0 0\n", "26.0000000000 154.0000000000 0.0000000000\n"},
  };
  for (const Case& c : cases) {
    testing_support::TempFolder dir;
    const RunResult run = Xy2bl(dir.path(), c.args, c.input);
    // args[0] labels a failure, so each case in this table needs at least one argument.
    EXPECT_EQ(run.status, 0) << c.args[0];
    EXPECT_EQ(run.err, "") << c.args[0];
    EXPECT_EQ(run.out, c.output) << c.args[0];
  }
}

TEST(Xy2bl, WithAFixedZoneALineHoldsOnlyXAndY) {
  testing_support::TempFolder dir;
  // The first line has one field and is refused; the second has two and converts with the zone
  // from the option. The expected field count in the message drops from 3 to 2 accordingly.
  const RunResult run = Xy2bl(dir.path(), {"--zone", "7"}, "-54395.672\n0 0\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kOriginOut);
  EXPECT_EQ(run.err, "xy2bl: <stdin>:1: expected 2 fields: X Y\n");
}

// A book as register-points reads it: a header skipped, columns after the point passed through
// after the output fields as they were (as cs2cs passes them), the zone given by its EPSG code.
TEST(Xy2bl, ReadsAFieldBookPassingItsOtherColumnsThrough) {
  struct Case {
    std::vector<std::string> args;
    std::string input, output;
  };
  // An EPSG code stands for a zone by its offset: 6675 - 6668 and 2449 - 2442 are both 7, and 6687
  // - 6668 is 19. Passed-through columns are joined to the result with the output separator but
  // are not split again, so "12.3 code A" keeps its blanks under --csv. The code page 932 name
  // must come out byte for byte; its last character is written \x33 because a plain 3 would be
  // read as a further digit of the escape \x5f.
  const Case cases[] = {
      {{"-z", "6675", "--id"},
       "点名,X,Y,標高\r\nP1,-54395.672,30965.011,12.3\r\n",
       "P1 " + kSampleOut.substr(0, kSampleOut.size() - 1) + " 12.3\n"},
      {{"--zone=EPSG:2449", "--csv"},
       "X Y\n-54395.672 30965.011 12.3 code A\n",
       "35.5092158030,137.5080288777,-0.1982763182,12.3 code A\n"},
      {{"--zone", "epsg:6687"}, "0 0\n", "26.0000000000 154.0000000000 0.0000000000\n"},
      // The book register-points reads as Excel saves it: code page 932, CRLF, a height.
      {{"-z", "7", "--id"},
       "\x93\x5f\x96\xbc,X,Y,\x95\x57\x8d\x82\r\n"
       "\x8a\xee\x8f\x80\x93\x5f\x33,-54395.672,30965.011,12.345\r\n",
       "\x8a\xee\x8f\x80\x93\x5f\x33 " + kSampleOut.substr(0, kSampleOut.size() - 1) + " 12.345\n"},
      // A header after a comment; the same words later are a bad line.
      {{}, "# today\nzone x y\n7 0 0\n", kOriginOut},
  };
  for (const Case& c : cases) {
    testing_support::TempFolder dir;
    const RunResult run = Xy2bl(dir.path(), c.args, c.input);
    // The input labels a failure here, because the last case has no arguments and args[0] would
    // read past an empty vector.
    EXPECT_EQ(run.status, 0) << c.input;
    EXPECT_EQ(run.err, "") << c.input;
    EXPECT_EQ(run.out, c.output) << c.input;
  }
  testing_support::TempFolder dir;
  const RunResult late = Xy2bl(dir.path(), {}, "7 0 0\nZONE X Y\n");
  EXPECT_EQ(late.status, 1);
  EXPECT_EQ(late.out, kOriginOut);
  // 6668, 6688, 2442 and 2462 lie one step outside the two code ranges. The others are malformed:
  // a sign before the code, a zone number after the prefix, and a prefix without its colon. Each
  // is a command line error, status 2, not a bad input line.
  for (const std::string zone : {"6668", "6688", "2442", "2462", "+6675", "EPSG:7", "EPSG6675"}) {
    const RunResult bad = Xy2bl(dir.path(), {"--zone", zone}, "0 0\n");
    EXPECT_EQ(bad.status, 2) << zone;
  }
}

// Bad lines are counted in the exit status but not listed with -q.
TEST(Xy2bl, ALineTooLongIsABadLineAndTheNextOneIsRead) {
  testing_support::TempFolder dir;
  const RunResult run = Xy2bl(dir.path(), {}, "7 " + std::string(2 << 20, '1') + " 0\n7 0 0\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kOriginOut);
  // rfind with position 0 asks whether the text starts with the prefix. The file name and line
  // number are fixed by this test, the wording of the reason is not.
  EXPECT_EQ(run.err.rfind("xy2bl: <stdin>:1: ", 0), 0u) << run.err;
}

TEST(Xy2bl, QuietListsNoBadLines) {
  testing_support::TempFolder dir;
  for (const char* quiet : {"-q", "--quiet"}) {
    // Status 1 is then the one sign left that a line was skipped, so it must not change with the
    // option.
    const RunResult run = Xy2bl(dir.path(), {quiet}, "7 x 0\n7 0 0\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, kOriginOut);
  }
}

TEST(Xy2bl, ReadsTheNamedFilesInTurn) {
  testing_support::TempFolder dir;
  WriteText(dir.path() + "/a.txt", "7 -54395.672 30965.011\n");
  WriteText(dir.path() + "/b.txt", "# b\n7 0 0\n7 x 0\n");
  // "-" stands for standard input and is read at its place in the list. A file that cannot be
  // opened costs an error line and status 1, but the files after it are still converted.
  const RunResult run = Xy2bl(dir.path(), {"a.txt", "missing.txt", "b.txt", "-"}, "7 0 0\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kSampleOut + kOriginOut + kOriginOut);
  const auto err = Lines(run.err);
  ASSERT_EQ(err.size(), 2u) << run.err;
  EXPECT_EQ(err[0].rfind("xy2bl: missing.txt: cannot open: ", 0), 0u) << err[0];
  // Line numbers start again at 1 in each file and count comment lines: the bad line is the third
  // of b.txt.
  EXPECT_EQ(err[1], "xy2bl: b.txt:3: X is not a finite number: \"x\"");
}

TEST(Xy2bl, RefusesABadCommandLine) {
  // The values 0 and 20 for --zone, and -1 and 16 for --decimals, are the nearest whole numbers
  // outside the accepted ranges 1 to 19 and 0 to 15.
  const std::vector<std::vector<std::string>> cases = {
      {"--zone"},           {"--zone", "0"},      {"--zone", "20"}, {"--zone", "seven"},
      {"--zone="},          {"--bogus"},          {"-x"},           {"--decimals"},
      {"--decimals", "16"}, {"--decimals", "-1"}, {"--decimals=x"}, {"--decimals", "1.5"},
  };
  for (const auto& args : cases) {
    testing_support::TempFolder dir;
    const RunResult run = Xy2bl(dir.path(), args, "7 0 0\n");
    EXPECT_EQ(run.status, 2) << args.back();
    // A good line waits on standard input, so empty output shows that the options are checked
    // before anything is converted.
    EXPECT_EQ(run.out, "") << args.back();
    EXPECT_NE(run.err.find("usage: xy2bl"), std::string::npos) << args.back();
  }
}

TEST(Xy2bl, HelpGoesToStandardOutput) {
  testing_support::TempFolder dir;
  const RunResult run = Xy2bl(dir.path(), {"--help"}, "7 0 0\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Looking for single words leaves the help text free to be reworded, while an option dropped
  // from it still fails the test.
  for (const char* word : {"usage: xy2bl", "--zone", "--csv", "--dms", "--id", "--lonlat",
                           "--decimals", "--version", "Exit status"}) {
    EXPECT_NE(run.out.find(word), std::string::npos) << word;
  }
}

TEST(Xy2bl, VersionGoesToStandardOutput) {
  testing_support::TempFolder dir;
  const RunResult run = Xy2bl(dir.path(), {"--version"}, "7 0 0\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("xy2bl ", 0), 0u) << run.out;
  EXPECT_EQ(Lines(run.out).size(), 1u) << run.out;
}

// std::to_chars ignores the locale and writes no terminating zero, so the string is built up to
// r.ptr. An angle with 15 decimals takes at most 20 characters, such as -180.000000000000000, well
// within the buffer.
std::string Fixed(double value, int decimals) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, r.ptr);
}

TEST(Xy2bl, DecimalsIdsAndLongitudeFirst) {
  double B = 0, L = 0, Gamma = 0;
  // The expected text for 15 decimals comes from the conversion itself. Near 137 neighbouring
  // doubles are about 2.8e-14 apart, so 15 decimals show a difference in even the last bit.
  basConvert::SD0_TKXY2BL(-54395.672, 30965.011, B, L, Gamma, 7);
  struct Case {
    std::vector<std::string> args;
    std::string input, output;
  };
  // The seconds follow the N - 5 rule at 7, 3 and 12: two decimals, none (3 - 5 is below zero) and
  // seven. The default style fits it too, with 10 decimals for degrees and 5 for seconds. --lonlat
  // swaps the first two angles and leaves the third in place.
  const Case cases[] = {
      {{"--decimals", "4"}, "7 -54395.672 30965.011\n", "35.5092 137.5080 -0.1983\n"},
      // Rounded to nothing but zeros: no minus sign.
      {{"--decimals=0"}, "7 -54395.672 30965.011\n", "36 138 0\n"},
      {{"--decimals", "15"},
       "7 -54395.672 30965.011\n",
       Fixed(B, 15) + " " + Fixed(L, 15) + " " + Fixed(Gamma, 15) + "\n"},
      // With --dms the seconds get N - 5 decimals, at least none.
      {{"--dms", "--decimals", "7"},
       "7 -54395.672 30965.011\n",
       "35 30 33.18 137 30 28.90 -0 11 53.79\n"},
      {{"--dms", "--decimals", "3"}, "7 -54395.672 30965.011\n", "35 30 33 137 30 29 -0 11 54\n"},
      {{"--dms", "--decimals", "12"},
       "7 -54395.672 30965.011\n",
       "35 30 33.1768907 137 30 28.9039598 -0 11 53.7947456\n"},
      {{"--lonlat"}, "7 -54395.672 30965.011\n", "137.5080288777 35.5092158030 -0.1982763182\n"},
      {{"--lonlat", "--dms", "--csv"},
       "7 -54395.672 30965.011\n",
       "137 30 28.90396,35 30 33.17689,-0 11 53.79475\n"},
      {{"--id"}, "P1 7 -54395.672 30965.011\n", "P1 " + kSampleOut},
      {{"--id", "--csv", "--zone", "7"},
       "測点1,-54395.672,30965.011\n",
       "測点1,35.5092158030,137.5080288777,-0.1982763182\n"},
  };
  for (const Case& c : cases) {
    testing_support::TempFolder dir;
    const RunResult run = Xy2bl(dir.path(), c.args, c.input);
    // Several cases start with the same option, so the last argument is needed as well to tell
    // them apart.
    EXPECT_EQ(run.status, 0) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(run.err, "") << c.args[0] << " " << c.args.back();
    EXPECT_EQ(run.out, c.output) << c.args[0] << " " << c.args.back();
  }
}

TEST(Xy2bl, IdsKeepOutputLinesMatchedWhenLinesAreSkipped) {
  testing_support::TempFolder dir;
  const RunResult run = Xy2bl(dir.path(), {"--id"},
                              "a 7 -54395.672 30965.011\n"
                              "b 7 x 0\n"
                              "# c 7 0 0\n"
                              "\n"
                              "d 7 0 0\n"
                              "e 7 0\n"
                              "f 7 1e9 0\n"
                              "g 7 0 0\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "a " + kSampleOut + "d " + kOriginOut + "g " + kOriginOut);
  EXPECT_EQ(run.err, "xy2bl: <stdin>:2: X is not a finite number: \"x\"\n"
                     "xy2bl: <stdin>:6: expected 4 fields: ID ZONE X Y\n"
                     "xy2bl: <stdin>:7: not converted: the footpoint latitude does not converge\n");
}

TEST(Xy2bl, SkipsAByteOrderMarkAtTheStartOfEachInput) {
  const std::string bom = "\xEF\xBB\xBF";
  testing_support::TempFolder dir;
  WriteText(dir.path() + "/a.txt", bom + "# zone X Y\n7 -54395.672 30965.011\n");
  WriteText(dir.path() + "/b.txt", bom + "7 0 0\n");
  // An input holding nothing but the mark counts as empty: no result and no message.
  WriteText(dir.path() + "/c.txt", bom);
  // Each input has its own mark, standard input included. If one were kept, a.txt would no longer
  // start with a comment sign and the zone in b.txt would not be a number.
  const RunResult run = Xy2bl(dir.path(), {"a.txt", "b.txt", "c.txt", "-"}, bom + "7 0 0\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, kSampleOut + kOriginOut + kOriginOut);

  // Only at the start: anywhere else the bytes are part of a field.
  const RunResult later = Xy2bl(dir.path(), {}, "7 0 0\n" + bom + "7 0 0\n");
  EXPECT_EQ(later.status, 1);
  EXPECT_EQ(later.out, kOriginOut);
  EXPECT_EQ(later.err,
            "xy2bl: <stdin>:2: zone is not a whole number from 1 to 19: \"" + bom + "7\"\n");
}

TEST(Xy2bl, MessagesInJapaneseWhenTheLocaleIsJapanese) {
  testing_support::TempFolder dir;
  WriteText(dir.path() + "/a.txt", "7 0 0\n7 abc 1\n21 0 0\n7 1e308 0\n");
  // The locale changes the messages but not the result line, which keeps the same digits and
  // decimal point.
  const RunResult run = Xy2bl(dir.path(), {"a.txt"}, "", "ja_JP.UTF-8");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kOriginOut);
  EXPECT_EQ(run.err, "xy2bl: a.txt:2: X が有限の数ではありません: \"abc\"\n"
                     "xy2bl: a.txt:3: 系番号が 1 から 19 までの整数ではありません: \"21\"\n"
                     "xy2bl: a.txt:4: 変換できません: この座標では計算が成り立ちません\n");

  const RunResult option = Xy2bl(dir.path(), {"--decimals", "99"}, "", "ja_JP.UTF-8");
  EXPECT_EQ(option.status, 2);
  // Only the first line is compared, as more text may follow it. at() throws when there is no
  // line, so an empty standard error fails the test instead of reading out of bounds.
  EXPECT_EQ(Lines(option.err).at(0),
            "xy2bl: --decimals には 0 から 15 までの整数を指定してください（\"99\" は使えません）");
}

TEST(Xy2bl, LongInputsCrossTheReadBlocks) {
  // More lines than one read block holds, and a comment line longer than the block and than
  // the longest line taken, so that lines are split across reads and a comment is skipped
  // without being held whole.
  std::string input;
  // Each X is kept beside the text made from it. The values are whole numbers from -150000 to
  // 149995, which std::to_string writes exactly, so the program reads the very double stored here.
  std::vector<double> xs;
  for (int i = 0; i < 60000; ++i) {
    const double x = -150000 + 5 * i;
    xs.push_back(x);
    input += "9 " + std::to_string(x) + " 12345.678\n";
    // The comment of 3 << 20 = 3145728 characters sits in the middle, so result lines before and
    // after it are both compared. It gives no output, and result i therefore still belongs to
    // xs[i].
    if (i == 30000)
      input += "#" + std::string(3 << 20, '=') + "\n";
  }
  testing_support::TempFolder dir;
  const RunResult run = Xy2bl(dir.path(), {}, input);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), xs.size());
  // A step of 997 compares 61 of the 60000 results, spread over the whole input; the size check
  // above already catches lost or doubled lines.
  for (std::size_t i = 0; i < xs.size(); i += 997) {
    double B = 0, L = 0, Gamma = 0;
    basConvert::SD0_TKXY2BL(xs[i], 12345.678, B, L, Gamma, 9);
    double b = 0, l = 0, g = 0;
    // sscanf returns how many values it read; with fewer than 3 the comparisons below would run on
    // the zeros set above.
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf %lf %lf", &b, &l, &g), 3) << lines[i];
    // Ten decimals put the printed value at most 5e-11 from the computed one; the extra 1e-12
    // allows for rounding when the text is read back.
    EXPECT_NEAR(b, B, 5.1e-11) << i;
    EXPECT_NEAR(l, L, 5.1e-11) << i;
    EXPECT_NEAR(g, Gamma, 5.1e-11) << i;
  }
}
