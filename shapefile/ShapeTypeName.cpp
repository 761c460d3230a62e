/*
 * Maps a shape type number to its name through one switch over string literals, so the returned
 * view stays valid for the whole run of the program.
 */
#include "shapefile/ShapeTypeName.h"

namespace shapefile {

std::string_view ShapeTypeName(std::int32_t type) noexcept {
  switch (type) {
  case 0:
    return "Null";
  case 1:
    return "Point";
  case 3:
    return "PolyLine";
  case 5:
    return "Polygon";
  case 8:
    return "MultiPoint";
  case 11:
    return "PointZ";
  case 13:
    return "PolyLineZ";
  case 15:
    return "PolygonZ";
  case 18:
    return "MultiPointZ";
  case 21:
    return "PointM";
  case 23:
    return "PolyLineM";
  case 25:
    return "PolygonM";
  case 28:
    return "MultiPointM";
  case 31:
    return "MultiPatch";
  default:
    // Negative numbers and gaps such as 2 or 4 land here too.
    return "unknown";
  }
}

} // namespace shapefile
