#pragma once
// Japanese plane rectangular coordinates (19 zones) to latitude and longitude on GRS-80:
// the inverse Gauss-Krueger projection with scale factor 0.9999 on each zone's meridian.

#include <cstddef>
#include <cstdint>
#include <string>

namespace basConvert {

/// What SD0_TKXY2BL produced.
enum class ConversionStatus {
  Converted,    ///< B, L and Gamma written and valid
  NotConverged, ///< the footpoint iteration did not converge; B, L, Gamma written anyway
  Fault,        ///< a floating-point fault; B, L, Gamma untouched
};

/// Origin of `Zone` (1-19) as packed DMS values (DDDMMSS.s): longitude east, then latitude
/// north. Any other zone leaves both outputs as they were.
void GetOriginPoint(double& OriginLon, double& OriginLat, std::int32_t Zone) noexcept;

/// Packed DMS `Dms` to signed decimal degrees `Deg`, with the sign (-1, 0, 1) and the
/// magnitudes of the degree, minute and second parts.
void Dms2deg(double Dms, double& Deg, std::int16_t& Sign, std::int16_t& DegPart,
             std::int16_t& MinPart, double& SecPart) noexcept;

/// Meridian arc length `S` (metres) from the equator to latitude `Phi` (radians), with
/// `Factor` = a(1 - e^2) in metres and the series coefficients A..I.
void MeridS(double Phi, double Factor, double A, double B, double C, double D, double E, double F,
            double G, double H, double I, double& S) noexcept;

/// Decimal degrees to degree, minute and second magnitudes plus SignText ("-" or " "); seconds
/// that would show as 60.00000 carry into the minutes (and 60 minutes into the degrees).
void Deg2Dms(const double& Deg, std::int16_t& DegPart, std::int16_t& MinPart, double& SecPart,
             std::string& SignText) noexcept;

/// As Deg2Dms, with the carry decided at three decimals of a second (60.000).
void DegToDms3(const double& Deg, std::int16_t& DegPart, std::int16_t& MinPart, double& SecPart,
               std::string& SignText) noexcept;

/// Converts plane `X` (metres north of the zone origin) and `Y` (metres east) of `Zone` into
/// latitude `B` (degrees north), longitude `L` (degrees east) and meridian convergence `Gamma`
/// (degrees; negative east of the central meridian in the northern hemisphere). Problems are
/// shown through platform::ShowMessage and reported by the result.
ConversionStatus SD0_TKXY2BL(double X, double Y, double& B, double& L, double& Gamma,
                             std::int32_t Zone) noexcept;

/// SD0_TKXY2BL for `Count` points at once, several side by side where the processor allows:
/// for each i, `Status[i]`, `B[i]`, `L[i]` and `Gamma[i]` (degrees) and the messages shown are
/// exactly what SD0_TKXY2BL(X[i], Y[i], B[i], L[i], Gamma[i], Zone[i]) gives (plane `X` north
/// and `Y` east in metres), the messages in the order of the points.
void SD0_TKXY2BL_Many(const double* X, const double* Y, const std::int32_t* Zone, double* B,
                      double* L, double* Gamma, ConversionStatus* Status,
                      std::size_t Count) noexcept;

/// Whether latitude `B` and longitude `L` (degrees) are a position on the globe: |B| <= 90 and
/// |L| <= 180 (NaN is neither). SD0_TKXY2BL of a point far outside its zone can report Converted
/// with values past these; every program treats such a point as one that does not convert.
bool IsOnTheGlobe(double B, double L) noexcept;

} // namespace basConvert
