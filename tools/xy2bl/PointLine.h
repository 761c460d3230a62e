#pragma once
// One line of xy2bl: reading "[ID] ZONE X Y" (or "[ID] X Y" with a fixed zone) and writing the
// result.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "messages/Texts.h"

namespace xy2bl {

/// How results are written.
struct OutputStyle {
  bool csv = false;    ///< separate the fields by "," instead of " "
  bool dms = false;    ///< degrees, minutes and seconds instead of decimal degrees
  bool lonlat = false; ///< longitude before latitude
  int decimals = 10;   ///< decimals of decimal degrees; seconds get decimals - 5, at least 0
};

/// What a line holds besides the point.
struct LineLayout {
  bool id = false;                       ///< an identifier comes first
  std::optional<std::int32_t> fixedZone; ///< no zone field: every point is in this zone
};

/// A point read from a line.
struct PlanePoint {
  std::int32_t zone = 0;
  double x = 0; ///< northing, metres
  double y = 0; ///< easting, metres
};

/// What a line held.
enum class LineKind {
  Skip,  ///< blank or a "#" comment
  Point, ///< a point to convert
  Bad,   ///< not a point; the reason says why
};

struct ParsedLine {
  LineKind kind = LineKind::Skip;
  std::string_view id;      ///< the identifier, with LineLayout::id
  std::string_view rest;    ///< the columns after the point, passed through (empty: none)
  char restSeparator = ' '; ///< what separated those columns in the book
  PlanePoint point;
  std::string reason; ///< for LineKind::Bad, in the language asked for
};

/// Reads one line (without its newline). Fields are separated by runs of blanks, tabs, commas
/// and carriage returns.
ParsedLine ParseLine(std::string_view line, const LineLayout& layout, texts::Language language);

/// Appends "B L GAMMA" ("L B GAMMA" with lonlat) and a newline to `out` in the chosen style.
/// Returns false (and appends nothing) when an angle cannot be written as degrees, minutes and
/// seconds.
bool AppendResult(std::string& out, double B, double L, double Gamma, const OutputStyle& style);

} // namespace xy2bl
