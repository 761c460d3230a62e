#pragma once
// Latitude and longitude on GRS-80 to Japanese plane rectangular coordinates (19 zones): the
// forward Gauss-Krueger projection with scale factor 0.9999 on each zone's meridian, the
// counterpart of SD0_TKXY2BL.

#include <cstddef>
#include <cstdint>

namespace basConvert {

/// What BL2XY produced.
enum class ForwardStatus {
  Converted,   ///< X, Y and Gamma written
  BadZone,     ///< Zone is not 1-19; nothing written
  OutOfDomain, ///< B or L not finite, |B| > 90, or L 90 degrees or more from the zone's
               ///< central meridian; nothing written
};

/// Converts geodetic latitude `B` (decimal degrees, north positive) and longitude `L` (decimal
/// degrees, east positive; any multiple of 360 apart is the same meridian) into the plane
/// coordinates of `Zone` (1-19): `X` in metres north of the zone origin, `Y` in metres east of
/// the central meridian, and the meridian convergence `Gamma` in decimal degrees with the sign
/// of SD0_TKXY2BL's (negative east of the central meridian in the northern hemisphere).
/// Accurate to well under a micrometre within 1000 km of the central meridian. The outputs are
/// written only when the result is Converted. Thread-safe; no messages.
ForwardStatus BL2XY(double B, double L, double& X, double& Y, double& Gamma,
                    std::int32_t Zone) noexcept;

/// BL2XY for `Count` points at once, several side by side where the processor allows: for each
/// i, `Status[i]`, `X[i]`, `Y[i]` (metres) and `Gamma[i]` (degrees) are exactly what
/// BL2XY(B[i], L[i], X[i], Y[i], Gamma[i], Zone[i]) gives for latitude `B[i]` and longitude
/// `L[i]` in decimal degrees.
void BL2XY_Many(const double* B, const double* L, const std::int32_t* Zone, double* X, double* Y,
                double* Gamma, ForwardStatus* Status, std::size_t Count) noexcept;

} // namespace basConvert
