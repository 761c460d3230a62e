// The plane-to-geodetic conversion arranged for speed, for the points a survey actually has.
//
// It evaluates the same series as ConvertPlaneToGeodetic and differs from it only in rounding:
// - the ellipsoid's working quantities and each zone's origin and origin arc are computed once,
//   by the very functions the step-by-step evaluation calls, so they are the same numbers;
// - the meridian arc sums its sine series by Clenshaw's recurrence from one sine and cosine
//   instead of eight sines;
// - the footpoint iteration starts from the second-order estimate about the origin latitude
//   (the arc difference over the arc's slope there, corrected for its curvature; off by about
//   e^2 u^3 for a step u, under 1e-6 radian within 300 km of the origin) and stops once a Halley
//   step moves less than 1e-6 radian: the step after that would move less than 1e-19 radian
//   (Halley converges cubically and the arc's curvature is of order e^2), far below the 1e-14
//   the published loop waits for. Most points thus take one pass instead of three or four;
// - the sine and cosine of the final footpoint follow from the last step's by a Taylor step;
// - integer powers are products, and the series are evaluated by Horner's rule in y^2.
//
// Within |X| <= 2000 km and |Y| <= 1000 km nothing can overflow or divide by zero (the footpoint
// latitude stays below 1.2 radian), but the fault flags are still checked, so a point that
// somehow faulted would be handed to the step-by-step evaluation with its messages.
//
// The evaluation is written over the number type (convert/Lanes.h): SD0_TKXY2BL_Many runs it on
// eight points at once, each getting the bits the one-point evaluation gives. A flag raised in a
// batch cannot be traced to one point, so then every point of the batch goes the one-point way.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "convert/Lanes.h"
#include "convert/PortableMath.h"
#include "convert/PortableMathKernels.h"
#include "convert/basConvert.h"
#include "convert/basConvertDetail.h"

#if defined(__x86_64__) && defined(__SSE2_MATH__) && !defined(_WIN32)
#include <xmmintrin.h>
#else
#include <cfenv>
#endif

