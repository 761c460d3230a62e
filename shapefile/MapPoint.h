#pragma once
// The geometry point: one position with a horizontal and a vertical coordinate. It stands in
// for the point object of the map component the system was first written against.

#include <string_view>

#include "shapefile/DecimalText.h"

namespace shapefile {

struct MapPoint {
  double X = 0;  ///< horizontal coordinate (easting, or longitude in degrees)
  double Y = 0;  ///< vertical coordinate (northing, or latitude in degrees)

  /// Puts decimal text into the horizontal coordinate. False, and X unchanged, when the text
  /// is not a plain decimal number (see ParsePlainDecimal).
  bool SetX(std::string_view text) noexcept {
    const auto value = ParsePlainDecimal(text);
    if (value) X = *value;
    return value.has_value();
  }
  /// Puts decimal text into the vertical coordinate, as SetX.
  bool SetY(std::string_view text) noexcept {
    const auto value = ParsePlainDecimal(text);
    if (value) Y = *value;
    return value.has_value();
  }

  friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

}  // namespace shapefile
