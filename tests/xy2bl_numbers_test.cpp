// xy2bl's number reading and writing: whatever shortcuts they take, numbers read exactly as
// std::from_chars reads them and angles are written exactly as std::to_chars writes them.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "convert/basConvert.h"
#include "tools/batch/Dms.h"
#include "tools/batch/Numbers.h"
#include "tools/xy2bl/PointLine.h"

namespace {

std::string ToChars(double value, std::chars_format format, int precision = -1) {
  char text[400];
  const auto r = precision < 0 ? std::to_chars(text, text + sizeof text, value, format)
                               : std::to_chars(text, text + sizeof text, value, format, precision);
  return std::string(text, r.ptr);
}

std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(Xy2blNumbers, ReadsEveryFormAsFromChars) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> metres(-2.0e6, 2.0e6);
  const auto check = [](const std::string& text) {
    double expected = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
    ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
    const std::optional<double> got = batch::ParseNumber(text);
    ASSERT_TRUE(got.has_value()) << text;
    ASSERT_EQ(Bits(*got), Bits(expected)) << text;
  };
  for (int i = 0; i < 200000; ++i) {
    const double v = metres(random);
    // Up to 15 digits (the quick way), then 16 to 22 digits and other forms (the general way).
    check(ToChars(v, std::chars_format::fixed, static_cast<int>(random() % 10)));
    check(ToChars(v, std::chars_format::general));
    check(ToChars(v / 1e6, std::chars_format::fixed, 9 + static_cast<int>(random() % 14)));
    check(ToChars(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 60)),
                  std::chars_format::fixed, 17));
  }
  for (const char* text : {"0", "-0", "5.", ".5", "-.5", "007.250", "-0.000", "123456789012345",
                           "1234567890123456", "0.1234567890123456789012",
                           "0.00000000000000000000001", "1e3", "-2.5E-3", "999999999999999.9"}) {
    check(text);
  }
}

TEST(Xy2blNumbers, RefusesWhatIsNotAPlainNumber) {
  for (const char* text : {"", "-", ".", "-.", "+", "1.2.3", "1-", "--1", "1e", "0x10", "nan",
                           "inf", "-inf", "1 2", "12a", "1e999"}) {
    EXPECT_FALSE(batch::ParseNumber(text).has_value()) << text;
  }
  EXPECT_EQ(batch::ParseNumber("+12.5"), 12.5);
}

// The line xy2bl writes for three angles: each as to_chars with 10 decimals, a shown zero
// without a sign.
std::string Expected(double B, double L, double Gamma) {
  std::string line;
  for (const double value : {B, L, Gamma}) {
    std::string text = ToChars(value, std::chars_format::fixed, 10);
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
      text.erase(0, 1);
    line += (line.empty() ? "" : " ") + text;
  }
  return line + "\n";
}

TEST(Xy2blNumbers, WritesEveryAngleAsToChars) {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> degrees(-360.0, 360.0);
  std::uniform_int_distribution<std::int64_t> tenBillionths(-3600000000000, 3600000000000);
  const auto check = [](double B, double L, double Gamma) {
    std::string out;
    ASSERT_TRUE(xy2bl::AppendResult(out, B, L, Gamma, {}));
    ASSERT_EQ(out, Expected(B, L, Gamma));
  };
  for (int i = 0; i < 100000; ++i) {
    // Plain values, and values next to a half of the last decimal, where rounding the scaled
    // value is not enough to decide.
    check(degrees(random), degrees(random), degrees(random) / 1000);
    const double half = (static_cast<double>(tenBillionths(random)) + 0.5) / 1e10;
    check(half, std::nextafter(half, 1000.0), std::nextafter(half, -1000.0));
  }
  const double tie = 3.0 / 2048; // 0.00146484375: exactly a half at the eleventh decimal
  for (const double v : {0.0, -0.0, -1e-11, -4.9e-11, -5.1e-11, 5e-11, tie, -tie, 179.99999999995,
                         1e6, -1e12, 4e17, 1e300, 5e-324}) {
    check(v, -v, v / 3);
  }
}

TEST(Xy2blNumbers, WritesDmsSecondsAsToChars) {
  std::mt19937_64 random(9);
  std::uniform_real_distribution<double> degrees(-180.0, 180.0);
  for (int i = 0; i < 50000; ++i) {
    const double value = degrees(random);
    std::string out;
    ASSERT_TRUE(xy2bl::AppendResult(out, value, 0, 0, {false, true}));
    // "D M S.sssss 0 0 0.00000 0 0 0.00000": the third word holds the seconds of `value`.
    std::istringstream words(out);
    std::string word, seconds;
    for (int w = 0; w < 3 && words >> word; ++w)
      seconds = word;
    std::int16_t d = 0, m = 0;
    double s = 0;
    std::string sign;
    basConvert::Deg2Dms(value, d, m, s, sign);
    ASSERT_EQ(seconds, ToChars(s, std::chars_format::fixed, 5)) << value;
  }
}

} // namespace

