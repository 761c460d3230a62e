#include "shapefile/NumberText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <cmath>
#include <optional>
#include <string>

namespace {

TEST(ReadLeadingNumber, ReadsTheNumberAtTheStartOfATextSkippingBlanksAnywhere) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 0},
      {"12abc", 12},
      {"  -54395.672", -54395.672},
      {" 1 2 . 5", 12.5}, // blanks between digits are skipped too
      {"\t-\n3", -3},
      {"+4", 4},
      {"1.2.3", 1.2},
      {".5", 0.5},
      {"-.5", -0.5},
      {"007", 7},
      {"1e3", 1000},
      {"1E-2", 0.01},
      {"2 e 2", 200},
      {"1e", 1}, // an exponent needs digits
      {"1e+x", 1},
      {"1,000", 1},
      {"--1", 0},
      {"-", 0},
      {".", 0},
      {"\r5", 0},          // a carriage return is no blank
      {"\xEF\xBC\x91", 0}, // a full-width digit is no digit
      {"0x10", 0},
      {"1e-400", 0}, // too small for a double
  };
  for (const Case& c : cases) {
    const std::optional<double> value = shapefile::ReadLeadingNumber(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_DOUBLE_EQ(*value, c.value) << c.text;
  }
}

TEST(ReadLeadingNumber, ReadsLongDigitStringsExactlyAndRefusesOverflow) {
  EXPECT_EQ(shapefile::ReadLeadingNumber("0." + std::string(400, '0') + "1"), 0.0);
  EXPECT_EQ(shapefile::ReadLeadingNumber("123456789012345678901234567890"),
            123456789012345678901234567890.0);
  EXPECT_EQ(shapefile::ReadLeadingNumber("1e400"), std::nullopt);
  EXPECT_EQ(shapefile::ReadLeadingNumber("-1" + std::string(400, '0')), std::nullopt);
  EXPECT_EQ(shapefile::ReadLeadingNumber("1e99999999999999999999"), std::nullopt);
}

TEST(FormatNumericField, RoundsAHalfAwayFromZeroOnTheExactValueAndRightAligns) {
  // `formatted` nullptr: the number takes more characters than the field has, and is refused
  // (cut to the width it would read as another number).
  struct Case {
    const char* text;
    int decimals;
    size_t width;
    const char* formatted;
  };
  const Case cases[] = {
      {"-54395.672", 3, 12, "  -54395.672"},
      {"-54395.672", 3, 8, nullptr},
      {"-54395.672", 3, 10, "-54395.672"}, // exactly as wide as the field
      {"-54395.672", 0, 5, nullptr},       // rounded to -54396, six characters
      {"2.5", 0, 3, "  3"},
      {"-2.5", 0, 3, " -3"},
      {"0.5", 0, 1, "1"},
      {"1.5", 0, 1, "2"},
      {"0.125", 2, 4, "0.13"},
      {"-0.125", 2, 5, "-0.13"},
      {"", 2, 6, "  0.00"},
      {"abc", 1, 3, "0.0"},
      {"5", 3, 5, "5.000"},
      {"99.999", 2, 6, "100.00"},
      {"9.5", 0, 2, "10"},
      // A plain decimal rounds on its own digits, not on the double nearest to it (just below
      // the half for these two).
      {"1.005", 2, 4, "1.01"},
      {"2.675", 2, 4, "2.68"},
      {"-2.675", 2, 5, "-2.68"},
      {"0.12499999999999999", 2, 4, "0.12"},
      {"-0.005", 2, 5, "-0.01"},
      {"9.995", 2, 5, "10.00"},
      // More digits than a double holds: the typed ones, never a double's.
      {"30965.011", 15, 24, "   30965.011000000000000"},
      {"9007199254740993", 0, 16, "9007199254740993"},
      {"1e-3", 15, 17, "0.001000000000000"},
      {"-0.001", 2, 5, " 0.00"}, // no minus sign on a zero
      {"-0", 0, 1, "0"},
      {"123456789", 0, 5, nullptr},
      {"99.995", 2, 5, nullptr}, // rounding up adds a digit
      {"100", 0, 2, nullptr},
      {"1e20", 0, 21, "100000000000000000000"},
      {"7", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shapefile::FormatNumericField(c.text, c.decimals, c.width),
              c.formatted ? std::optional<std::string>(c.formatted) : std::nullopt)
        << c.text << " with " << c.decimals << " decimals in " << c.width;
  }
  EXPECT_EQ(shapefile::FormatNumericField("1e999", 2, 10), std::nullopt);
}

