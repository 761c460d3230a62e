// Zone origins, packed DMS angles, the meridian arc and the ellipsoid constants.
//
// Every helper here ends quietly on its own faults: a floor result or an incremented part that
// does not fit a 16-bit integer, or a floating-point fault (seen as a non-finite step result).
// Outputs are written in a fixed order as the steps go, so a fault leaves the outputs already
// written with their new values and the rest untouched. Floating-point flags raised by a
// faulting helper are cleared again, so they never look like a fault of the caller.
#include "convert/basConvert.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "convert/basConvertDetail.h"

namespace basConvert {
namespace {

struct ZoneOrigin {
  double OriginLat; // packed DMS, north
  double OriginLon; // packed DMS, east
};

// Origins of zones 1 to 19.
constexpr ZoneOrigin kZoneOrigins[19] = {
    {330000, 1293000}, {330000, 1310000}, {360000, 1321000}, {330000, 1333000}, {360000, 1342000},
    {360000, 1360000}, {360000, 1371000}, {360000, 1383000}, {360000, 1395000}, {400000, 1405000},
    {440000, 1401500}, {440000, 1421500}, {440000, 1441500}, {260000, 1420000}, {260000, 1273000},
    {260000, 1240000}, {260000, 1310000}, {200000, 1360000}, {260000, 1540000},
};

// The floating-point flags a helper may raise and must take back when it faults.
constexpr int kFaultFlags = FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO;

// Remembers which fault flags were already raised on entry, so that a faulting helper clears
// only the ones it raised itself.
class QuietFaults {
public:
  QuietFaults() noexcept : before_(std::fetestexcept(kFaultFlags)) {}
  void Discard() const noexcept { std::feclearexcept(kFaultFlags & ~before_); }

private:
  int before_;
};

// floor(w) as a 16-bit integer; false (a fault) when it does not fit or w is not a number.
bool FloorToInt16(double w, std::int16_t& out) noexcept {
  const double f = std::floor(w);
  if (!(f >= std::numeric_limits<std::int16_t>::min() &&
        f <= std::numeric_limits<std::int16_t>::max())) {
    return false;
  }
  out = static_cast<std::int16_t>(f);
  return true;
}

// True when the seconds, written with two integer digits and `decimals` rounded decimals,
// would read "60...". Seconds here lie in [0, 60]; the carry threshold (59.999995 or 59.9995)
// is not a binary fraction, so no seconds value is a rounding tie at it.
bool ShowsAsSixty(double seconds, int decimals) noexcept {
  char text[32];
  const auto result =
      std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, decimals);
  if (result.ec != std::errc{})
    return false;
  // Below 10 the pattern's leading zero would make the text start "0"; to_chars writes a
  // single digit there, which cannot start "60" either.
  return result.ptr - text >= 2 && text[0] == '6' && text[1] == '0';
}

// Decimal degrees to degree, minute and second magnitudes with the seconds carry decided at
// `decimals` decimals of a second.
void DegreesToDms(const double& Deg, std::int16_t& DegPart, std::int16_t& MinPart, double& SecPart,
                  std::string& SignText, int decimals) noexcept {
  const QuietFaults guard;
  if (std::isnan(Deg)) {
    guard.Discard();
    return;
  }
  try {
    SignText.assign(1, Deg < 0 ? '-' : ' ');
  } catch (...) {
    return;
  }
  const double w = std::fabs(Deg) + 1e-11;
  std::int16_t degrees = 0;
  if (!FloorToInt16(w, degrees))
    return guard.Discard();
  DegPart = degrees;
  const double w2 = (w - DegPart) * 60;
  std::int16_t minutes = 0;
  if (!FloorToInt16(w2, minutes))
    return guard.Discard();
  MinPart = minutes;
  SecPart = (w2 - MinPart) * 60;
  if (ShowsAsSixty(SecPart, decimals)) {
    SecPart = 0;
    MinPart = static_cast<std::int16_t>(MinPart + 1);
    if (MinPart == 60) {
      MinPart = 0;
      if (DegPart == std::numeric_limits<std::int16_t>::max())
        return guard.Discard();
      DegPart = static_cast<std::int16_t>(DegPart + 1);
    }
  }
}

} // namespace

