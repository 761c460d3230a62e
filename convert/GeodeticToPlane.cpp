// Geodetic latitude and longitude to plane rectangular coordinates: Krueger's series in the
// third flattening n, to n^6.
//
// Source: C. F. F. Karney, "Transverse Mercator with an accuracy of a few nanometers",
// J. Geodesy 85 (2011) 475-485: the conformal latitude written with tau' = tan(phi'), the
// series with its coefficients alpha_j to n^6, and the convergence from the series' derivative.
// With n about 1.7e-3 for GRS-80 the first term left out, of order a n^7, is below 1e-11 m.
//
// The steps:
// 1. the conformal latitude, as tau' = tan(phi') from tau = tan(phi) and
//    sigma = sinh(e atanh(e sin phi)), written with cos(phi) multiplied
//    through so that the poles need no special case;
// 2. the spherical transverse Mercator of (phi', lambda):
//    xi' = atan2(tau', cos lambda), eta' = asinh(sin lambda / sqrt(tau'^2 + cos^2 lambda));
// 3. zeta = zeta' + sum alpha_j sin(2 j zeta') with zeta = xi + i eta, summed by Clenshaw's
//    recurrence in complex arithmetic, and its derivative for the convergence;
// 4. X = k0 A (xi - xi0), Y = k0 A eta, A the rectifying radius and xi0 the value of xi at
//    the zone origin, so X counts from the origin latitude as SD0_TKXY2BL's does.
//
// Zone origins come from GetOriginPoint and Dms2deg, exactly as the inverse reads them, so that
// a round trip through both meets at the same origin.
#include "convert/GeodeticToPlane.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "convert/PortableMath.h"
#include "convert/basConvert.h"
#include "convert/basConvertDetail.h"

