#pragma once
// The series and reductions behind PortableMath.h, written once over the number type (see
// Lanes.h): with `double` they are the one-point functions, with `Lanes` the same operations on
// eight arguments at once, each lane giving the one-point function's bits. Internal to the
// conversions.
//
// The Lanes forms below take the ordinary arguments of a conversion only. A lane whose argument
// needs the one-point function's special handling (NaN, infinity, |x| above 2^19 for the sine,
// x < 0 for log1p) gets a harmless value instead and is marked in `special`; the caller then
// converts that point with the one-point function.

#include <array>
#include <cmath>

#include "convert/Lanes.h"
#include "convert/PortableMath.h"

namespace basConvert::portable::kernels {

using lanes::Abs;
using lanes::CopySign;
using lanes::Floor;
using lanes::Select;

// pi/2 split in three: the first two have 33 significant bits, so that k times either is exact
// for |k| below 2^20, and the three together hold pi/2 to about 120 bits.
inline constexpr double kHalfPi1 = 0x1.921fb544p+0;
inline constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
inline constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
inline constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
inline constexpr double kHalfPi = 0x1.921fb54442d18p+0;    // pi/2 rounded
inline constexpr double kHalfPiLo = 0x1.1a62633145c07p-54; // pi/2 minus kHalfPi
// log 2 split so that e * kLn2Hi is exact for every binary exponent e of a double.
inline constexpr double kLn2Hi = 0x1.62e42fefa38p-1;
inline constexpr double kLn2Lo = 0x1.ef35793c7673p-45;
inline constexpr double kHalfSqrt2 = 0x1.6a09e667f3bcdp-1;
inline constexpr double kLargestReduced = 0x1p19;

// 1/n! rounded, n = 2 .. 19.
inline constexpr double kInverseFactorial[] = {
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

// atan(k/4) for k = 0 .. 4, each as a rounded value and what rounding left out.
inline constexpr double kAtanQuarterHi[] = {0, 0x1.f5b75f92c80ddp-3, 0x1.dac670561bb4fp-2,
                                            0x1.4978fa3269ee1p-1, 0x1.921fb54442d18p-1};
inline constexpr double kAtanQuarterLo[] = {0, 0x1.8ab6e3cf7afbdp-57, 0x1.a2b7f222f65e2p-56,
                                            0x1.2419a87f2a458p-56, 0x1.1a62633145c07p-55};

// 1/n for odd n, for the series below.
inline constexpr auto kInverseOdd = [] {
  std::array<double, 28> inverse{};
  for (int n = 1; n < 28; n += 2)
    inverse[n] = 1.0 / n;
  return inverse;
}();

// sin(r) and cos(r) for |r| <= pi/4 by their Taylor series, to r^19 and r^18: the first term
// left out is below 1e-19 of the value.
template <class T> T SinKernel(T r) noexcept {
  const T r2 = r * r;
  T sum = kInverseFactorial[19];
  for (int n = 17; n >= 3; n -= 2)
    sum = kInverseFactorial[n] - r2 * sum;
  return r - r * (r2 * sum);
}

template <class T> T CosKernel(T r) noexcept {
  const T r2 = r * r;
  T sum = kInverseFactorial[18];
  for (int n = 16; n >= 2; n -= 2)
    sum = kInverseFactorial[n] - r2 * sum;
  return 1 - r2 * sum;
}

// x = k pi/2 + r with |r| <= pi/4 (a little more at worst), for |x| <= kLargestReduced; the
// quadrant k mod 4 (0 to 3).
template <class T> T Reduce(T x, T& quadrant) noexcept {
  const T k = Floor(x * kTwoOverPi + 0.5);
  quadrant = k - 4 * Floor(k * 0.25);
  return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
}

// sin(x) and cos(x) for a nonzero |x| <= kLargestReduced: both series at once, then placed by
// the quadrant (cos(x) is sin(x + pi/2), one quadrant on).
template <class T> void SinCosReduced(T x, T& sine, T& cosine) noexcept {
  T quadrant;
  const T r = Reduce(x, quadrant);
  const T s = SinKernel(r);
  const T c = CosKernel(r);
  const auto odd = (quadrant == 1) | (quadrant == 3);
  const T placedSine = Select(odd, c, s);
  const T placedCosine = Select(odd, s, c);
  sine = Select(quadrant >= 2, -placedSine, placedSine);
  cosine = Select((quadrant == 1) | (quadrant == 2), -placedCosine, placedCosine);
}

// atan(r) for |r| <= 1/8 by its series to r^23: the first term left out is below 1e-21 of the
// value.
template <class T> T AtanKernel(T r) noexcept {
  const T r2 = r * r;
  T sum = kInverseOdd[23];
  for (int n = 21; n >= 3; n -= 2)
    sum = kInverseOdd[n] - r2 * sum;
  return r - r * (r2 * sum);
}

// atan(k/4) for a whole k from 0 to 4, as kAtanQuarterHi[k] and kAtanQuarterLo[k].
inline void AtanQuarter(double k, double& hi, double& lo) noexcept {
  const int i = static_cast<int>(k);
  hi = kAtanQuarterHi[i];
  lo = kAtanQuarterLo[i];
}

#if defined(BASCONVERT_HAVE_LANES)
inline void AtanQuarter(lanes::Lanes k, lanes::Lanes& hi, lanes::Lanes& lo) noexcept {
  hi = 0;
  lo = 0;
  for (int i = 1; i <= 4; ++i) {
    const lanes::Mask here = k == i;
    hi = Select(here, kAtanQuarterHi[i], hi);
    lo = Select(here, kAtanQuarterLo[i], lo);
  }
}

#endif

// atan(x) for x not NaN.
template <class T> T AtanOfNumber(T x) noexcept {
  const T a = Abs(x);
  // Above 1, atan(a) = pi/2 - atan(1/a). The reciprocal is taken only where it is used, so
  // that no argument divides by zero (and not at all when no argument is above 1).
  const auto inverted = a > 1;
  const T t = lanes::Any(inverted) ? Select(inverted, 1 / Select(inverted, a, T(1)), a) : a;
  // atan(t) = atan(c) + atan((t - c) / (1 + t c)) for the nearest c = k/4, which leaves an
  // argument of at most 1/8 (t - c is exact).
  const T k = Floor(t * 4 + 0.5);
  const T c = k * 0.25;
  const T r = (t - c) / (1 + t * c);
  T hi, lo;
  AtanQuarter(k, hi, lo);
  const T angle = hi + (lo + AtanKernel(r));
  return CopySign(Select(inverted, (kHalfPi - angle) + kHalfPiLo, angle), x);
}

// 2 atanh(s) = log((1 + s) / (1 - s)) for |s| <= 0.172 by its series to s^25.
template <class T> T LogKernel(T s) noexcept {
  const T s2 = s * s;
  T sum = kInverseOdd[25];
  for (int n = 23; n >= 1; n -= 2)
    sum = kInverseOdd[n] + s2 * sum;
  return 2 * s * sum;
}

// u = m 2^e with m in [1/2, 1), for a positive normal u.
inline void SplitExponent(double u, double& m, double& e) noexcept {
  int exponent = 0;
  m = std::frexp(u, &exponent);
  e = exponent;
}

#if defined(BASCONVERT_HAVE_LANES)
inline void SplitExponent(lanes::Lanes u, lanes::Lanes& m, lanes::Lanes& e) noexcept {
  using Bits = std::uint64_t __attribute__((vector_size(16)));
  constexpr std::uint64_t kExponentField = 0x7ffull << 52;
  constexpr std::uint64_t kHalfExponent = 1022ull << 52; // the exponent field of 1/2
  constexpr std::uint64_t kTwo52 = 0x433ull << 52;       // the bits of 2^52
  const auto one = [&](lanes::Pair v, lanes::Pair& mantissa, lanes::Pair& exponent) {
    const Bits bits = reinterpret_cast<Bits>(v);
    mantissa = reinterpret_cast<lanes::Pair>((bits & ~kExponentField) | kHalfExponent);
    // The biased exponent (below 2^11) as the low bits of 2^52's mantissa: exact.
    const Bits biased = (bits & kExponentField) >> 52;
    exponent = (reinterpret_cast<lanes::Pair>(biased | kTwo52) - 0x1p52) - 1022;
  };
  one(u.p0, m.p0, e.p0);
  one(u.p1, m.p1, e.p1);
  one(u.p2, m.p2, e.p2);
  one(u.p3, m.p3, e.p3);
}

#endif

// log(1 + x) for finite x >= 0 where 1 + x is below sqrt(2): no exponent to take out.
template <class T> T Log1pNear(T x) noexcept {
  return LogKernel(x / (2 + x));
}

// log(1 + x) for finite x >= 0 with u = 1 + x at least sqrt(2).
template <class T> T Log1pFar(T x, T u) noexcept {
  // u = m 2^e with m in [sqrt(1/2), sqrt(2)); c puts back what rounding 1 + x lost.
  T m, e;
  SplitExponent(u, m, e);
  const auto low = m < kHalfSqrt2;
  m = Select(low, m * 2, m);
  e = Select(low, e - 1, e);
  const T c = (x - (u - 1)) / u;
  return e * kLn2Hi + (LogKernel((m - 1) / (m + 1)) + c + e * kLn2Lo);
}

// The one-point functions in the form the conversions' templates call: `special` is never set,
// for every argument is handled here.
inline void SinCos(double x, double& sine, double& cosine, bool&) noexcept {
  portable::SinCos(x, sine, cosine);
}
inline double Atan(double x, bool&) noexcept {
  return portable::Atan(x);
}
inline double Log1p(double x, bool&) noexcept {
  return portable::Log1p(x);
}

#if defined(BASCONVERT_HAVE_LANES)

using lanes::Lanes;
using lanes::Mask;

inline void SinCos(Lanes x, Lanes& sine, Lanes& cosine, Mask& special) noexcept {
  const Mask zero = x == 0;
  const Mask outside = Not(Abs(x) <= kLargestReduced);
  special |= outside;
  const Lanes taken = Select(outside, Lanes(1.0), x);
  SinCosReduced(taken, sine, cosine);
  // sin(x) keeps the sign of a zero, as the C library does (the series gives +0 for -0).
  sine = Select(zero, x, sine);
}

inline Lanes Atan(Lanes x, Mask& special) noexcept {
  const Mask nan = x != x;
  special |= nan;
  return AtanOfNumber(Select(nan, Lanes(0.0), x));
}

inline Lanes Log1p(Lanes x, Mask& special) noexcept {
  const Mask outside = Not(x >= 0) | (x == std::numeric_limits<double>::infinity());
  special |= outside;
  const Lanes taken = Select(outside, Lanes(0.0), x);
  const Lanes u = 1 + taken;
  const Mask near = u <= 2 * kHalfSqrt2;
  const Lanes nearValue = Log1pNear(taken);
  if (!Any(Not(near)))
    return nearValue;
  return Select(near, nearValue, Log1pFar(taken, Select(near, Lanes(2.0), u)));
}

#endif // BASCONVERT_HAVE_LANES

} // namespace basConvert::portable::kernels
