// Coordinates typed as text.
#include "shapefile/MapPoint.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

using shapefile::MapPoint;
using shapefile::ParsePlainDecimal;

TEST(ParsePlainDecimal, AcceptsPlainNumbers) {
  struct Case {
    const char* text;
    double value;
  };
  // 1e-400 is too small for a double and is accepted as 0, while 1e400, too large for one, is
  // among the refused texts further down.
  const Case cases[] = {
      {"-54395.672", -54395.672},
      {"30965.011", 30965.011},
      {"0", 0},
      {"+12", 12},
      {"1.", 1},
      {".5", 0.5},
      {"1e3", 1000},
      {"-2.5E-2", -0.025},
      {"1e-400", 0},
  };
  for (const auto& c : cases) {
    const auto v = ParsePlainDecimal(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
}

// Short decimals are read without from_chars: the value must be the very double it gives, up
// to the most digits and decimals read that way and past them.
TEST(ParsePlainDecimal, ReadsWhatFromCharsReads) {
  // The seed is fixed and the standard defines this generator's output, so a failing text turns up
  // again on the next run.
  std::mt19937_64 random(20261214);
  for (int digits = 1; digits <= 19; ++digits) {
    for (int decimals = 0; decimals <= 24; ++decimals) {
      for (int i = 0; i < 200; ++i) {
        std::string text;
        for (int d = 0; d < digits; ++d)
          text += static_cast<char>('0' + (d == 0 ? 1 + random() % 9 : random() % 10));
        if (decimals > 0) {
          // Zeros go in front until a digit stands before the point: 7 with 3 decimals grows to
          // 0007 and becomes 0.007.
          while (static_cast<int>(text.size()) <= decimals)
            text.insert(text.begin(), '0');
          text.insert(text.end() - decimals, '.');
        }
        if (i % 2 == 1)
          text.insert(text.begin(), '-');
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const auto v = ParsePlainDecimal(text);
        ASSERT_TRUE(v.has_value()) << text;
        // Comparing bits allows no tolerance: a result one step off in the last place fails.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*v), std::bit_cast<std::uint64_t>(expected)) << text;
      }
    }
  }
}

TEST(ParsePlainDecimal, RefusesAnythingElse) {
  // The whole text has to be a number, so 12a and 1.2.3 are refused although they start with one,
  // and blanks at either end are not skipped.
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
  // Refused text must leave the coordinate as it was, not zero it.
  EXPECT_FALSE(p.SetX("abc"));
  EXPECT_EQ(p.X, 30965.011);
}
