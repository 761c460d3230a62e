#pragma once
// The names a header row gives the columns of a table of points, in the spellings of Japanese
// and English survey software and spreadsheets.

#include <optional>
#include <span>
#include <string_view>

namespace textinput {

/// What a header row's field names.
enum class Column {
  Other,     ///< no column a reader looks for (a height, a code, a remark...)
  Name,      ///< the point's name: NAME, POINT, ID, No, 点名, 点番号, 測点, 名称 ...
  X,         ///< plane X, metres north: X, X座標, 北, Northing, N ...
  Y,         ///< plane Y, metres east: Y, Y座標, 東, Easting, E ...
  Latitude,  ///< B, Lat, Latitude, 緯度
  Longitude, ///< L, Lon, Long, Longitude, 経度
  Zone,      ///< Zone, 系, 系番号
};

/// The column `field` (UTF-8) names. Letter case, full-width letters and digits, surrounding
/// double quotes and a unit in brackets ("X(m)", "標高[m]") do not matter.
Column ColumnNamed(std::string_view field);

/// Where the name, X and Y of a point are in a table whose first row is `fields`.
struct PointColumns {
  std::size_t name = 0;
  std::size_t x = 1;
  std::size_t y = 2;
};

/// The columns a header row `fields` names, when it is one: it names an X and a Y column.
/// The name column is the first it names as such (one of ID, No, 番号 only when no other
/// names the points), else the first that is neither X nor Y.
/// std::nullopt when the row is no header (or names no column for the name).
std::optional<PointColumns> PointHeader(std::span<const std::string_view> fields);

/// True when `fields` is a header row of a table of coordinates: no field is a number and at
/// least one names a column.
bool IsHeaderRow(std::span<const std::string_view> fields);

} // namespace textinput
