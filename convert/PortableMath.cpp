#include "convert/PortableMath.h"

#include <cmath>

#include "convert/PortableMathKernels.h"

namespace basConvert::portable {
namespace {

using namespace kernels;

constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kPiLo = 0x1.1a62633145c07p-53;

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
  double quadrant = 0;
  const double r = Reduce(x, quadrant);
  return SinInQuadrant(static_cast<int>(quadrant), r);
}

double Cos(double x) noexcept {
  if (!(std::fabs(x) <= kLargestReduced))
    return std::cos(x);
  double quadrant = 0;
  const double r = Reduce(x, quadrant);
  return SinInQuadrant(static_cast<int>(quadrant) + 1, r);
}

void SinCos(double x, double& sine, double& cosine) noexcept {
  if (x == 0 || !(std::fabs(x) <= kLargestReduced)) {
    sine = Sin(x);
    cosine = Cos(x);
    return;
  }
  SinCosReduced(x, sine, cosine);
}

double Atan(double x) noexcept {
  if (std::isnan(x))
    return x;
  return AtanOfNumber(x);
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
  if (u <= 2 * kHalfSqrt2)
    return Log1pNear(x);
  return Log1pFar(x, u);
}

} // namespace basConvert::portable
