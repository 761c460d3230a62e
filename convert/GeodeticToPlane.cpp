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

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "convert/Lanes.h"
#include "convert/PortableMath.h"
#include "convert/PortableMathKernels.h"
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

template <class T> struct Complex { T re = 0, im = 0; };

template <class T> Complex<T> operator+(Complex<T> a, Complex<T> b) {
  return {a.re + b.re, a.im + b.im};
}
template <class T> Complex<T> operator-(Complex<T> a, Complex<T> b) {
  return {a.re - b.re, a.im - b.im};
}
template <class T> Complex<T> operator*(Complex<T> a, Complex<T> b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// The transverse Mercator xi, eta and the convergence, from the conformal tangent times
// cos(phi) `u`, cos(phi) `c`, and the sine and cosine of the longitude from the central meridian.
template <class T> struct Projected {
  T xi = 0, eta = 0;
  T gamma = 0; // convergence, clockwise from true north to grid north, radians
};

// atan(y / x) for x > 0, and atan2(y, x) otherwise (see Project), for one point.
inline double RightHalfAtan(double y, double x, bool&) noexcept {
  return x > 0 ? portable::Atan(y / x) : portable::Atan2(y, x);
}

#if defined(BASCONVERT_HAVE_LANES)
// The same for several points: a point with x <= 0 (a convergence of a right angle or more,
// far outside any zone) is marked for the one-point conversion.
inline lanes::Lanes RightHalfAtan(lanes::Lanes y, lanes::Lanes x, lanes::Mask& special) noexcept {
  const lanes::Mask right = x > 0;
  special |= lanes::Not(right);
  return portable::kernels::Atan(y / lanes::Select(right, x, lanes::Lanes(1.0)), special);
}
#endif

// `special` collects the points (see Lanes.h) that need the one-point functions.
template <class T>
Projected<T> Project(const Constants& k, T u, T c, T sinLam, T cosLam,
                     lanes::MaskOf<T>& special) noexcept {
  using lanes::Select;
  using lanes::Sqrt;
  // The sphere: tan xi' = u / (c cos lambda), sinh(eta') = c sin lambda / |(u, c cos lambda)|.
  // u and c lie within [-1, 1], so the squares need none of hypot's care. The double angles
  // come from these by algebra rather than by more sines and hyperbolic functions. Within 90
  // degrees of the central meridian c cos lambda is positive except at the poles (where it is
  // 0 and xi' is a right angle), so a plain arc tangent does, at half the cost of atan2.
  const T cc = c * cosLam;
  const T r2 = u * u + cc * cc;
  const auto positive = cc > 0;
  const T xiP = Select(positive, portable::kernels::Atan(u / Select(positive, cc, T(1)), special),
                       lanes::CopySign(T(std::numbers::pi / 2), u));
  const T shEta = c * sinLam / Sqrt(r2);
  const T chEta = Sqrt(1 + shEta * shEta);
  // asinh(x) = log(|x| + cosh) with the sign of x, written for log1p with cosh - 1 as
  // x^2 / (cosh + 1).
  const T absSh = lanes::Abs(shEta);
  const T etaP = lanes::CopySign(
      portable::kernels::Log1p(absSh + absSh * absSh / (chEta + 1), special), shEta);
  const T s2 = 2 * u * cc / r2;          // sin 2 xi'
  const T c2 = (cc - u) * (cc + u) / r2; // cos 2 xi'
  const T sh2 = 2 * shEta * chEta;       // sinh 2 eta'
  const T ch2 = 1 + 2 * shEta * shEta;   // cosh 2 eta'

  // Clenshaw's sums of alpha_j sin(2 j zeta') and of 2 j alpha_j cos(2 j zeta') with
  // complex zeta' = xi' + i eta'.
  const Complex<T> sinZ{s2 * ch2, c2 * sh2};
  const Complex<T> cosZ{c2 * ch2, -s2 * sh2};
  const Complex<T> twoCos{2 * cosZ.re, 2 * cosZ.im};
  Complex<T> b1, b2; // sine series
  Complex<T> d1, d2; // cosine series of the derivative
  for (int j = kOrder; j >= 1; --j) {
    const Complex<T> b0 = Complex<T>{k.alpha[j], 0} + twoCos * b1 - b2;
    b2 = b1;
    b1 = b0;
    const Complex<T> d0 = Complex<T>{2 * j * k.alpha[j], 0} + twoCos * d1 - d2;
    d2 = d1;
    d1 = d0;
  }
  const Complex<T> sum = b1 * sinZ;
  // d zeta / d zeta' = p' - i q' (Karney's notation).
  const Complex<T> derivative = Complex<T>{1, 0} + d1 * cosZ - d2;

  Projected<T> r;
  r.xi = xiP + sum.re;
  r.eta = etaP + sum.im;
  // gamma = gamma' + atan2(q', p') with tan gamma' = u sin lambda / (sqrt(u^2 + c^2) cos
  // lambda): the argument of the product of the two complex numbers, one arc tangent. Both
  // have a positive real part within 90 degrees of the central meridian (p' is 1 give or
  // take 1e-2), and so has the product as long as the angle stays below a right angle.
  const Complex<T> sphere{Sqrt(u * u + c * c) * cosLam, u * sinLam};
  const Complex<T> turn = sphere * Complex<T>{derivative.re, -derivative.im};
  r.gamma = RightHalfAtan(turn.im, turn.re, special);
  return r;
}

// cos(phi) tan(phi') for a latitude phi of sine `s`: tau' = tau sqrt(1 + sigma^2) - sigma
// sqrt(1 + tau^2), with tau = s / cos(phi) and sqrt(1 + tau^2) = 1 / cos(phi), multiplied
// through by cos(phi).
template <class T> T ConformalTimesCos(const Constants& k, T s) noexcept {
  // sigma = sinh(e atanh(e s)). With e s below 0.082, atanh's series to (e s)^17 leaves out
  // under 1e-20 of it; and x = e atanh(e s) is below 0.007, where sinh's series to x^7 leaves
  // out under 1e-22. Both cost less than the library functions.
  const T z = k.e * s;
  const T z2 = z * z;
  T atanh = 1.0 / 17;
  for (int n = 15; n >= 1; n -= 2)
    atanh = atanh * z2 + 1.0 / n;
  const T x = k.e * (z * atanh);
  const T x2 = x * x;
  const T sigma = x * (1 + x2 * (1.0 / 6 + x2 * (1.0 / 120 + x2 * (1.0 / 5040))));
  return s * lanes::Sqrt(1 + sigma * sigma) - sigma;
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
    bool special = false;
    k.zone[z].X0 = k.scaledRadius * Project(k, ConformalTimesCos(k, s), c, 0.0, 1.0, special).xi;
  }
  return k;
}

