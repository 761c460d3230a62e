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
    const std::optional<double> got = xy2bl::ParseNumber(text);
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
  for (const char* text : {"0", "-0", "5.", ".5", "-.5", "007.250", "-0.000",
                           "123456789012345", "1234567890123456", "0.1234567890123456789012",
                           "0.00000000000000000000001", "1e3", "-2.5E-3", "999999999999999.9"}) {
    check(text);
  }
}

TEST(Xy2blNumbers, RefusesWhatIsNotAPlainNumber) {
  for (const char* text : {"", "-", ".", "-.", "+", "1.2.3", "1-", "--1", "1e", "0x10", "nan",
                           "inf", "-inf", "1 2", "12a", "1e999"}) {
    EXPECT_FALSE(xy2bl::ParseNumber(text).has_value()) << text;
  }
  EXPECT_EQ(xy2bl::ParseNumber("+12.5"), 12.5);
}

// The line xy2bl writes for three angles: each as to_chars with 10 decimals, a shown zero
// without a sign.
std::string Expected(double B, double L, double Gamma) {
  std::string line;
  for (const double value : {B, L, Gamma}) {
    std::string text = ToChars(value, std::chars_format::fixed, 10);
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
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
  const double tie = 3.0 / 2048;  // 0.00146484375: exactly a half at the eleventh decimal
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
    for (int w = 0; w < 3 && words >> word; ++w) seconds = word;
    std::int16_t d = 0, m = 0;
    double s = 0;
    std::string sign;
    basConvert::Deg2Dms(value, d, m, s, sign);
    ASSERT_EQ(seconds, ToChars(s, std::chars_format::fixed, 5)) << value;
  }
}

}  // namespace
