#include "tools/xy2bl/PointLine.h"

#include <algorithm>
#include <array>

#include "textinput/Fields.h"
#include "tools/batch/Dms.h"
#include "tools/batch/Numbers.h"

namespace xy2bl {

ParsedLine ParseLine(std::string_view line, const LineLayout& layout, texts::Language language) {
  using texts::Key;
  ParsedLine parsed;
  std::array<std::string_view, 5> fields;
  const std::size_t wanted = (layout.id ? 1 : 0) + (layout.fixedZone ? 0 : 1) + 2;
  // One field more than the point needs tells where the columns to pass through start.
  const std::size_t count = textinput::SplitFields(line, fields.data(), wanted + 1);
  if (count == 0 || fields[0].starts_with('#'))
    return parsed; // blank or comment

  parsed.kind = LineKind::Bad;
  if (count < wanted) {
    std::string names = layout.id ? "ID " : "";
    names += layout.fixedZone ? "X Y" : "ZONE X Y";
    parsed.reason = texts::Format(Key::WrongFieldCount, language, {std::to_string(wanted), names});
    return parsed;
  }
  if (count > wanted) {
    parsed.rest = textinput::RestFrom(line, fields[wanted]);
    parsed.restSeparator = textinput::RecordSeparator(line);
  }
  std::size_t next = 0;
  if (layout.id)
    parsed.id = fields[next++];
  if (layout.fixedZone) {
    parsed.point.zone = *layout.fixedZone;
  } else {
    const auto zone = batch::ParseZone(fields[next]);
    if (!zone) {
      parsed.reason = texts::Format(Key::BadZone, language, {fields[next]});
      return parsed;
    }
    parsed.point.zone = *zone;
    ++next;
  }
  const std::string_view names[] = {"X", "Y"};
  double* targets[] = {&parsed.point.x, &parsed.point.y};
  for (int i = 0; i < 2; ++i, ++next) {
    const auto value = batch::ParseBookNumber(fields[next], names[i], language, parsed.reason);
    if (!value)
      return parsed;
    *targets[i] = *value;
  }
  parsed.kind = LineKind::Point;
  return parsed;
}

bool AppendResult(std::string& out, double B, double L, double Gamma, const OutputStyle& style) {
  const std::size_t before = out.size();
  const double angles[] = {style.lonlat ? L : B, style.lonlat ? B : L, Gamma};
  if (!style.dms) {
    const int decimals[] = {style.decimals, style.decimals, style.decimals};
    batch::AppendFixedLine(out, angles, decimals, 3, style.csv ? ',' : ' ');
    return true;
  }
  // The default of 10 decimals gives seconds 5; 3 decimals would give -2, which is raised to 0.
  const int secondsDecimals = std::max(style.decimals - 5, 0);
  for (int i = 0; i < 3; ++i) {
    if (i > 0)
      out += style.csv ? ',' : ' ';
    if (!batch::AppendDms(out, angles[i], secondsDecimals)) {
      // Angles before the failing one are already in out, with their separators, and are cut off
      // again here.
      out.resize(before);
      return false;
    }
  }
  out += '\n';
  return true;
}

} // namespace xy2bl