void GetOriginPoint(double& OriginLon, double& OriginLat, std::int32_t Zone) noexcept {
  if (Zone < 1 || Zone > 19)
    return;
  const ZoneOrigin& origin = kZoneOrigins[Zone - 1];
  OriginLon = origin.OriginLon;
  OriginLat = origin.OriginLat;
}

void Dms2deg(double Dms, double& Deg, std::int16_t& Sign, std::int16_t& DegPart,
             std::int16_t& MinPart, double& SecPart) noexcept {
  const QuietFaults guard;
  if (std::isnan(Dms))
    return guard.Discard();
  Sign = static_cast<std::int16_t>(Dms > 0 ? 1 : (Dms < 0 ? -1 : 0));
  // The nudge keeps a quotient such as 137.1 (stored just below it) from reading as
  // 137 degrees 09 minutes 99.99... seconds.
  const double w = std::fabs(Dms / 10000) + 1e-13;
  std::int16_t degrees = 0;
  if (!FloorToInt16(w, degrees))
    return guard.Discard();
  DegPart = degrees;
  const double w2 = (w - DegPart) * 100;
  std::int16_t minutes = 0;
  if (!FloorToInt16(w2, minutes))
    return guard.Discard();
  MinPart = minutes;
  SecPart = (w2 - MinPart) * 100;
  Deg = ((SecPart / 60 + MinPart) / 60 + DegPart) * Sign;
}

void MeridS(double Phi, double Factor, double A, double B, double C, double D, double E, double F,
            double G, double H, double I, double& S) noexcept {
  // The running sum is stored after every step; a step whose result is not finite has
  // faulted and leaves the partial sum of the steps before it.
  const QuietFaults guard;
  double s = (I / 16) * std::sin(Phi * 16);
  if (!std::isfinite(s))
    return guard.Discard();
  S = s;
  s = S - (H / 14) * std::sin(Phi * 14);
  if (!std::isfinite(s))
    return guard.Discard();
  S = s;
  s = (G / 12) * std::sin(Phi * 12) + S;
  if (!std::isfinite(s))
    return guard.Discard();
  S = s;
  s = S - (F / 10) * std::sin(Phi * 10);
  if (!std::isfinite(s))
    return guard.Discard();
  S = s;
  s = (E / 8) * std::sin(Phi * 8) + S;
  if (!std::isfinite(s))
    return guard.Discard();
  S = s;
  s = S - (D / 6) * std::sin(Phi * 6);
  if (!std::isfinite(s))
    return guard.Discard();
  S = s;
  s = (C / 4) * std::sin(Phi * 4) + S;
  if (!std::isfinite(s))
    return guard.Discard();
  S = s;
  s = S - (B / 2) * std::sin(Phi + Phi);
  if (!std::isfinite(s))
    return guard.Discard();
  S = s;
  s = Phi * A + S;
  if (!std::isfinite(s))
    return guard.Discard();
  S = s;
  s = S * Factor;
  if (!std::isfinite(s))
    return guard.Discard();
  S = s;
}

void Deg2Dms(const double& Deg, std::int16_t& DegPart, std::int16_t& MinPart, double& SecPart,
             std::string& SignText) noexcept {
  DegreesToDms(Deg, DegPart, MinPart, SecPart, SignText, 5);
}

void DegToDms3(const double& Deg, std::int16_t& DegPart, std::int16_t& MinPart, double& SecPart,
               std::string& SignText) noexcept {
  DegreesToDms(Deg, DegPart, MinPart, SecPart, SignText, 3);
}