const Constants& Get() noexcept {
  static const Constants constants = Compute();
  return constants;
}

// Checks the zone and the domain of one point and gives its longitude from the zone's central
// meridian in degrees, brought into (-90, 90). Converted when the point can be projected.
ForwardStatus Prepare(const Constants& k, double B, double L, std::int32_t Zone,
                      double& dLon) noexcept {
  if (Zone < 1 || Zone > 19)
    return ForwardStatus::BadZone;
  if (!(std::fabs(B) <= 90) || !std::isfinite(L))
    return ForwardStatus::OutOfDomain;
  dLon = L - k.zone[Zone].lambda0Deg;
  if (!(std::fabs(dLon) <= 180))
    dLon = std::remainder(dLon, 360.0);
  if (!(std::fabs(dLon) < 90))
    return ForwardStatus::OutOfDomain;
  return ForwardStatus::Converted;
}

// Projects points that Prepare took, one or several at once (see Lanes.h): latitude `B` and
// longitude from the central meridian `dLon` in degrees, and the zone's X0 in metres.
template <class T>
void ProjectPoint(const Constants& k, T B, T dLon, T X0, T& X, T& Y, T& Gamma,
                  lanes::MaskOf<T>& special) noexcept {
  using portable::kernels::SinCos;
  const T phi = B * kDegToRad;
  const T lam = dLon * kDegToRad;
  T s = 0, c = 0, sinLam = 0, cosLam = 0;
  SinCos(phi, s, c, special);
  // cos(phi) is exactly 0 only at the poles, where the formulas below still hold.
  c = lanes::Select(lanes::Abs(B) == 90, T(0.0), c);
  SinCos(lam, sinLam, cosLam, special);
  const Projected<T> r = Project(k, ConformalTimesCos(k, s), c, sinLam, cosLam, special);
  X = k.scaledRadius * r.xi - X0;
  Y = k.scaledRadius * r.eta;
  // SD0_TKXY2BL gives the convergence with the opposite sign.
  Gamma = -r.gamma * kRadToDeg;
}

} // namespace

