// Plane rectangular coordinates to latitude, longitude and meridian convergence on GRS-80.
//
// The arithmetic is written out step by step in the order the published results depend on:
// the same grouping, accumulation order and power function, so that the last digits match.
//
// Faults. Everything after the zone origin is found runs under a fault guard. Each step is
// checked twice: its result must be finite, and the overflow, invalid-operation and
// division-by-zero flags must still be clear. The finiteness test comes first and decides a
// branch, which forces the step to have run before the flags are read (the compiler treats
// plain arithmetic as free of side effects and could otherwise move it past the flag test).
// A division by zero is reported as such; overflow, invalid operations and any other
// non-finite result as an overflow. The caller's floating-point flags are set aside on entry
// and restored on return, and kept across every message, so neither the caller nor a message
// sink can disturb the fault detection.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>

#include "convert/basConvert.h"
#include "convert/basConvertDetail.h"
#include "platform/Message.h"
#include "platform/ProgramInfo.h"

namespace basConvert {
namespace {

constexpr double kDegToRad = 0.0174532925199433;
constexpr double kRadToDeg = 57.2957795130823;
constexpr double kScale = 0.9999;             // m0 on the central meridian
constexpr double kFootpointTolerance = 1e-14; // radians
constexpr std::int16_t kPassLimit = 100;      // the loop ends after pass kPassLimit + 1

constexpr const char* kNotConvergedText = "異性緯度を求めるのに収束しません。";
constexpr const char* kOverflowText =
    "入力されたX,Yの値に問題があります。計算は行いません。 in SD0_TKXY2BL";
constexpr const char* kOtherFaultText =
    "入力されたX,Yの値に問題があると思われます。計算は行いません。 in SD0_TKXY2BL";

enum class Fault { None, Overflow, DivisionByZero };

constexpr int kFaultFlags = FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO;

Fault Classify(int raised) noexcept {
  // The infinity of a division by zero easily turns into an invalid operation later in the
  // same step, while an overflow or an invalid result hardly ever leads to a division by
  // zero: when both flags are up, the division is taken for the first fault.
  return (raised & FE_DIVBYZERO) ? Fault::DivisionByZero : Fault::Overflow;
}

// Checks the result of a step (see the note at the top of the file).
Fault StepFault(double value) noexcept {
  if (!std::isfinite(value))
    return Classify(std::fetestexcept(kFaultFlags));
  const int raised = std::fetestexcept(kFaultFlags);
  return raised == 0 ? Fault::None : Classify(raised);
}

Fault StepFault(double a, double b) noexcept {
  const Fault f = StepFault(a);
  return f != Fault::None ? f : StepFault(b);
}

// Shows a message titled with the program's name, keeping the floating-point flags as they were.
void Show(const std::string& text) noexcept {
  const int flags = std::fetestexcept(FE_ALL_EXCEPT);
  try {
    platform::ShowMessage(text, platform::ProgramName());
  } catch (...) {
    // A message that cannot be built is not shown; the conversion goes on regardless.
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(flags);
}

void ReportFault(Fault fault) noexcept {
  try {
    if (fault == Fault::DivisionByZero) {
      Show(std::string(kOtherFaultText) + "Division by zero");
    } else {
      Show(kOverflowText);
    }
  } catch (...) {
  }
}

// Sets the caller's floating-point flags aside, clear, and puts them back exactly on every way
// out. Only the flags: nothing here changes the rounding mode or the traps. (Not with
// feholdexcept and fesetenv, nor fegetexceptflag and fesetexceptflag: on Windows, mingw-w64's
// fesetenv leaves behind the flags raised in between and its fesetexceptflag unmasks every
// trap. Testing, clearing and raising flags works alike everywhere; the traps are masked, so
// raising one only sets it.)
class HeldEnvironment {
public:
  HeldEnvironment() noexcept : saved_(std::fetestexcept(FE_ALL_EXCEPT)) {
    std::feclearexcept(FE_ALL_EXCEPT);
  }
  ~HeldEnvironment() {
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(saved_);
  }
  HeldEnvironment(const HeldEnvironment&) = delete;
  HeldEnvironment& operator=(const HeldEnvironment&) = delete;

private:
  int saved_;
};

} // namespace

namespace detail {

ConversionStatus ConvertPlaneToGeodetic(double X, double Y, double& B, double& L, double& Gamma,
                                        std::int32_t Zone, int& Passes) noexcept {
  const HeldEnvironment environment;
  Passes = 0;

  // Ellipsoid and working quantities.
  const std::array<Ellipsoid, 2> ellipsoids = Ellipsoids();
  const Ellipsoid& grs80 = ellipsoids[1];
  const double a = grs80.SemiMajor;
  const double e2 = grs80.Ecc2;
  const double factor = (1 - e2) * a;     // a(1 - e^2)
  const double c = a / std::sqrt(1 - e2); // polar radius of curvature
  const double ep2 = e2 / (1 - e2);       // second eccentricity squared
  const MeridianCoefficients k = MeridianArcCoefficients(e2);

  // Zone origin in radians.
  double originLon = 0;
  double originLat = 0;
  GetOriginPoint(originLon, originLat, Zone);
  double deg = 0;
  std::int16_t sign = 0, degPart = 0, minPart = 0;
  double secPart = 0;
  Dms2deg(originLat, deg, sign, degPart, minPart, secPart);
  const double phi0 = deg * kDegToRad;
  Dms2deg(originLon, deg, sign, degPart, minPart, secPart);
  const double lambda0 = deg * kDegToRad;

  // From here on a fault abandons the conversion.
  Fault fault = Fault::None;
  const auto failed = [&](Fault f) {
    if (f == Fault::None)
      return false;
    fault = f;
    return true;
  };
  const auto abandon = [&] {
    ReportFault(fault);
    return ConversionStatus::Fault;
  };

  double S0 = 0;
  MeridS(phi0, factor, k.A, k.B, k.C, k.D, k.E, k.F, k.G, k.H, k.I, S0);
  const double M = X / kScale + S0; // meridian arc to the footpoint
  if (failed(StepFault(M)))
    return abandon();

  // Footpoint latitude by Halley iteration on S(phi1) = M.
  double phi1 = phi0;
  double S1 = 0;
  std::int16_t n = 0;
  bool notConverged = false;
  double phiPrev = 0;
  do {
    n = static_cast<std::int16_t>(n + 1);
    Passes = n;
    phiPrev = phi1;
    MeridS(phi1, factor, k.A, k.B, k.C, k.D, k.E, k.F, k.G, k.H, k.I, S1);
    const double s = std::sin(phi1);
    const double W = 1 - e2 * s * s;
    const double T = 2 * (S1 - M) * std::pow(W, 1.5);
    const double D =
        3 * e2 * (S1 - M) * std::sin(phi1) * std::cos(phi1) * std::sqrt(W) - 2 * a * (1 - e2);
    phi1 = T / D + phi1;
    if (failed(StepFault(phi1)))
      return abandon();
    if (n > kPassLimit) {
      notConverged = true;
      Show(kNotConvergedText);
    }
  } while (std::fabs(phi1 - phiPrev) >= kFootpointTolerance && n <= kPassLimit);

  // Footpoint quantities.
  const double y = Y / kScale;
  const double t = std::tan(phi1);
  const double t2 = t * t;
  const double t4 = t2 * t2;
  const double t6 = t4 * t2;
  const double eta2 = ep2 * std::cos(phi1) * std::cos(phi1);
  const double eta4 = eta2 * eta2;
  const double N1 = c / std::sqrt(1 + eta2);
  const double N1cos = N1 * std::cos(phi1);
  if (failed(StepFault(t, N1cos)))
    return abandon();

  // Latitude.
  const double P8 = (1385 + 3633 * t2 + 4095 * t4 + 1575 * t6) / (40320 * std::pow(N1, 8));
  const double P6 = (61 + 90 * t2 + 45 * t4 + 107 * eta2 - 162 * t2 * eta2 - 45 * t4 * eta2) /
                    (720 * std::pow(N1, 6));
  const double P4 =
      (5 + 3 * t2 + 6 * eta2 - 6 * t2 * eta2 - 3 * eta4 - 9 * t2 * eta4) / (24 * std::pow(N1, 4));
  const double P2 = (1 + eta2) / (2 * std::pow(N1, 2));
  double sum = P8 * std::pow(y, 8);
  sum = sum - P6 * std::pow(y, 6);
  sum = sum + P4 * std::pow(y, 4);
  sum = sum - P2 * std::pow(y, 2);
  const double phi = t * sum + phi1;
  if (failed(StepFault(phi)))
    return abandon();

  // Longitude.
  const double Q7 = (61 + 662 * t2 + 1320 * t4 + 720 * t6) / (5040 * std::pow(N1, 6) * N1cos);
  const double Q5 =
      (5 + 28 * t2 + 24 * t4 + 6 * eta2 + 8 * t2 * eta2) / (120 * std::pow(N1, 4) * N1cos);
  const double Q3 = (1 + 2 * t2 + eta2) / (6 * std::pow(N1, 2) * N1cos);
  sum = -Q7 * std::pow(y, 7);
  sum = sum + Q5 * std::pow(y, 5);
  sum = sum - Q3 * std::pow(y, 3);
  sum = sum + y / N1cos;
  const double lambda = sum + lambda0;
  if (failed(StepFault(lambda)))
    return abandon();

  // Meridian convergence.
  const double R3 = (1 + t2 - eta2) / (3 * std::pow(N1, 3));
  const double R5 = (1 + t2) * (2 + 3 * t2) / (15 * std::pow(N1, 5));
  sum = R5 * std::pow(y, 5);
  sum = sum - R3 * std::pow(y, 3);
  sum = sum + (1 / N1) * Y / kScale;
  const double gamma = t * sum;
  if (failed(StepFault(gamma)))
    return abandon();

  const double outB = phi * kRadToDeg;
  const double outL = lambda * kRadToDeg;
  const double outGamma = -gamma * kRadToDeg;
  if (failed(StepFault(outB, outL)) || failed(StepFault(outGamma)))
    return abandon();
  B = outB;
  L = outL;
  Gamma = outGamma;
  return notConverged ? ConversionStatus::NotConverged : ConversionStatus::Converted;
}

} // namespace detail

ConversionStatus SD0_TKXY2BL(double X, double Y, double& B, double& L, double& Gamma,
                             std::int32_t Zone) noexcept {
  if (detail::ConvertPlaneToGeodeticFast(X, Y, B, L, Gamma, Zone)) {
    return ConversionStatus::Converted;
  }
  int passes = 0;
  return detail::ConvertPlaneToGeodetic(X, Y, B, L, Gamma, Zone, passes);
}

} // namespace basConvert
