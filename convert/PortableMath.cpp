#include "convert/PortableMath.h"

#include <array>
#include <cmath>

namespace basConvert::portable {
namespace {

// pi/2 split in three: the first two have 33 significant bits, so that k times either is exact
// for |k| below 2^20, and the three together hold pi/2 to about 120 bits.
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;    // pi/2 rounded
constexpr double kHalfPiLo = 0x1.1a62633145c07p-54; // pi/2 minus kHalfPi
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kPiLo = 0x1.1a62633145c07p-53;
// log 2 split so that e * kLn2Hi is exact for every binary exponent e of a double.
constexpr double kLn2Hi = 0x1.62e42fefa38p-1;
constexpr double kLn2Lo = 0x1.ef35793c7673p-45;
constexpr double kHalfSqrt2 = 0x1.6a09e667f3bcdp-1;
constexpr double kLargestReduced = 0x1p19;

// 1/n! rounded, n = 2 .. 19.
constexpr double kInverseFactorial[] = {
    0,
    0,
    0x1p-1,
    0x1.5555555555555p-3,
    0x1.5555555555555p-5,
    0x1.1111111111111p-7,
    0x1.6c16c16c16c17p-10,
    0x1.a01a01a01a01ap-13,
    0x1.a01a01a01a01ap-16,
    0x1.71de3a556c734p-19,
    0x1.27e4fb7789f5cp-22,
    0x1.ae64567f544e4p-26,
    0x1.1eed8eff8d898p-29,
    0x1.6124613a86d09p-33,
    0x1.93974a8c07c9dp-37,
    0x1.ae7f3e733b81fp-41,
    0x1.ae7f3e733b81fp-45,
    0x1.952c77030ad4ap-49,
    0x1.6827863b97d97p-53,
    0x1.2f49b46814157p-57,
};

// sin(r) and cos(r) for |r| <= pi/4 by their Taylor series, to r^19 and r^18: the first term
// left out is below 1e-19 of the value.
double SinKernel(double r) noexcept {
  const double r2 = r * r;
  double sum = kInverseFactorial[19];
  for (int n = 17; n >= 3; n -= 2)
    sum = kInverseFactorial[n] - r2 * sum;
  return r - r * (r2 * sum);
}

double CosKernel(double r) noexcept {
  const double r2 = r * r;
  double sum = kInverseFactorial[18];
  for (int n = 16; n >= 2; n -= 2)
    sum = kInverseFactorial[n] - r2 * sum;
  return 1 - r2 * sum;
}

// x = k pi/2 + r with |r| <= pi/4 (a little more at worst); the quadrant k mod 4.
double Reduce(double x, int& quadrant) noexcept {
  // floor(v) for |v| below 2^20, without a call to floor (the baseline x86-64 instruction set
  // has no instruction for it): the integer part, one less for a negative fraction.
  const double v = x * kTwoOverPi + 0.5;
  double k = static_cast<double>(static_cast<long long>(v));
  if (k > v)
    k -= 1;
  quadrant = static_cast<int>(static_cast<long long>(k) & 3);
  return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
}

// atan(k/4) for k = 0 .. 4, each as a rounded value and what rounding left out.
constexpr double kAtanQuarterHi[] = {0, 0x1.f5b75f92c80ddp-3, 0x1.dac670561bb4fp-2,
                                     0x1.4978fa3269ee1p-1, 0x1.921fb54442d18p-1};
constexpr double kAtanQuarterLo[] = {0, 0x1.8ab6e3cf7afbdp-57, 0x1.a2b7f222f65e2p-56,
                                     0x1.2419a87f2a458p-56, 0x1.1a62633145c07p-55};

// 1/n for odd n, for the series below.
constexpr auto kInverseOdd = [] {
  std::array<double, 28> inverse{};
  for (int n = 1; n < 28; n += 2)
    inverse[n] = 1.0 / n;
  return inverse;
}();

// atan(r) for |r| <= 1/8 by its series to r^23: the first term left out is below 1e-21 of the
// value.
double AtanKernel(double r) noexcept {
  const double r2 = r * r;
  double sum = kInverseOdd[23];
  for (int n = 21; n >= 3; n -= 2)
    sum = kInverseOdd[n] - r2 * sum;
  return r - r * (r2 * sum);
}

// 2 atanh(s) = log((1 + s) / (1 - s)) for |s| <= 0.172 by its series to s^25.
double LogKernel(double s) noexcept {
  const double s2 = s * s;
  double sum = kInverseOdd[25];
  for (int n = 23; n >= 1; n -= 2)
    sum = kInverseOdd[n] + s2 * sum;
  return 2 * s * sum;
}

// sin(quadrant pi/2 + r) for |r| <= pi/4: cos(x) is sin(x + pi/2), one quadrant on.
double SinInQuadrant(int quadrant, double r) noexcept {
  switch (quadrant & 3) {
  case 0:
    return SinKernel(r);
  case 1:
    return CosKernel(r);
  case 2:
    return -SinKernel(r);
  default:
    return -CosKernel(r);
  }
}

} // namespace

double Sin(double x) noexcept {
  if (x == 0)
    return x; // keeps the sign of a zero, as the C library does
  if (!(std::fabs(x) <= kLargestReduced))
    return std::sin(x);
  int quadrant = 0;
  const double r = Reduce(x, quadrant);
  return SinInQuadrant(quadrant, r);
}

double Cos(double x) noexcept {
  if (!(std::fabs(x) <= kLargestReduced))
    return std::cos(x);
  int quadrant = 0;
  const double r = Reduce(x, quadrant);
  return SinInQuadrant(quadrant + 1, r);
}

void SinCos(double x, double& sine, double& cosine) noexcept {
  if (x == 0 || !(std::fabs(x) <= kLargestReduced)) {
    sine = Sin(x);
    cosine = Cos(x);
    return;
  }
  int quadrant = 0;
  const double r = Reduce(x, quadrant);
  // Both series at once, side by side; then placed as SinInQuadrant(quadrant) and
  // SinInQuadrant(quadrant + 1) would place them.
  const double s = SinKernel(r);
  const double c = CosKernel(r);
  switch (quadrant & 3) {
  case 0:
    sine = s;
    cosine = c;
    break;
  case 1:
    sine = c;
    cosine = -s;
    break;
  case 2:
    sine = -s;
    cosine = -c;
    break;
  default:
    sine = -c;
    cosine = s;
    break;
  }
}

double Atan(double x) noexcept {
  if (std::isnan(x))
    return x;
  const double a = std::fabs(x);
  // Above 1, atan(a) = pi/2 - atan(1/a).
  const bool inverted = a > 1;
  const double t = inverted ? 1 / a : a;
  // atan(t) = atan(c) + atan((t - c) / (1 + t c)) for the nearest c = k/4, which leaves an
  // argument of at most 1/8 (t - c is exact).
  const int k = static_cast<int>(t * 4 + 0.5);
  const double c = k * 0.25;
  const double r = (t - c) / (1 + t * c);
  double angle = kAtanQuarterHi[k] + (kAtanQuarterLo[k] + AtanKernel(r));
  if (inverted)
    angle = (kHalfPi - angle) + kHalfPiLo;
  return std::copysign(angle, x);
}

double Atan2(double y, double x) noexcept {
  if (std::isnan(x) || std::isnan(y))
    return x + y;
  if (x == 0 && y == 0)
    return std::copysign(std::signbit(x) ? kPi : 0.0, y);
  if (x == 0)
    return std::copysign(kHalfPi, y);
  if (std::isinf(x) || std::isinf(y))
    return std::atan2(y, x);
  if (x > 0)
    return Atan(y / x);
  // Left half plane: atan(y / x) moved by pi towards the side of y.
  const double a = Atan(y / x);
  return std::signbit(y) ? (a - kPi) - kPiLo : (a + kPi) + kPiLo;
}

double Log1p(double x) noexcept {
  if (!(x >= 0) || std::isinf(x))
    return std::log1p(x);
  const double u = 1 + x;
  if (u <= 2 * kHalfSqrt2) // 1 + x below sqrt(2): no exponent to take out
    return LogKernel(x / (2 + x));
  // u = m 2^e with m in [sqrt(1/2), sqrt(2)); c puts back what rounding 1 + x lost.
  int e = 0;
  double m = std::frexp(u, &e);
  if (m < kHalfSqrt2) {
    m *= 2;
    --e;
  }
  const double c = (x - (u - 1)) / u;
  return e * kLn2Hi + (LogKernel((m - 1) / (m + 1)) + c + e * kLn2Lo);
}

} // namespace basConvert::portable
