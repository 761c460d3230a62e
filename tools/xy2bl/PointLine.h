#pragma once
// One line of xy2bl: reading "ZONE X Y" (or "X Y" with a fixed zone) and writing the result.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xy2bl {

/// How results are written.
struct OutputStyle {
  bool csv = false; ///< separate the three angles by "," instead of " "
  bool dms = false; ///< degrees, minutes and seconds instead of decimal degrees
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
  PlanePoint point;
  std::string reason; ///< for LineKind::Bad
};

/// Reads one line (without its newline). Fields are separated by runs of blanks, tabs, commas
/// and carriage returns. With `fixedZone` the line holds "X Y", otherwise "ZONE X Y".
ParsedLine ParseLine(std::string_view line, std::optional<std::int32_t> fixedZone);

/// A finite decimal number filling the whole of `text` (an optional "+" or "-" sign, digits
/// with an optional "." and exponent); std::nullopt for anything else, "nan" and "inf" included.
std::optional<double> ParseNumber(std::string_view text) noexcept;

/// A zone number 1-19 filling the whole of `text`.
std::optional<std::int32_t> ParseZone(std::string_view text) noexcept;

/// Appends "B L GAMMA" and a newline to `out` in the chosen style. Returns false (and appends
/// nothing) when an angle cannot be written as degrees, minutes and seconds.
bool AppendResult(std::string& out, double B, double L, double Gamma, const OutputStyle& style);

} // namespace xy2bl
