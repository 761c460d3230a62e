#pragma once
// Internals of basConvert that tests look into: the ellipsoid table, the meridian-arc
// coefficients and the conversion with its footpoint pass count. Not for other callers.

#include <array>
#include <cstdint>
#include <string>

#include "convert/basConvert.h"

namespace basConvert::detail {

/// One reference ellipsoid. Flat and Ecc2 are derived from InvFlat.
struct Ellipsoid {
  double SemiMajor = 0; ///< a, metres
  double InvFlat = 0;   ///< 1 / f
  double Flat = 0;      ///< f = 1 / InvFlat
  double Ecc2 = 0;      ///< e^2 = ((2 * InvFlat) - 1) / InvFlat / InvFlat
  std::string Name;
};

/// The ellipsoid table: index 0 is Bessel, index 1 is GRS-80 (the one the conversion uses).
std::array<Ellipsoid, 2> Ellipsoids() noexcept;

/// Coefficients of the meridian-arc series in powers of e^2 (up to e^16).
struct MeridianCoefficients {
  double A = 0, B = 0, C = 0, D = 0, E = 0, F = 0, G = 0, H = 0, I = 0;
};

/// The nine coefficients for first eccentricity squared `Ecc2`, each accumulated from its
/// highest power down.
MeridianCoefficients MeridianArcCoefficients(double Ecc2) noexcept;

/// The conversion evaluated step by step as published (general powers, the meridian arc term by
/// term, the Halley iteration from the origin latitude), with every fault, message and result
/// status of SD0_TKXY2BL. It is the reference the fast evaluation is checked against, and
/// SD0_TKXY2BL falls back on it for every point the fast evaluation does not take. `Passes`
/// receives the number of footpoint iteration passes run (0 when a fault struck before the
/// iteration).
ConversionStatus ConvertPlaneToGeodetic(double X, double Y, double& B, double& L, double& Gamma,
                                        std::int32_t Zone, int& Passes) noexcept;

/// The same conversion arranged for speed: constants of the ellipsoid and the zones computed
/// once, the meridian arc by a recurrence from one sine and cosine, integer powers as products,
/// the footpoint iteration started from a first-order estimate. Results agree with
/// ConvertPlaneToGeodetic to well within 1e-12 degree. It takes only points well inside the
/// range where the iteration converges (|X| <= 2000 km, |Y| <= 1000 km) and that convert
/// without a fault; for those it writes B, L and Gamma and returns true, leaving the caller's
/// floating-point flags as they were. Otherwise it returns false having written and shown
/// nothing.
bool ConvertPlaneToGeodeticFast(double X, double Y, double& B, double& L, double& Gamma,
                                std::int32_t Zone) noexcept;

} // namespace basConvert::detail
