// bl2xy's reading of a line in each layout (decimal degrees or degrees, minutes and seconds,
// with or without an identifier and a zone, latitude or longitude first) and its output line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/batch/Dms.h"
#include "tools/bl2xy/GeodeticLine.h"

using bl2xy::LineKind;
using bl2xy::LineLayout;

namespace {

// One table serves the three kinds of line: a skipped line is checked for its kind alone, a bad
// one also for its reason, a point for its identifier, zone and angles.
struct Case {
  LineLayout layout;
  std::string line;
  LineKind kind;
  std::string idOrReason; // the identifier of a point, the reason of a bad line
  std::int32_t zone = 0;
  double B = 0, L = 0;
};

LineLayout Layout(bool id, std::optional<std::int32_t> zone, bool lonlat, bool dms) {
  LineLayout layout;
  layout.id = id;
  // An empty value means that the line itself carries a zone field; a value removes that field
  // from the line, which shifts the fields after it.
  layout.fixedZone = zone;
  layout.lonlat = lonlat;
  layout.dms = dms;
  return layout;
}

TEST(Bl2xyLines, ReadsEachLayout) {
  const LineLayout plain = Layout(false, std::nullopt, false, false);
  const LineLayout dms = Layout(false, std::nullopt, false, true);
  const LineLayout everything = Layout(true, 9, true, true);
  // The seconds are divided by 60 and added to the minutes, then the whole by 60 again: 30 minutes
  // 33.17689 seconds become about 0.5092158 degrees.
  const double sampleB = 35 + (30 + 33.17689 / 60) / 60;
  const double sampleL = 137 + (30 + 28.90396 / 60) / 60;
  // Blanks and commas both separate fields, and a carriage return at the end is ignored. The sign
  // of the degrees must be read from the text, since -0 as an integer is 0: "-0 30 0" is -0.5.
  // Minutes and seconds take no minus sign, so "-0" is bad there although its value is in range,
  // and 60 is refused in both. With longitude first, "A 1 2 3 4 5 6 7" gives L from 1 2 3 and B
  // from 4 5 6, and the 7 is left over.
  const Case cases[] = {
      {plain, "7 35.5 137.25", LineKind::Point, "", 7, 35.5, 137.25},
      {plain, " \t7,35.5 ,137.25\r", LineKind::Point, "", 7, 35.5, 137.25},
      {plain, "", LineKind::Skip, ""},
      {plain, "  # 7 35.5 137.25", LineKind::Skip, ""},
      {Layout(false, 3, false, false), "35.5 137.25", LineKind::Point, "", 3, 35.5, 137.25},
      {Layout(true, std::nullopt, false, false), "P-1 7 35.5 137.25", LineKind::Point, "P-1", 7,
       35.5, 137.25},
      {Layout(false, std::nullopt, true, false), "7 137.25 35.5", LineKind::Point, "", 7, 35.5,
       137.25},
      {dms, "7 35 30 33.17689 137 30 28.90396", LineKind::Point, "", 7, sampleB, sampleL},
      {dms, "7,35,30,33.17689,137,30,28.90396", LineKind::Point, "", 7, sampleB, sampleL},
      // The sign of the degrees stands for the whole angle, "-0" included.
      {dms, "7 -0 30 0 -137 15 0", LineKind::Point, "", 7, -0.5, -137.25},
      {dms, "7 +35 0 0 137 0 1e1", LineKind::Point, "", 7, 35, 137 + 10 / 3600.0},
      {everything, "A 137 30 28.90396 35 30 33.17689", LineKind::Point, "A", 9, sampleB, sampleL},
      {plain, "7 35.5", LineKind::Bad, "expected 3 fields: ZONE B L"},
      {plain, "7 35.5 137.25 0", LineKind::Point, "", 7, 35.5, 137.25},
      {Layout(true, 7, true, false), "35.5 137.25", LineKind::Bad, "expected 3 fields: ID L B"},
      {dms, "7 35 30 33 137 30", LineKind::Bad, "expected 7 fields: ZONE B(D M S) L(D M S)"},
      {everything, "A 1 2 3 4 5", LineKind::Bad, "expected 7 fields: ID L(D M S) B(D M S)"},
      {everything, "A 1 2 3 4 5 6 7", LineKind::Point, "A", 9, 4 + (5 + 6 / 60.0) / 60,
       1 + (2 + 3 / 60.0) / 60},
      {plain, "0 35.5 137.25", LineKind::Bad, "zone is not a whole number from 1 to 19: \"0\""},
      {plain, "7 north 137.25", LineKind::Bad, "B is not a finite number: \"north\""},
      {plain, "7 35.5 inf", LineKind::Bad, "L is not a finite number: \"inf\""},
      {Layout(false, std::nullopt, true, false), "7 x 35.5", LineKind::Bad,
       "L is not a finite number: \"x\""},
      {dms, "7 35.5 30 0 137 0 0", LineKind::Bad, "B degrees are not a whole number: \"35.5\""},
      {dms, "7 --35 30 0 137 0 0", LineKind::Bad, "B degrees are not a whole number: \"--35\""},
      {dms, "7 -+35 30 0 137 0 0", LineKind::Bad, "B degrees are not a whole number: \"-+35\""},
      {dms, "7 35 60 0 137 0 0", LineKind::Bad,
       "B minutes are not a whole number from 0 to 59: \"60\""},
      {dms, "7 35 -1 0 137 0 0", LineKind::Bad,
       "B minutes are not a whole number from 0 to 59: \"-1\""},
      {dms, "7 35 -0 0 137 0 0", LineKind::Bad,
       "B minutes are not a whole number from 0 to 59: \"-0\""},
      {dms, "7 35 30 0 137 0 60", LineKind::Bad,
       "L seconds are not a number from 0 to below 60: \"60\""},
      {dms, "7 35 30 0 137 0 -0", LineKind::Bad,
       "L seconds are not a number from 0 to below 60: \"-0\""},
      {dms, "7 35 30 0 137 0 nan", LineKind::Bad,
       "L seconds are not a number from 0 to below 60: \"nan\""},
  };
  for (const Case& c : cases) {
    const bl2xy::ParsedLine parsed = bl2xy::ParseLine(c.line, c.layout, texts::Language::English);
    // Stops the test on a wrong kind, because the checks below read different members depending on
    // it.
    ASSERT_EQ(parsed.kind, c.kind) << c.line;
    if (c.kind == LineKind::Bad) {
      EXPECT_EQ(parsed.reason, c.idOrReason) << c.line;
    } else if (c.kind == LineKind::Point) {
      EXPECT_EQ(parsed.id, c.idOrReason) << c.line;
      EXPECT_EQ(parsed.point.zone, c.zone) << c.line;
      // Allows a few units in the last place, so the parser may add up degrees, minutes and
      // seconds in another order than the table does.
      EXPECT_DOUBLE_EQ(parsed.point.B, c.B) << c.line;
      EXPECT_DOUBLE_EQ(parsed.point.L, c.L) << c.line;
    }
  }
}

// Columns after the point pass through as they are, separators inside them included.
TEST(Bl2xyLines, KeepsTheColumnsAfterThePoint) {
  // Separators between the point and the next column are dropped, so ",,12.5" leaves "12.5", and
  // so are trailing blanks and the carriage return. In the last case the layout uses up seven
  // fields, leaving "7 8".
  const struct {
    LineLayout layout;
    const char* line;
    const char* rest;
  } cases[] = {
      {Layout(false, std::nullopt, false, false), "7 35.5 137.25", ""},
      {Layout(false, std::nullopt, false, false), "7 35.5 137.25 0, code A \r", "0, code A"},
      {Layout(false, 7, false, false), "35.5,137.25,,12.5", "12.5"},
      {Layout(true, 9, true, true), "A 1 2 3 4 5 6 7 8", "7 8"},
  };
  for (const auto& c : cases) {
    const auto parsed = bl2xy::ParseLine(c.line, c.layout, texts::Language::English);
    ASSERT_EQ(parsed.kind, LineKind::Point) << c.line;
    EXPECT_EQ(parsed.rest, c.rest) << c.line;
  }
}

TEST(Bl2xyLines, ReasonsInJapanese) {
  // The longitude minutes of 61 are at fault; the name L and the quoted field appear in the reason
  // in either language.
  const bl2xy::ParsedLine parsed = bl2xy::ParseLine(
      "7 35 30 0 137 61 0", Layout(false, std::nullopt, false, true), texts::Language::Japanese);
  ASSERT_EQ(parsed.kind, LineKind::Bad);
  EXPECT_EQ(parsed.reason, "L の分が 0 から 59 までの整数ではありません: \"61\"");
}

TEST(Bl2xyLines, WritesMetresWithNDecimalsAndTheConvergenceWithSixMore) {
  struct OutputCase {
    bool csv;
    int decimals;
    double X, Y, Gamma;
    std::string text;
  };
  // The convergence gets six decimals more than the coordinates: 4 gives 10, 0 gives 6 and 15
  // gives 21. In the fourth case -0.004 at two decimals and -4e-9 at eight both round to zero, and
  // the minus sign must go with the digits. The first case shows the noise in -54395.672000000719
  // rounded away.
  const OutputCase cases[] = {
      {false, 4, -54395.672000000719, 30965.010999996957, -0.19827631827296735,
       "-54395.6720 30965.0110 -0.1982763183\n"},
      {true, 4, -54395.672000000719, 30965.010999996957, -0.19827631827296735,
       "-54395.6720,30965.0110,-0.1982763183\n"},
      {false, 0, -54395.672, 30965.5, -0.19827631827296735, "-54396 30966 -0.198276\n"},
      {false, 2, -0.004, 0.004, -4e-9, "0.00 0.00 0.00000000\n"}, // shown zeros have no sign
      {false, 15, 1.5, -2.25, 1e-20,
       "1.500000000000000 -2.250000000000000 0.000000000000000000010\n"},
  };
  for (const OutputCase& c : cases) {
    // AppendResult adds to the text it is given, so each case starts with an empty one; the line
    // end is part of what it appends.
    std::string out;
    bl2xy::AppendResult(out, c.X, c.Y, c.Gamma, {c.csv, c.decimals});
    EXPECT_EQ(out, c.text);
  }
}

} // namespace
