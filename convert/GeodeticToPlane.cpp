// Geodetic latitude and longitude to plane rectangular coordinates: Krueger's series in the
// third flattening n, to n^6.
//
// Source: C. F. F. Karney, "Transverse Mercator with an accuracy of a few nanometers",
// J. Geodesy 85 (2011) 475-485, eqs. (7)-(11), (35) and the convergence of sec. 5. With n
// about 1.7e-3 for GRS-80 the first term left out, of order a n^7, is below 1e-11 m.
//
// The steps:
// 1. the conformal latitude, as tau' = tan(phi') from tau = tan(phi) and
//    sigma = sinh(e atanh(e sin phi)) (Karney eq. 7-9), written with cos(phi) multiplied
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

// Krueger's coefficients alpha_1..alpha_6 in powers of n (Karney 2011, eq. 35), each row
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

// The transverse Mercator xi, eta of Karney's eq. (11) and the derivative d zeta / d zeta'
// (p' - i q' in his notation), from the conformal tangent times cos(phi) `u`, cos(phi) `c`,
// and the sine and cosine of the longitude from the central meridian.
struct Projected {
  double xi = 0, eta = 0;
  double p = 1, q = 0;
  double gammaSphere = 0; // the spherical part of the convergence, radians
};

Projected Project(const Constants& k, double u, double c, double sinLam, double cosLam) noexcept {
  Projected r;
  const double cc = c * cosLam;
  const double xiP = std::atan2(u, cc);
  // u and c lie within [-1, 1]: the squares cannot overflow, so no need for hypot's care.
  const double etaP = std::asinh(c * sinLam / std::sqrt(u * u + cc * cc));
  r.gammaSphere = std::atan2(u * sinLam, std::sqrt(u * u + c * c) * cosLam);

  // Clenshaw's sums of alpha_j sin(2 j zeta') and of 2 j alpha_j cos(2 j zeta') with
  // complex zeta' = xi' + i eta'.
  const double s2 = std::sin(2 * xiP), c2 = std::cos(2 * xiP);
  const double sh2 = std::sinh(2 * etaP), ch2 = std::cosh(2 * etaP);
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
  const Complex derivative = Complex{1, 0} + d1 * cosZ - d2;
  r.xi = xiP + sum.re;
  r.eta = etaP + sum.im;
  r.p = derivative.re;
  r.q = -derivative.im;
  return r;
}

// cos(phi) tan(phi') for a latitude phi of sine `s` (Karney eqs. 7-9, tau' = tau sqrt(1 +
// sigma^2) - sigma sqrt(1 + tau^2), with tau = s / cos(phi) and sqrt(1 + tau^2) = 1 / cos(phi)
// multiplied through by cos(phi)).
double ConformalTimesCos(const Constants& k, double s) noexcept {
  const double sigma = std::sinh(k.e * std::atanh(k.e * s));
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
    const double s = std::sin(phi0), c = std::cos(phi0);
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
  const double dLon = std::remainder(L - zone.lambda0Deg, 360.0);
  if (!(std::fabs(dLon) < 90))
    return ForwardStatus::OutOfDomain;

  const double phi = B * kDegToRad;
  const double lam = dLon * kDegToRad;
  // cos(phi) is exactly 0 only at the poles, where the formulas below still hold.
  const double s = std::sin(phi);
  const double c = std::fabs(B) == 90 ? 0.0 : std::cos(phi);
  const Projected r = Project(k, ConformalTimesCos(k, s), c, std::sin(lam), std::cos(lam));
  const double outX = k.scaledRadius * r.xi - zone.X0;
  const double outY = k.scaledRadius * r.eta;
  // Convergence: clockwise from true north to grid north is gamma' + atan2(q', p');
  // SD0_TKXY2BL gives it with the opposite sign.
  const double outGamma = -(r.gammaSphere + std::atan2(r.q, r.p)) * kRadToDeg;
  if (!(std::isfinite(outX) && std::isfinite(outY) && std::isfinite(outGamma)))
    return ForwardStatus::OutOfDomain;
  X = outX;
  Y = outY;
  Gamma = outGamma;
  return ForwardStatus::Converted;
}

} // namespace basConvert
