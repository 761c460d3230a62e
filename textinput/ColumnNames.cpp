#include "textinput/ColumnNames.h"

#include <array>
#include <cctype>
#include <string>

namespace textinput {
namespace {

// `field` in upper-case ASCII where it is ASCII or full-width ASCII, without surrounding double
// quotes, blanks or a trailing unit in brackets.
std::string Normalised(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto byte = static_cast<unsigned char>(field[i]);
    // Full-width U+FF01..U+FF5E is EF BC 81..EF BD 9E: the ASCII character 0xFEE0 below.
    if (byte == 0xEF && i + 2 < field.size()) {
      const auto b1 = static_cast<unsigned char>(field[i + 1]);
      const auto b2 = static_cast<unsigned char>(field[i + 2]);
      if ((b1 == 0xBC && b2 >= 0x81 && b2 <= 0xBF) || (b1 == 0xBD && b2 >= 0x80 && b2 <= 0x9E)) {
        const unsigned code = 0xFF00u + (b1 == 0xBC ? b2 - 0x80u : b2 - 0x40u);
        out += static_cast<char>(std::toupper(static_cast<int>(code - 0xFEE0u)));
        i += 2;
        continue;
      }
    }
    out += static_cast<char>(byte < 0x80 ? std::toupper(byte) : byte);
  }
  while (!out.empty() && (out.front() == '"' || out.front() == ' '))
    out.erase(out.begin());
  while (!out.empty() && (out.back() == '"' || out.back() == ' '))
    out.pop_back();
  // A unit: "X(M)", "X[M]", "X（M）" (full-width brackets are UTF-8 here).
  for (const std::string_view open :
       {std::string_view("("), std::string_view("["), std::string_view("\xEF\xBC\x88")}) {
    if (const auto at = out.find(open); at != std::string::npos && at > 0) {
      out.resize(at);
      break;
    }
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

struct Spelling {
  std::string_view text;
  Column column;
};

constexpr std::array kSpellings{
    Spelling{"NAME", Column::Name},
    Spelling{"POINT", Column::Name},
    Spelling{"POINTNAME", Column::Name},
    Spelling{"POINT_NAME", Column::Name},
    Spelling{"ID", Column::Name},
    Spelling{"NO", Column::Name},
    Spelling{"NO.", Column::Name},
    Spelling{"点名", Column::Name},
    Spelling{"点番号", Column::Name},
    Spelling{"点番", Column::Name},
    Spelling{"測点", Column::Name},
    Spelling{"測点名", Column::Name},
    Spelling{"名称", Column::Name},
    Spelling{"名前", Column::Name},
    Spelling{"番号", Column::Name},
    Spelling{"X", Column::X},
    Spelling{"X座標", Column::X},
    Spelling{"北", Column::X},
    Spelling{"北距", Column::X},
    Spelling{"NORTHING", Column::X},
    Spelling{"N", Column::X},
    Spelling{"Y", Column::Y},
    Spelling{"Y座標", Column::Y},
    Spelling{"東", Column::Y},
    Spelling{"東距", Column::Y},
    Spelling{"EASTING", Column::Y},
    Spelling{"E", Column::Y},
    Spelling{"B", Column::Latitude},
    Spelling{"LAT", Column::Latitude},
    Spelling{"LATITUDE", Column::Latitude},
    Spelling{"緯度", Column::Latitude},
    Spelling{"L", Column::Longitude},
    Spelling{"LON", Column::Longitude},
    Spelling{"LONG", Column::Longitude},
    Spelling{"LONGITUDE", Column::Longitude},
    Spelling{"経度", Column::Longitude},
    Spelling{"ZONE", Column::Zone},
    Spelling{"系", Column::Zone},
    Spelling{"系番号", Column::Zone},
};

// True when `field` reads as a number: an optional sign, then digits with at most one point.
bool IsNumber(std::string_view field) {
  if (!field.empty() && (field[0] == '+' || field[0] == '-'))
    field.remove_prefix(1);
  bool digit = false;
  for (const char c : field) {
    if (std::isdigit(static_cast<unsigned char>(c)))
      digit = true;
    else if (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-')
      return false;
  }
  return digit;
}

// True for the name columns that number the rows rather than name the points.
bool IsNumbering(std::string_view field) {
  const std::string name = Normalised(field);
  return name == "ID" || name == "NO" || name == "NO." || name == "番号";
}

} // namespace

Column ColumnNamed(std::string_view field) {
  const std::string name = Normalised(field);
  for (const Spelling& s : kSpellings) {
    if (name == s.text)
      return s.column;
  }
  return Column::Other;
}

std::optional<PointColumns> PointHeader(std::span<const std::string_view> fields) {
  std::optional<std::size_t> name, x, y;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    switch (ColumnNamed(fields[i])) {
    case Column::Name:
      // A number or ID gives way to a column that names the point by its name.
      if (!name || (IsNumbering(fields[*name]) && !IsNumbering(fields[i])))
        name = i;
      break;
    case Column::X:
      if (!x)
        x = i;
      break;
    case Column::Y:
      if (!y)
        y = i;
      break;
    default:
      break;
    }
  }
  if (!x || !y)
    return std::nullopt;
  if (!name) {
    for (std::size_t i = 0; i < fields.size() && !name; ++i) {
      if (i != *x && i != *y)
        name = i;
    }
  }
  if (!name)
    return std::nullopt;
  return PointColumns{*name, *x, *y};
}

bool IsHeaderRow(std::span<const std::string_view> fields) {
  bool names = false;
  for (const auto field : fields) {
    if (IsNumber(field))
      return false;
    names = names || ColumnNamed(field) != Column::Other;
  }
  return names;
}

} // namespace textinput
