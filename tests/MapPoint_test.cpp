// Coordinates typed as text.
#include "shapefile/MapPoint.h"

#include <gtest/gtest.h>

#include <optional>

using shapefile::MapPoint;
using shapefile::ParsePlainDecimal;

TEST(ParsePlainDecimal, AcceptsPlainNumbers) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"-54395.672", -54395.672}, {"30965.011", 30965.011}, {"0", 0}, {"+12", 12},
      {"1.", 1},                  {".5", 0.5},              {"1e3", 1000}, {"-2.5E-2", -0.025},
      {"1e-400", 0},
  };
  for (const auto& c : cases) {
    const auto v = ParsePlainDecimal(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
}

TEST(ParsePlainDecimal, RefusesAnythingElse) {
  for (const char* text : {"", " 1", "1 ", "nan", "inf", "-inf", "0x10", "1,5", "1.2.3", "12a",
                           "e5", "1e", "1e+", "+", "-", ".", "1e400", "１２"}) {
    EXPECT_FALSE(ParsePlainDecimal(text).has_value()) << text;
  }
}

TEST(MapPoint, TextPutIntoACoordinateReadsBackAsThatNumber) {
  MapPoint p;
  EXPECT_TRUE(p.SetX("30965.011"));
  EXPECT_TRUE(p.SetY("-54395.672"));
  EXPECT_EQ(p.X, 30965.011);
  EXPECT_EQ(p.Y, -54395.672);
  EXPECT_FALSE(p.SetX("abc"));
  EXPECT_EQ(p.X, 30965.011);
}
