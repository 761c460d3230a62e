// The conversion's own elementary functions against the C library's: within a few units in the
// last place everywhere a conversion takes them, with the C library's signs and special values.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

#include "convert/PortableMath.h"

namespace {

namespace pm = basConvert::portable;

// How many doubles lie between a and b.
std::uint64_t UlpsApart(double a, double b) {
  // Reads the bit pattern as an integer that grows with the value. Negative doubles have the sign
  // bit set, so they are mirrored: -0.0 has the bits of min and becomes 0, the same as 0.0, and
  // the next double below it becomes -1. Neighbours are thus one apart even across zero, but the
  // two zeros cannot be told apart here.
  const auto key = [](double v) {
    std::int64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
  };
  const std::int64_t ka = key(a), kb = key(b);
  return ka > kb ? static_cast<std::uint64_t>(ka - kb) : static_cast<std::uint64_t>(kb - ka);
}

struct Function {
  const char* name;
  std::function<double(double)> ours;
  std::function<double(double)> library;
  double low, high;   // the arguments tried
  std::uint64_t ulps; // the largest distance allowed
};

// glibc's functions are within an ulp of the exact values, and so a fair reference; mingw-w64's
// (the x87's, with a 66-bit pi) are off by many near multiples of pi/2 and are not.
#if defined(__GLIBC__)
TEST(PortableMath, AgreesWithTheCLibraryToAFewUlps) {
  // A function is listed again where one range would starve another: of 200000 even draws from
  // -1e6 to 1e6, fewer than one on average falls within -3 to 3.
  const Function functions[] = {
      {"sin", pm::Sin, [](double x) { return std::sin(x); }, -7, 7, 2},
      {"sin, the meridian arc's multiples", pm::Sin, [](double x) { return std::sin(x); }, -26, 26,
       2},
      {"cos", pm::Cos, [](double x) { return std::cos(x); }, -7, 7, 2},
      {"atan", pm::Atan, [](double x) { return std::atan(x); }, -3, 3, 3},
      {"atan, large", pm::Atan, [](double x) { return std::atan(x); }, -1e6, 1e6, 3},
      {"log1p, small", pm::Log1p, [](double x) { return std::log1p(x); }, 0, 0.5, 3},
      {"log1p", pm::Log1p, [](double x) { return std::log1p(x); }, 0, 1e3, 3},
  };
  // The fixed seed makes a failure repeatable. All rows draw from this one generator, so adding or
  // moving a row changes the arguments of those after it.
  std::mt19937_64 random(20261213);
  for (const Function& f : functions) {
    SCOPED_TRACE(f.name);
    std::uniform_real_distribution<double> pick(f.low, f.high);
    std::uint64_t worst = 0;
    double worstAt = 0;
    // Only the worst distance is kept and checked after the loop, so a bad function gives one
    // failure with its argument instead of thousands.
    for (int i = 0; i < 200000; ++i) {
      const double x = pick(random);
      const std::uint64_t apart = UlpsApart(f.ours(x), f.library(x));
      if (apart > worst) {
        worst = apart;
        worstAt = x;
      }
    }
    EXPECT_LE(worst, f.ulps) << "at " << worstAt;
  }
}

TEST(PortableMath, AgreesWithTheCLibraryNearMultiplesOfARightAngle) {
  constexpr double pi = std::numbers::pi;
  // The double nearest pi is not pi, so its sine is about 1.2e-16 rather than 0. An error too
  // small to see near 1 is a great many ulps there, which makes these arguments the hard ones.
  for (const double x : {0.0, 1e-300, 1e-8, pi / 4, pi / 2, pi, 3 * pi / 2, 2 * pi, 1e5, 5e5}) {
    for (const double v : {x, -x}) {
      SCOPED_TRACE(v);
      EXPECT_LE(UlpsApart(pm::Sin(v), std::sin(v)), 2u);
      EXPECT_LE(UlpsApart(pm::Cos(v), std::cos(v)), 2u);
      EXPECT_LE(UlpsApart(pm::Atan(v), std::atan(v)), 3u);
    }
  }
}
#endif

// Values known exactly, on every platform.
TEST(PortableMath, KnownValues) {
  struct Case {
    const char* name;
    double ours, exact;
    std::uint64_t ulps;
  };
  // Where 0 ulps are allowed, the exact result rounds to the value given. For log1p(1e-10) the
  // series x - x*x/2 gives 1e-10 - 5e-21 = 9.9999999995e-11, which adding 1 to x first would lose.
  const Case cases[] = {
      {"sin(pi/6)", pm::Sin(std::numbers::pi / 6), 0.5, 1},
      {"cos(pi/3)", pm::Cos(std::numbers::pi / 3), 0.5, 1},
      {"sin(pi/2)", pm::Sin(std::numbers::pi / 2), 1.0, 0},
      {"cos(pi)", pm::Cos(std::numbers::pi), -1.0, 0},
      {"atan(1)", pm::Atan(1.0), std::numbers::pi / 4, 0},
      {"atan(sqrt 3)", pm::Atan(std::sqrt(3.0)), std::numbers::pi / 3, 1},
      {"atan2(-1, -1)", pm::Atan2(-1, -1), -3 * std::numbers::pi / 4, 1},
      {"log1p(1)", pm::Log1p(1.0), std::numbers::ln2, 0},
      {"log1p(e - 1)", pm::Log1p(std::numbers::e - 1), 1.0, 1},
      {"log1p(1e-10)", pm::Log1p(1e-10), 9.9999999995e-11, 1},
  };
  for (const Case& c : cases)
    EXPECT_LE(UlpsApart(c.ours, c.exact), c.ulps) << c.name << " = " << c.ours;
}

TEST(PortableMath, SpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  // Signs of zero, as the C library gives them.
  EXPECT_TRUE(std::signbit(pm::Sin(-0.0)));
  // Both == and UlpsApart take -0.0 and 0.0 as equal, so the sign needs a check of its own.
  EXPECT_TRUE(std::signbit(pm::Atan(-0.0)));
  EXPECT_FALSE(std::signbit(pm::Log1p(0.0)));
  EXPECT_EQ(pm::Cos(0.0), 1.0);
  EXPECT_EQ(pm::Atan(inf), std::atan(inf));
  EXPECT_EQ(pm::Atan(-inf), std::atan(-inf));
  // NaN is unequal even to itself, so only isnan can test for it.
  EXPECT_TRUE(std::isnan(pm::Sin(inf)));
  EXPECT_TRUE(std::isnan(pm::Atan(std::nan(""))));
  EXPECT_EQ(pm::Log1p(inf), inf);
}

TEST(PortableMath, SinCosGivesWhatSinAndCosGive) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> pick(-30, 30);
  for (int i = 0; i < 100000; ++i) {
    // The first four rounds take fixed arguments, both zeros and two far outside the random range;
    // drawing starts at the fifth.
    const double x = i < 4 ? std::array{0.0, -0.0, 1e6, -1e300}[i] : pick(random);
    double s = 0, c = 0;
    pm::SinCos(x, s, c);
    const double sin = pm::Sin(x), cos = pm::Cos(x);
    // Comparing bytes is stricter than ==, as it tells -0.0 from 0.0.
    ASSERT_TRUE(std::memcmp(&s, &sin, sizeof s) == 0 && std::memcmp(&c, &cos, sizeof c) == 0) << x;
  }
}

TEST(PortableMath, Atan2InEveryQuadrant) {
  // Each pair is y, then x, as atan2 takes them. The pairs with 3e-5 lie close to an axis, on
  // either side of it.
  const double cases[][2] = {{1, 1},     {1, -1},      {-1, -1},   {-1, 1},     {0.0, -1},
                             {-0.0, -1}, {0.0, 1},     {-0.0, 1},  {1, 0.0},    {-1, 0.0},
                             {0.0, 0.0}, {-0.0, -0.0}, {3e-5, -2}, {-3e-5, -2}, {2, -3e-5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1]);
    const double ours = pm::Atan2(c[0], c[1]), library = std::atan2(c[0], c[1]);
    EXPECT_LE(UlpsApart(ours, library), 3u);
    // The distance alone would accept 0.0 for the -0.0 that {-0.0, 1} must give.
    EXPECT_EQ(std::signbit(ours), std::signbit(library));
  }
}

} // namespace