namespace detail {

std::array<Ellipsoid, 2> Ellipsoids() noexcept {
  std::array<Ellipsoid, 2> table;
  const auto fill = [](Ellipsoid& e, double semiMajor, double invFlat, const char* name) {
    e.SemiMajor = semiMajor;
    e.InvFlat = invFlat;
    e.Flat = 1 / e.InvFlat;
    e.Ecc2 = ((2 * e.InvFlat) - 1) / e.InvFlat / e.InvFlat;
    e.Name = name; // short enough never to allocate
  };
  fill(table[0], 6377397.155, 299.152813, "Bessel");
  fill(table[1], 6378137, 298.257222101, "GRS-80");
  return table;
}

MeridianCoefficients MeridianArcCoefficients(double Ecc2) noexcept {
  const double e2 = Ecc2;
  const double e4 = e2 * e2;
  const double e6 = e4 * e2;
  const double e8 = e4 * e4;
  const double e10 = e8 * e2;
  const double e12 = e8 * e4;
  const double e14 = e8 * e6;
  const double e16 = e8 * e8;

  MeridianCoefficients k;
  k.A = 4927697775.0 / 7516192768.0 * e16;
  k.A = 19324305.0 / 29360128.0 * e14 + k.A;
  k.A = 693693.0 / 1048576.0 * e12 + k.A;
  k.A = 43659.0 / 65536.0 * e10 + k.A;
  k.A = 11025.0 / 16384.0 * e8 + k.A;
  k.A = 175.0 / 256.0 * e6 + k.A;
  k.A = 45.0 / 64.0 * e4 + k.A;
  k.A = 3.0 / 4.0 * e2 + k.A;
  k.A = k.A + 1;

  k.B = 547521975.0 / 469762048.0 * e16;
  k.B = 135270135.0 / 117440512.0 * e14 + k.B;
  k.B = 297297.0 / 262144.0 * e12 + k.B;
  k.B = 72765.0 / 65536.0 * e10 + k.B;
  k.B = 2205.0 / 2048.0 * e8 + k.B;
  k.B = 525.0 / 512.0 * e6 + k.B;
  k.B = 15.0 / 16.0 * e4 + k.B;
  k.B = 3.0 / 4.0 * e2 + k.B;

  k.C = 766530765.0 / 939524096.0 * e16;
  k.C = 45090045.0 / 58720256.0 * e14 + k.C;
  k.C = 1486485.0 / 2097152.0 * e12 + k.C;
  k.C = 10395.0 / 16384.0 * e10 + k.C;
  k.C = 2205.0 / 4096.0 * e8 + k.C;
  k.C = 105.0 / 256.0 * e6 + k.C;
  k.C = 15.0 / 64.0 * e4 + k.C;

  k.D = 209053845.0 / 469762048.0 * e16;
  k.D = 45090045.0 / 117440512.0 * e14 + k.D;
  k.D = 165165.0 / 524288.0 * e12 + k.D;
  k.D = 31185.0 / 131072.0 * e10 + k.D;
  k.D = 315.0 / 2048.0 * e8 + k.D;
  k.D = 35.0 / 512.0 * e6 + k.D;

  k.E = 348423075.0 / 1879048192.0 * e16;
  k.E = 4099095.0 / 29360128.0 * e14 + k.E;
  k.E = 99099.0 / 1048576.0 * e12 + k.E;
  k.E = 3465.0 / 65536.0 * e10 + k.E;
  k.E = 315.0 / 16384.0 * e8 + k.E;

  k.F = 26801775.0 / 469762048.0 * e16;
  k.F = 4099095.0 / 117440512.0 * e14 + k.F;
  k.F = 9009.0 / 524288.0 * e12 + k.F;
  k.F = 693.0 / 131072.0 * e10 + k.F;

  k.G = 11486475.0 / 939524096.0 * e16;
  k.G = 315315.0 / 58720256.0 * e14 + k.G;
  k.G = 3003.0 / 2097152.0 * e12 + k.G;

  k.H = 765765.0 / 469762048.0 * e16;
  k.H = 45045.0 / 117440512.0 * e14 + k.H;

  k.I = 765765.0 / 7516192768.0 * e16;
  return k;
}

} // namespace detail
} // namespace basConvert

namespace basConvert {

bool IsOnTheGlobe(double B, double L) noexcept {
  return std::fabs(B) <= 90.0 && std::fabs(L) <= 180.0;
}

} // namespace basConvert
