/*
 * Turns one line of text into a zone and two angles, and a converted point back into text.
 * ParseLine splits the line into fields, stops early on a blank line or a comment, and then walks
 * the fields with one running index: identifier, zone, first angle, second angle. From the field
 * count check on, the kind stays Bad until both angles are read, so a failing step needs only a
 * reason before it returns. The identifier and the rest are views, so the line's text must outlive
 * the result.
 */
#include "tools/bl2xy/GeodeticLine.h"

#include <algorithm>
#include <array>

#include "textinput/Fields.h"
#include "tools/batch/Dms.h"
#include "tools/batch/Numbers.h"

namespace bl2xy {

ParsedLine ParseLine(std::string_view line, const LineLayout& layout, texts::Language language) {
  using texts::Key;
  ParsedLine parsed;
  std::array<std::string_view, 9> fields;
  const std::size_t perAngle = layout.dms ? 3 : 1;
  // With an identifier, a zone field and D M S angles this is 1 + 1 + 2 * 3 = 8; the one extra
  // field makes 9, the size of `fields`.
  const std::size_t wanted = (layout.id ? 1 : 0) + (layout.fixedZone ? 0 : 1) + 2 * perAngle;
  // One field more than the point needs tells where the columns to pass through start.
  std::size_t count = textinput::SplitFields(line, fields.data(), wanted + 1);
  if (layout.dms && textinput::RecordSeparator(line) != ' ') {
    // An angle in degrees, minutes and seconds may be one cell of a book, its parts apart by
    // blanks ("137 30 28.90396,35 30 33.17689").
    std::array<std::string_view, 64> cells;
    const std::size_t cellCount =
        std::min(textinput::SplitFields(line, cells.data(), cells.size()), cells.size());
    count = 0;
    // Both loops stop once count reaches wanted + 1, so the highest index written is `wanted`, at
    // most 8.
    for (std::size_t i = 0; i < cellCount && count <= wanted; ++i) {
      std::string_view cell = cells[i];
      // An empty cell keeps its place as an empty field. The loop below would add nothing for it,
      // and later columns would move up into the wrong role.
      if (cell.empty()) {
        fields[count++] = cell;
        continue;
      }
      while (!cell.empty() && count <= wanted) {
        // Without a further blank, find gives npos and min turns that into the rest of the cell:
        // "137 30 28.9" yields "137", "30" and "28.9".
        const std::size_t end = std::min(cell.find(' '), cell.size());
        fields[count++] = cell.substr(0, end);
        cell.remove_prefix(end);
        cell.remove_prefix(std::min(cell.find_first_not_of(' '), cell.size()));
      }
    }
  }
  if (count == 0 || fields[0].starts_with('#'))
    return parsed; // blank or comment

  const std::string_view first = layout.lonlat ? "L" : "B";
  const std::string_view second = layout.lonlat ? "B" : "L";
  parsed.kind = LineKind::Bad;
  // Past this check the code below may index the point's fields without testing the count again.
  if (count < wanted) {
    std::string names = layout.id ? "ID " : "";
    if (!layout.fixedZone)
      names += "ZONE ";
    if (layout.dms) {
      names += std::string(first) + "(D M S) " + std::string(second) + "(D M S)";
    } else {
      names += std::string(first) + " " + std::string(second);
    }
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
  const std::string_view names[] = {first, second};
  // Swapped together with `names`, so B receives the latitude whichever column comes first, and
  // messages name the right angle.
  double* targets[] = {layout.lonlat ? &parsed.point.L : &parsed.point.B,
                       layout.lonlat ? &parsed.point.B : &parsed.point.L};
  for (int i = 0; i < 2; ++i) {
    if (!layout.dms) {
      const auto value = batch::ParseBookNumber(fields[next], names[i], language, parsed.reason);
      if (!value)
        return parsed;
      *targets[i] = *value;
      ++next;
      continue;
    }
    const batch::DmsError error =
        batch::ReadDms(fields[next], fields[next + 1], fields[next + 2], *targets[i]);
    if (error != batch::DmsError::None) {
      // Picks the part to quote in the message. With no identifier and a fixed zone, the second
      // angle starts at next = 3, so bad minutes there quote fields[4].
      const std::size_t which = error == batch::DmsError::Degrees   ? next
                                : error == batch::DmsError::Minutes ? next + 1
                                                                    : next + 2;
      const Key key = error == batch::DmsError::Degrees   ? Key::BadDegrees
                      : error == batch::DmsError::Minutes ? Key::BadMinutes
                                                          : Key::BadSeconds;
      parsed.reason = texts::Format(key, language, {names[i], fields[which]});
      return parsed;
    }
    next += 3;
  }
  parsed.kind = LineKind::Point;
  return parsed;
}

void AppendResult(std::string& out, double X, double Y, double Gamma, const OutputStyle& style) {
  const double values[] = {X, Y, Gamma};
  const int decimals[] = {style.decimals, style.decimals, style.decimals + 6};
  batch::AppendFixedLine(out, values, decimals, 3, style.csv ? ',' : ' ');
}

} // namespace bl2xy
