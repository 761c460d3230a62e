#pragma once
// The names of the shape types a .shp header may give, as GIS software shows them.

#include <cstdint>
#include <string_view>

namespace shapefile {

/// The name of shape type `type` ("Point", "PointZ", "MultiPoint", ...); "unknown" for a number
/// the format does not define.
std::string_view ShapeTypeName(std::int32_t type) noexcept;

} // namespace shapefile