ForwardStatus BL2XY(double B, double L, double& X, double& Y, double& Gamma,
                    std::int32_t Zone) noexcept {
  const Constants& k = Get();
  double dLon = 0;
  const ForwardStatus prepared = Prepare(k, B, L, Zone, dLon);
  if (prepared != ForwardStatus::Converted)
    return prepared;
  double outX = 0, outY = 0, outGamma = 0;
  bool special = false;
  ProjectPoint(k, B, dLon, k.zone[Zone].X0, outX, outY, outGamma, special);
  if (!(std::isfinite(outX) && std::isfinite(outY) && std::isfinite(outGamma)))
    return ForwardStatus::OutOfDomain;
  X = outX;
  Y = outY;
  Gamma = outGamma;
  return ForwardStatus::Converted;
}

#if defined(BASCONVERT_HAVE_LANES)

void BL2XY_Many(const double* B, const double* L, const std::int32_t* Zone, double* X, double* Y,
                double* Gamma, ForwardStatus* Status, std::size_t Count) noexcept {
  using lanes::Lanes;
  constexpr int kWidth = lanes::kWidth;
  const Constants& k = Get();
  for (std::size_t first = 0; first < Count; first += kWidth) {
    const int used = static_cast<int>(std::min<std::size_t>(kWidth, Count - first));
    // Lanes past the end, and points Prepare refuses, are projected at (0, 0) and then left
    // to the one-point conversion.
    bool taken[kWidth] = {};
    double b[kWidth] = {}, dLon[kWidth] = {}, x0[kWidth] = {};
    for (int i = 0; i < used; ++i) {
      const std::size_t n = first + i;
      taken[i] = Prepare(k, B[n], L[n], Zone[n], dLon[i]) == ForwardStatus::Converted;
      if (taken[i]) {
        b[i] = B[n];
        x0[i] = k.zone[Zone[n]].X0;
      } else {
        dLon[i] = 0;
      }
    }
    Lanes outX, outY, outGamma;
    lanes::Mask special = lanes::Everywhere<Lanes>(false);
    ProjectPoint(k, Lanes::Load(b), Lanes::Load(dLon), Lanes::Load(x0), outX, outY, outGamma,
                 special);
    const lanes::Mask good =
        lanes::Not(special) & lanes::Finite(outX) & lanes::Finite(outY) & lanes::Finite(outGamma);
    for (int i = 0; i < used; ++i) {
      const std::size_t n = first + i;
      if (taken[i] && lanes::Lane(good, i)) {
        X[n] = outX[i];
        Y[n] = outY[i];
        Gamma[n] = outGamma[i];
        Status[n] = ForwardStatus::Converted;
      } else {
        Status[n] = BL2XY(B[n], L[n], X[n], Y[n], Gamma[n], Zone[n]);
      }
    }
  }
}

#else

void BL2XY_Many(const double* B, const double* L, const std::int32_t* Zone, double* X, double* Y,
                double* Gamma, ForwardStatus* Status, std::size_t Count) noexcept {
  for (std::size_t n = 0; n < Count; ++n)
    Status[n] = BL2XY(B[n], L[n], X[n], Y[n], Gamma[n], Zone[n]);
}

#endif

} // namespace basConvert