namespace basConvert::detail {
namespace {

constexpr double kRadToDeg = 57.2957795130823;
constexpr double kDegToRad = 0.0174532925199433;
constexpr double kScale = 0.9999;
constexpr double kLargestX = 2.0e6; // metres
constexpr double kLargestY = 1.0e6; // metres
constexpr double kSettled = 1e-6;   // radians; see the note at the top
constexpr int kPassLimit = 8;

struct ZoneConstants {
  double phi0 = 0;     // origin latitude, radians
  double lambda0 = 0;  // origin longitude, radians
  double S0 = 0;       // meridian arc to the origin latitude, metres
  double invSlope = 0; // 1 / (dS/dphi) at the origin latitude
  double bend = 0;     // (d2S/dphi2) / (2 dS/dphi) at the origin latitude
};

struct Constants {
  double e2 = 0;
  double factor = 0;           // a(1 - e^2)
  double polarRadius = 0;      // c = a / sqrt(1 - e^2)
  double ep2 = 0;              // second eccentricity squared
  double A = 0;                // the arc's linear coefficient
  double sineCoefficient[9]{}; // [k]: the coefficient of sin(2k phi) in the arc / factor
  double threeE2 = 0;          // 3 e^2
  double twoAOneMinusE2 = 0;   // 2 a (1 - e^2)
  ZoneConstants zone[20];      // [0]: any number outside 1-19 (origin 0, 0)
};

Constants Compute() noexcept {
  Constants k;
  const Ellipsoid grs80 = Ellipsoids()[1];
  const double a = grs80.SemiMajor;
  k.e2 = grs80.Ecc2;
  k.factor = (1 - k.e2) * a;
  k.polarRadius = a / std::sqrt(1 - k.e2);
  k.ep2 = k.e2 / (1 - k.e2);
  k.threeE2 = 3 * k.e2;
  k.twoAOneMinusE2 = 2 * a * (1 - k.e2);
  const MeridianCoefficients m = MeridianArcCoefficients(k.e2);
  k.A = m.A;
  const double sines[9] = {0,           -(m.B / 2), m.C / 4,     -(m.D / 6), m.E / 8,
                           -(m.F / 10), m.G / 12,   -(m.H / 14), m.I / 16};
  for (int i = 0; i < 9; ++i)
    k.sineCoefficient[i] = sines[i];

  for (std::int32_t z = 0; z < 20; ++z) {
    double lonDms = 0, latDms = 0, deg = 0, sec = 0;
    std::int16_t sign = 0, degPart = 0, minPart = 0;
    GetOriginPoint(lonDms, latDms, z);
    ZoneConstants& zc = k.zone[z];
    Dms2deg(latDms, deg, sign, degPart, minPart, sec);
    zc.phi0 = deg * kDegToRad;
    Dms2deg(lonDms, deg, sign, degPart, minPart, sec);
    zc.lambda0 = deg * kDegToRad;
    MeridS(zc.phi0, k.factor, m.A, m.B, m.C, m.D, m.E, m.F, m.G, m.H, m.I, zc.S0);
    const double s = portable::Sin(zc.phi0);
    const double W = 1 - k.e2 * s * s;
    zc.invSlope = W * std::sqrt(W) / k.factor;
    zc.bend = 1.5 * k.e2 * s * portable::Cos(zc.phi0) / W;
  }
  return k;
}

const Constants& Get() noexcept {
  static const Constants constants = Compute();
  return constants;
}

// The meridian arc at `phi`, given its sine `s` and cosine `c`.
template <class T> T Arc(const Constants& k, T phi, T s, T c) noexcept {
  const T sin2 = 2 * s * c;
  const T twoCos2 = 2 * ((c - s) * (c + s));
  T b1 = 0, b2 = 0;
  for (int i = 8; i >= 1; --i) {
    const T b0 = k.sineCoefficient[i] + twoCos2 * b1 - b2;
    b2 = b1;
    b1 = b0;
  }
  return (b1 * sin2 + phi * k.A) * k.factor;
}

// Keeps the caller's floating-point flags out of the fault test and puts them back afterwards,
// so the conversion neither sees nor leaves any flag of its own.
#if defined(__x86_64__) && defined(__SSE2_MATH__) && !defined(_WIN32)
// On x86-64 the arithmetic runs in SSE, whose flags live in MXCSR. Reading it is cheap; writing
// it drains the pipeline, so it is written back only when the conversion raised a flag the
// caller did not already have (clearing the flags on entry as well would double that cost).
class FlagGuard {
public:
  FlagGuard() noexcept : saved_(_mm_getcsr()) {}
  ~FlagGuard() {
    if (_mm_getcsr() != saved_)
      _mm_setcsr(saved_);
  }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;
  // A fault flag raised since entry. One the caller had already raised is not seen again, but
  // every fault the arithmetic here could meet also leaves a result that is not finite.
  bool Faulted() const noexcept { return (_mm_getcsr() & ~saved_ & kFaultFlags) != 0; }

private:
  static constexpr unsigned kFaultFlags = 0x01 | 0x04 | 0x08; // invalid, divide by zero, overflow
  unsigned saved_;
};
#else
// Elsewhere, and on Windows, where mingw-w64's sine and cosine run on the x87 unit and raise
// flags that MXCSR does not hold, through the standard flag functions. (Not feholdexcept and
// fesetenv: mingw-w64's fesetenv leaves behind the flags raised in between.)
class FlagGuard {
public:
  FlagGuard() noexcept : saved_(std::fetestexcept(FE_ALL_EXCEPT)) {
    std::feclearexcept(FE_ALL_EXCEPT);
  }
  ~FlagGuard() {
    if (std::fetestexcept(FE_ALL_EXCEPT) != saved_) {
      std::feclearexcept(FE_ALL_EXCEPT);
      std::feraiseexcept(saved_);
    }
  }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;
  bool Faulted() const noexcept {
    return std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO) != 0;
  }

private:
  int saved_;
};
#endif

// Per point: the constants of its zone.
template <class T> struct ZoneValues { T phi0, lambda0, S0, invSlope, bend; };

// The evaluation for points within the range it takes, one or several at once (see Lanes.h).
// Writes B, L and Gamma and returns the mask of the points it could not take: the footpoint
// iteration did not settle, or an argument needed the one-point functions' special handling.
// The caller still checks the outputs and the fault flags.
template <class T>
lanes::MaskOf<T> Evaluate(const Constants& k, const ZoneValues<T>& z, T X, T Y, T& B, T& L,
                          T& Gamma) noexcept {
  using lanes::Select;
  using portable::kernels::SinCos;
  lanes::MaskOf<T> failed = lanes::Everywhere<T>(false);

  // Footpoint latitude: Halley's iteration on S(phi1) = M. Run until every point has settled;
  // a point that has settled keeps its values, exactly as if it had stopped.
  const T M = X / kScale + z.S0;
  const T u = (M - z.S0) * z.invSlope;
  T phi1 = z.phi0 + u - z.bend * u * u;
  T s = 0, c = 0, step = 0;
  lanes::MaskOf<T> active = lanes::Everywhere<T>(true);
  for (int pass = 0; lanes::Any(active); ++pass) {
    if (pass == kPassLimit) {
      failed = failed | active;
      break;
    }
    T passSine = 0, passCosine = 0;
    SinCos(phi1, passSine, passCosine, failed);
    const T diff = Arc(k, phi1, passSine, passCosine) - M;
    const T W = 1 - k.e2 * passSine * passSine;
    const T rootW = lanes::Sqrt(W);
    const T numerator = 2 * diff * (W * rootW);
    const T D = k.threeE2 * diff * passSine * passCosine * rootW - k.twoAOneMinusE2;
    const T passStep = numerator / D;
    s = Select(active, passSine, s);
    c = Select(active, passCosine, c);
    step = Select(active, passStep, step);
    phi1 = Select(active, passStep + phi1, phi1);
    active = active & lanes::Not(lanes::Abs(passStep) < kSettled);
  }
  // sin and cos of the final phi1 from those of the previous one (error below step^3 / 6).
  const T half = step * step / 2;
  const T s1 = s + c * step - s * half;
  const T c1 = c - s * step - c * half;

  // Footpoint quantities.
  const T y = Y / kScale;
  const T y2 = y * y;
  const T invCos = 1 / c1;
  const T t = s1 * invCos;
  const T t2 = t * t;
  const T t4 = t2 * t2;
  const T t6 = t4 * t2;
  const T eta2 = k.ep2 * c1 * c1;
  const T eta4 = eta2 * eta2;
  const T N1 = k.polarRadius / lanes::Sqrt(1 + eta2);
  const T invN = 1 / N1;
  const T invN2 = invN * invN;
  const T invN3 = invN2 * invN;
  const T invN4 = invN2 * invN2;
  const T invN5 = invN4 * invN;
  const T invN6 = invN4 * invN2;
  const T invN8 = invN4 * invN4;
  const T invNcos = invN * invCos; // 1 / (N1 cos phi1)

  // Latitude.
  const T P8 = (1385 + 3633 * t2 + 4095 * t4 + 1575 * t6) * (invN8 * (1.0 / 40320));
  const T P6 = (61 + 90 * t2 + 45 * t4 + 107 * eta2 - 162 * t2 * eta2 - 45 * t4 * eta2) *
               (invN6 * (1.0 / 720));
  const T P4 =
      (5 + 3 * t2 + 6 * eta2 - 6 * t2 * eta2 - 3 * eta4 - 9 * t2 * eta4) * (invN4 * (1.0 / 24));
  const T P2 = (1 + eta2) * (invN2 * 0.5);
  const T phi = t * (y2 * (y2 * (y2 * (y2 * P8 - P6) + P4) - P2)) + phi1;

  // Longitude.
  const T Q7 = (61 + 662 * t2 + 1320 * t4 + 720 * t6) * (invN6 * invNcos * (1.0 / 5040));
  const T Q5 = (5 + 28 * t2 + 24 * t4 + 6 * eta2 + 8 * t2 * eta2) * (invN4 * invNcos * (1.0 / 120));
  const T Q3 = (1 + 2 * t2 + eta2) * (invN2 * invNcos * (1.0 / 6));
  const T lambda = y * (y2 * (y2 * (Q5 - y2 * Q7) - Q3) + invNcos) + z.lambda0;

  // Meridian convergence.
  const T R3 = (1 + t2 - eta2) * (invN3 * (1.0 / 3));
  const T R5 = (1 + t2) * (2 + 3 * t2) * (invN5 * (1.0 / 15));
  const T gamma = t * (y * (y2 * (y2 * R5 - R3)) + invN * Y / kScale);

  B = phi * kRadToDeg;
  L = lambda * kRadToDeg;
  Gamma = -gamma * kRadToDeg;
  return failed;
}

// Whether a point lies within the range the evaluation takes (NaN does not).
bool InRange(double X, double Y) noexcept {
  return std::fabs(X) <= kLargestX && std::fabs(Y) <= kLargestY;
}

const ZoneConstants& ZoneOf(const Constants& k, std::int32_t Zone) noexcept {
  return k.zone[(Zone >= 1 && Zone <= 19) ? Zone : 0];
}

} // namespace