namespace basConvert {
namespace {

constexpr double kScale = 0.9999; // k0 on the central meridian
constexpr double kDegToRad = std::numbers::pi / 180;
constexpr double kRadToDeg = 180 / std::numbers::pi;
constexpr int kOrder = 6;

struct ZoneConstants {
  double lambda0 = 0;    // central meridian, radians
  double lambda0Deg = 0; // the same in degrees, for the domain test
  double X0 = 0;         // k0 A xi at the origin latitude, metres
};

struct Constants {
  double e = 0;               // first eccentricity
  double scaledRadius = 0;    // k0 A
  double alpha[kOrder + 1]{}; // [j]: Krueger's alpha_j; [0] unused
  ZoneConstants zone[20];     // [1..19]
};

// Krueger's coefficients alpha_1..alpha_6 in powers of n (as Karney 2011 lists them), each row
// holding the coefficients of n^1..n^6.
constexpr double kAlpha[kOrder][kOrder] = {
    {1.0 / 2, -2.0 / 3, 5.0 / 16, 41.0 / 180, -127.0 / 288, 7891.0 / 37800},
    {0, 13.0 / 48, -3.0 / 5, 557.0 / 1440, 281.0 / 630, -1983433.0 / 1935360},
    {0, 0, 61.0 / 240, -103.0 / 140, 15061.0 / 26880, 167603.0 / 181440},
    {0, 0, 0, 49561.0 / 161280, -179.0 / 168, 6601661.0 / 7257600},
    {0, 0, 0, 0, 34729.0 / 80640, -3418889.0 / 1995840},
    {0, 0, 0, 0, 0, 212378941.0 / 319334400},
};

struct Complex {
  double re = 0, im = 0;
};

inline Complex operator+(Complex a, Complex b) {
  return {a.re + b.re, a.im + b.im};
}
inline Complex operator-(Complex a, Complex b) {
  return {a.re - b.re, a.im - b.im};
}
inline Complex operator*(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// The transverse Mercator xi, eta and the convergence, from the conformal tangent times
// cos(phi) `u`, cos(phi) `c`, and the sine and cosine of the longitude from the central meridian.
struct Projected {
  double xi = 0, eta = 0;
  double gamma = 0; // convergence, clockwise from true north to grid north, radians
};

Projected Project(const Constants& k, double u, double c, double sinLam, double cosLam) noexcept {
  // The sphere: tan xi' = u / (c cos lambda), sinh(eta') = c sin lambda / |(u, c cos lambda)|.
  // u and c lie within [-1, 1], so the squares need none of hypot's care. The double angles
  // come from these by algebra rather than by more sines and hyperbolic functions. Within 90
  // degrees of the central meridian c cos lambda is positive except at the poles (where it is
  // 0 and xi' is a right angle), so a plain arc tangent does, at half the cost of atan2.
  const double cc = c * cosLam;
  const double r2 = u * u + cc * cc;
  const double xiP = cc > 0 ? portable::Atan(u / cc) : std::copysign(std::numbers::pi / 2, u);
  const double shEta = c * sinLam / std::sqrt(r2);
  const double chEta = std::sqrt(1 + shEta * shEta);
  // asinh(x) = log(|x| + cosh) with the sign of x, written for log1p with cosh - 1 as
  // x^2 / (cosh + 1).
  const double absSh = std::fabs(shEta);
  const double etaP = std::copysign(portable::Log1p(absSh + absSh * absSh / (chEta + 1)), shEta);
  const double s2 = 2 * u * cc / r2;          // sin 2 xi'
  const double c2 = (cc - u) * (cc + u) / r2; // cos 2 xi'
  const double sh2 = 2 * shEta * chEta;       // sinh 2 eta'
  const double ch2 = 1 + 2 * shEta * shEta;   // cosh 2 eta'

  // Clenshaw's sums of alpha_j sin(2 j zeta') and of 2 j alpha_j cos(2 j zeta') with
  // complex zeta' = xi' + i eta'.
  const Complex sinZ{s2 * ch2, c2 * sh2};
  const Complex cosZ{c2 * ch2, -s2 * sh2};
  const Complex twoCos{2 * cosZ.re, 2 * cosZ.im};
  Complex b1, b2; // sine series
  Complex d1, d2; // cosine series of the derivative
  for (int j = kOrder; j >= 1; --j) {
    const Complex b0 = Complex{k.alpha[j], 0} + twoCos * b1 - b2;
    b2 = b1;
    b1 = b0;
    const Complex d0 = Complex{2 * j * k.alpha[j], 0} + twoCos * d1 - d2;
    d2 = d1;
    d1 = d0;
  }
  const Complex sum = b1 * sinZ;
  // d zeta / d zeta' = p' - i q' (Karney's notation).
  const Complex derivative = Complex{1, 0} + d1 * cosZ - d2;

  Projected r;
  r.xi = xiP + sum.re;
  r.eta = etaP + sum.im;
  // gamma = gamma' + atan2(q', p') with tan gamma' = u sin lambda / (sqrt(u^2 + c^2) cos
  // lambda): the argument of the product of the two complex numbers, one arc tangent. Both
  // have a positive real part within 90 degrees of the central meridian (p' is 1 give or
  // take 1e-2), and so has the product as long as the angle stays below a right angle.
  const Complex sphere{std::sqrt(u * u + c * c) * cosLam, u * sinLam};
  const Complex turn = sphere * Complex{derivative.re, -derivative.im};
  r.gamma = turn.re > 0 ? portable::Atan(turn.im / turn.re) : portable::Atan2(turn.im, turn.re);
  return r;
}

// cos(phi) tan(phi') for a latitude phi of sine `s`: tau' = tau sqrt(1 + sigma^2) - sigma
// sqrt(1 + tau^2), with tau = s / cos(phi) and sqrt(1 + tau^2) = 1 / cos(phi), multiplied
// through by cos(phi).
double ConformalTimesCos(const Constants& k, double s) noexcept {
  // sigma = sinh(e atanh(e s)). With e s below 0.082, atanh's series to (e s)^17 leaves out
  // under 1e-20 of it; and x = e atanh(e s) is below 0.007, where sinh's series to x^7 leaves
  // out under 1e-22. Both cost less than the library functions.
  const double z = k.e * s;
  const double z2 = z * z;
  double atanh = 1.0 / 17;
  for (int n = 15; n >= 1; n -= 2)
    atanh = atanh * z2 + 1.0 / n;
  const double x = k.e * (z * atanh);
  const double x2 = x * x;
  const double sigma = x * (1 + x2 * (1.0 / 6 + x2 * (1.0 / 120 + x2 * (1.0 / 5040))));
  return s * std::sqrt(1 + sigma * sigma) - sigma;
}

Constants Compute() noexcept {
  Constants k;
  const detail::Ellipsoid grs80 = detail::Ellipsoids()[1];
  const double n = 1 / (2 * grs80.InvFlat - 1); // f / (2 - f)
  k.e = std::sqrt(grs80.Ecc2);
  const double n2 = n * n;
  // Rectifying radius A = a / (1 + n) (1 + n^2/4 + n^4/64 + n^6/256).
  const double A = grs80.SemiMajor / (1 + n) * (1 + n2 * (1.0 / 4 + n2 * (1.0 / 64 + n2 / 256)));
  k.scaledRadius = kScale * A;
  for (int j = 1; j <= kOrder; ++j) {
    double sum = 0;
    for (int i = kOrder; i >= 1; --i)
      sum = (sum + kAlpha[j - 1][i - 1]) * n;
    k.alpha[j] = sum;
  }
  for (std::int32_t z = 1; z <= 19; ++z) {
    double lonDms = 0, latDms = 0, deg = 0, sec = 0;
    std::int16_t sign = 0, degPart = 0, minPart = 0;
    GetOriginPoint(lonDms, latDms, z);
    Dms2deg(latDms, deg, sign, degPart, minPart, sec);
    const double phi0 = deg * kDegToRad;
    Dms2deg(lonDms, deg, sign, degPart, minPart, sec);
    k.zone[z].lambda0Deg = deg;
    k.zone[z].lambda0 = deg * kDegToRad;
    const double s = portable::Sin(phi0), c = portable::Cos(phi0);
    k.zone[z].X0 = k.scaledRadius * Project(k, ConformalTimesCos(k, s), c, 0, 1).xi;
  }
  return k;
}

const Constants& Get() noexcept {
  static const Constants constants = Compute();
  return constants;
}

} // namespace

ForwardStatus BL2XY(double B, double L, double& X, double& Y, double& Gamma,
                    std::int32_t Zone) noexcept {
  if (Zone < 1 || Zone > 19)
    return ForwardStatus::BadZone;
  if (!(std::fabs(B) <= 90) || !std::isfinite(L))
    return ForwardStatus::OutOfDomain;
  const Constants& k = Get();
  const ZoneConstants& zone = k.zone[Zone];
  // Longitude from the central meridian, brought into [-180, 180].
  double dLon = L - zone.lambda0Deg;
  if (!(std::fabs(dLon) <= 180))
    dLon = std::remainder(dLon, 360.0);
  if (!(std::fabs(dLon) < 90))
    return ForwardStatus::OutOfDomain;

  const double phi = B * kDegToRad;
  const double lam = dLon * kDegToRad;
  // cos(phi) is exactly 0 only at the poles, where the formulas below still hold.
  double s = 0, c = 0, sinLam = 0, cosLam = 0;
  portable::SinCos(phi, s, c);
  if (std::fabs(B) == 90)
    c = 0.0;
  portable::SinCos(lam, sinLam, cosLam);
  const Projected r = Project(k, ConformalTimesCos(k, s), c, sinLam, cosLam);
  const double outX = k.scaledRadius * r.xi - zone.X0;
  const double outY = k.scaledRadius * r.eta;
  // SD0_TKXY2BL gives the convergence with the opposite sign.
  const double outGamma = -r.gamma * kRadToDeg;
  if (!(std::isfinite(outX) && std::isfinite(outY) && std::isfinite(outGamma)))
    return ForwardStatus::OutOfDomain;
  X = outX;
  Y = outY;
  Gamma = outGamma;
  return ForwardStatus::Converted;
}

} // namespace basConvert