namespace {

// WriteFixed against std::to_chars for every number of decimals the converters use: plain
// values of every size they meet, values next to a half of the last decimal, exact halves
// (where to_chars breaks the tie its own way), and values too large for the quick way.
TEST(Xy2blNumbers, WritesAnyNumberOfDecimalsAsToChars) {
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const auto check = [](double value, int decimals) {
    char text[400];
    const char* end = batch::WriteFixed(text, text + sizeof text, value, decimals);
    std::string expected = ToChars(value, std::chars_format::fixed, decimals);
    if (expected[0] == '-' && expected.find_first_not_of("-0.") == std::string::npos)
      expected.erase(0, 1);
    ASSERT_EQ(std::string(static_cast<const char*>(text), end), expected)
        << value << " with " << decimals;
  };
  for (int decimals = 0; decimals <= 21; ++decimals) {
    const double power = std::pow(10.0, decimals);
    // Bounded in double: from 19 decimals on, 10^decimals does not fit in an int64_t.
    std::uniform_int_distribution<std::int64_t> lastDigits(
        0, static_cast<std::int64_t>(std::min(1000000.0, power - 1)));
    for (int i = 0; i < 20000; ++i) {
      for (const double scale : {1e-3, 1.0, 180.0, 3e5, 1e7, 1e15})
        check(unit(random) * scale, decimals);
      const double nearHalf =
          std::round(unit(random) * 200) + (static_cast<double>(lastDigits(random)) + 0.5) / power;
      check(nearHalf, decimals);
      check(std::nextafter(nearHalf, 1e300), decimals);
      check(std::nextafter(nearHalf, -1e300), decimals);
    }
    for (const double exactHalf :
         {std::ldexp(1.0, -(decimals + 1)), std::ldexp(3.0, -(decimals + 1)),
          12345 + std::ldexp(5.0, -(decimals + 1))}) {
      check(exactHalf, decimals);
      check(-exactHalf, decimals);
    }
    for (const double v : {0.0, -0.0, 9007199254740991.0, 9007199254740992.0, -1e300, 5e-324})
      check(v, decimals);
  }
}

// The converters' degrees, minutes and seconds against the module's own Deg2Dms (5 decimals)
// and DegToDms3 (3 decimals): the same parts, the same carries, written as xy2bl writes them.
TEST(Xy2blNumbers, DmsAgreesWithTheModulesHelpers) {
  using Helper = void (*)(const double&, std::int16_t&, std::int16_t&, double&, std::string&);
  struct Case {
    int decimals;
    Helper helper;
  };
  std::mt19937_64 random(23);
  std::uniform_real_distribution<double> degrees(-180.0, 180.0);
  std::uniform_real_distribution<double> carryRange(-1.0, 1.0);
  for (const Case c : {Case{5, basConvert::Deg2Dms}, Case{3, basConvert::DegToDms3}}) {
    const auto check = [&](double value) {
      std::int16_t d = 0, m = 0;
      double s = 0;
      std::string sign;
      c.helper(value, d, m, s, sign);
      const std::string secondsText = ToChars(s, std::chars_format::fixed, c.decimals);
      const bool zero =
          d == 0 && m == 0 && secondsText.find_first_not_of("0.") == std::string::npos;
      const std::string expected = (sign == "-" && !zero ? "-" : "") + std::to_string(d) + " " +
                                   std::to_string(m) + " " + secondsText;
      std::string out;
      ASSERT_TRUE(batch::AppendDms(out, value, c.decimals)) << value;
      ASSERT_EQ(out, expected) << value << " with " << c.decimals;
    };
    const double carryAt = 60 - 0.5 * std::pow(10.0, -c.decimals); // seconds
    for (int i = 0; i < 50000; ++i) {
      check(degrees(random));
      // Seconds within a few ulps of the carry threshold, at whole minutes and degrees.
      const double whole = std::floor(degrees(random));
      const double seconds = carryAt + carryRange(random) * 1e-9;
      check(whole + (59 + seconds / 60) / 60);
    }
  }
}

TEST(Xy2blNumbers, DmsCarriesAtTheDecimalsShown) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {10.9999999, 5, "10 59 59.99964"},
      {10.9999999, 7, "10 59 59.9996400"},
      {10.9999999, 10, "10 59 59.9996400360"},
      {10.9999999, 3, "11 0 0.000"},
      {10.9999999, 2, "11 0 0.00"},
      {10.9999999, 0, "11 0 0"},
      {59.99 / 3600, 0, "0 1 0"},      // carry into the minutes only
      {0.9999999999, 4, "1 0 0.0000"}, // and on into the degrees
      {35.509215802956746, 10, "35 30 33.1768906803"},
      {-0.5, 5, "-0 30 0.00000"},
      {-0.19827631821089883, 0, "-0 11 54"},
      {-1e-12, 5, "0 0 0.00000"}, // nothing but zeros: no sign
      {-32766.5, 1, "-32766 30 0.0"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    ASSERT_TRUE(batch::AppendDms(out, c.value, c.decimals)) << c.value;
    EXPECT_EQ(out, std::string("x") + c.text) << c.value << " with " << c.decimals;
  }
  for (const double value : {32767.0, -32767.0, std::nan(""), HUGE_VAL}) {
    std::string out = "x";
    EXPECT_FALSE(batch::AppendDms(out, value, 5)) << value;
    EXPECT_EQ(out, "x");
  }
}

} // namespace