bool ConvertPlaneToGeodeticFast(double X, double Y, double& B, double& L, double& Gamma,
                                std::int32_t Zone) noexcept {
  if (!InRange(X, Y))
    return false;
  const FlagGuard flags; // first: computing the constants on the first call raises flags too
  const Constants& k = Get();
  const ZoneConstants& zc = ZoneOf(k, Zone);
  const ZoneValues<double> z{zc.phi0, zc.lambda0, zc.S0, zc.invSlope, zc.bend};
  double outB = 0, outL = 0, outGamma = 0;
  if (Evaluate(k, z, X, Y, outB, outL, outGamma))
    return false;
  // The outputs decide a branch before the flags are read, so the arithmetic has been done.
  if (!(std::isfinite(outB) && std::isfinite(outL) && std::isfinite(outGamma)))
    return false;
  if (flags.Faulted())
    return false;
  B = outB;
  L = outL;
  Gamma = outGamma;
  return true;
}

} // namespace basConvert::detail

namespace basConvert {

#if defined(BASCONVERT_HAVE_LANES)

void SD0_TKXY2BL_Many(const double* X, const double* Y, const std::int32_t* Zone, double* B,
                      double* L, double* Gamma, ConversionStatus* Status,
                      std::size_t Count) noexcept {
  using lanes::Lanes;
  using lanes::Mask;
  constexpr int kWidth = lanes::kWidth;
  for (std::size_t first = 0; first < Count; first += kWidth) {
    const int used = static_cast<int>(std::min<std::size_t>(kWidth, Count - first));
    // Lanes past the end, and points outside the range, are evaluated at the origin of zone 0
    // and then left to the one-point conversion: what they would give is never looked at.
    bool taken[kWidth] = {};
    double x[kWidth] = {}, y[kWidth] = {};
    std::int32_t zone[kWidth] = {};
    for (int i = 0; i < used; ++i) {
      taken[i] = detail::InRange(X[first + i], Y[first + i]);
      if (taken[i]) {
        x[i] = X[first + i];
        y[i] = Y[first + i];
        zone[i] = Zone[first + i];
      }
    }
    double outB[kWidth], outL[kWidth], outGamma[kWidth];
    {
      const detail::FlagGuard flags;
      const detail::Constants& k = detail::Get();
      const detail::ZoneConstants* zc[kWidth];
      for (int i = 0; i < kWidth; ++i)
        zc[i] = &detail::ZoneOf(k, zone[i]);
      const auto gather = [&](double detail::ZoneConstants::*field) {
        double values[kWidth];
        for (int i = 0; i < kWidth; ++i)
          values[i] = (*zc[i]).*field;
        return Lanes::Load(values);
      };
      const detail::ZoneValues<Lanes> z{
          gather(&detail::ZoneConstants::phi0), gather(&detail::ZoneConstants::lambda0),
          gather(&detail::ZoneConstants::S0), gather(&detail::ZoneConstants::invSlope),
          gather(&detail::ZoneConstants::bend)};
      Lanes b, l, gamma;
      const Mask failed = detail::Evaluate(k, z, Lanes::Load(x), Lanes::Load(y), b, l, gamma);
      const Mask good =
          lanes::Not(failed) & lanes::Finite(b) & lanes::Finite(l) & lanes::Finite(gamma);
      // As for one point, the outputs decide a branch before the flags are read. A fault
      // cannot be laid at one point's door: then every point goes the one-point way.
      const bool faulted = lanes::Any(good) && flags.Faulted();
      for (int i = 0; i < kWidth; ++i) {
        taken[i] = taken[i] && lanes::Lane(good, i) && !faulted;
        outB[i] = b[i];
        outL[i] = l[i];
        outGamma[i] = gamma[i];
      }
    }
    for (int i = 0; i < used; ++i) {
      const std::size_t n = first + i;
      if (taken[i]) {
        B[n] = outB[i];
        L[n] = outL[i];
        Gamma[n] = outGamma[i];
        Status[n] = ConversionStatus::Converted;
      } else {
        Status[n] = SD0_TKXY2BL(X[n], Y[n], B[n], L[n], Gamma[n], Zone[n]);
      }
    }
  }
}

#else

void SD0_TKXY2BL_Many(const double* X, const double* Y, const std::int32_t* Zone, double* B,
                      double* L, double* Gamma, ConversionStatus* Status,
                      std::size_t Count) noexcept {
  for (std::size_t n = 0; n < Count; ++n)
    Status[n] = SD0_TKXY2BL(X[n], Y[n], B[n], L[n], Gamma[n], Zone[n]);
}

#endif

} // namespace basConvert