TEST(FormatFixed, KeepsEveryDigitOfLargeAndTinyValues) {
  const std::string large = shapefile::FormatFixed(1e300, 0);
  EXPECT_EQ(large.size(), 301u);
  EXPECT_EQ(large.substr(0, 20), "10000000000000000525"); // the double's own digits
  EXPECT_EQ(shapefile::FormatFixed(5e-324, 3), "0.000");
  EXPECT_EQ(shapefile::FormatFixed(0.0005, 3), "0.001");
}

TEST(FormatId, WritesTheShortestFormWithAtMostFifteenSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1, "1"},
      {6, "6"},
      {-6, "-6"},
      {3.5, "3.5"},
      {0.1 + 1, "1.1"},
      {0.1 + 0.2, "0.3"},
      {123456789012346, "123456789012346"},
      {1234567890123456, "1.23456789012346e+15"},
      {-0.0, "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shapefile::FormatId(c.value), c.text) << c.value;
}

TEST(RightAlign, CountsCharactersNotBytes) {
  EXPECT_EQ(shapefile::RightAlign("6", 5), "    6");
  EXPECT_EQ(shapefile::RightAlign("1000", 3), "100");
  EXPECT_EQ(shapefile::RightAlign("東京", 3), " 東京");
  EXPECT_EQ(shapefile::RightAlign("東京都", 2), "東京");
  EXPECT_EQ(shapefile::RightAlign("", 2), "  ");
}

} // namespace

// Plain decimals are written straight from their digits; the result must be exactly what reading
// the number and writing it with exact rounding gives, on every side of the 15-digit limit.
TEST(FormatNumericField, PlainDecimalsGiveWhatExactRoundingGives) {
  std::mt19937_64 random(20261213);
  const char* fixed[] = {"0",
                         "-0",
                         "-0.000",
                         "007.5",
                         "-54395.672",
                         "30965.011",
                         "999.9995",
                         "0.1",
                         "12",
                         "-1.5",
                         "123456789012.345",
                         "9999999999999.99",
                         "1234567890123456",
                         "0.000000000000001"};
  std::vector<std::string> texts(std::begin(fixed), std::end(fixed));
  for (int i = 0; i < 20000; ++i) {
    const int whole = static_cast<int>(random() % 17);
    const int fraction = static_cast<int>(random() % 8);
    std::string text = random() % 2 ? "-" : "";
    text += std::to_string(1 + random() % 9);
    for (int d = 1; d < whole; ++d)
      text += static_cast<char>('0' + random() % 10);
    if (fraction > 0) {
      text += '.';
      for (int d = 0; d < fraction; ++d)
        text += static_cast<char>('0' + random() % 10);
    }
    texts.push_back(text);
  }
  // Where the double nearest to the text holds its digits and no rounding is asked for, the
  // typed digits and the double give the same text.
  const auto fitsADouble = [](const std::string& text, int decimals) {
    const std::size_t point = text.find('.');
    const std::size_t fraction = point == std::string::npos ? 0 : text.size() - point - 1;
    std::size_t significant = 0;
    bool leading = true;
    for (const char c : text) {
      leading = leading && (c == '0' || c == '-' || c == '.');
      significant += !leading && c >= '0' && c <= '9';
    }
    return fraction <= static_cast<std::size_t>(decimals) &&
           significant + static_cast<std::size_t>(decimals) - fraction <= 15;
  };
  for (const auto& text : texts) {
    for (int decimals : {0, 1, 3, 6, 10}) {
      if (!fitsADouble(text, decimals))
        continue;
      const auto number = shapefile::ReadLeadingNumber(text);
      ASSERT_TRUE(number.has_value());
      const std::string exact = shapefile::FormatFixed(*number, decimals);
      const auto written = shapefile::FormatNumericField(text, decimals, 40);
      ASSERT_TRUE(written.has_value()) << text;
      EXPECT_EQ(*written, shapefile::RightAlign(exact, 40)) << text << " with " << decimals;
    }
  }
}

TEST(FormatId, WholeNumbersAsIntegersAndOthersAsBefore) {
  EXPECT_EQ(shapefile::FormatId(1), "1");
  EXPECT_EQ(shapefile::FormatId(-0.0), "0");
  EXPECT_EQ(shapefile::FormatId(1000001), "1000001");
  EXPECT_EQ(shapefile::FormatId(999999999999999), "999999999999999");
  EXPECT_EQ(shapefile::FormatId(1e15), "1e+15");
  EXPECT_EQ(shapefile::FormatId(2.5), "2.5");
}
