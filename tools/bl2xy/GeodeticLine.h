#pragma once
// One line of bl2xy: reading "[ID] ZONE B L" (or "[ID] B L" with a fixed zone, the angles in
// decimal degrees or as degrees, minutes and seconds) and writing "X Y GAMMA".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "messages/Texts.h"

namespace bl2xy {

/// What a line holds besides the point, and how.
struct LineLayout {
  bool id = false;                       ///< an identifier comes first
  std::optional<std::int32_t> fixedZone; ///< no zone field: every point is in this zone
  bool lonlat = false;                   ///< longitude before latitude
  bool dms = false;                      ///< each angle as three fields "D M S"
};

/// How results are written.
struct OutputStyle {
  bool csv = false; ///< separate the fields by "," instead of " "
  int decimals = 4; ///< decimals of X and Y; GAMMA gets 6 more
};

/// A point read from a line.
struct GeodeticPoint {
  std::int32_t zone = 0;
  double B = 0; ///< latitude, degrees north
  double L = 0; ///< longitude, degrees east
};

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
  GeodeticPoint point;
  std::string reason; ///< for LineKind::Bad, in the language asked for
};

/// Reads one line (without its newline). Fields are separated by runs of blanks, tabs, commas
/// and carriage returns.
ParsedLine ParseLine(std::string_view line, const LineLayout& layout, texts::Language language);

/// Appends "X Y GAMMA" and a newline to `out`: metres with style.decimals decimals, the
/// convergence in degrees with style.decimals + 6.
void AppendResult(std::string& out, double X, double Y, double Gamma, const OutputStyle& style);

} // namespace bl2xy
