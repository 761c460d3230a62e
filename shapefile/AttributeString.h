#pragma once
// The attribute string in which callers pass field values: name=value pairs separated by tabs,
// and the name matching used to find a field by name.

#include <string>
#include <string_view>
#include <vector>

namespace shapefile {

/// One name=value pair of an attribute string; both views point into the parsed string.
struct AttributePair {
  std::string_view name;
  std::string_view value;
};

/// The pairs of `strAttr` in order. The string is cut at every tab; a piece counts only when
/// it holds exactly one "=", which splits it into name and value. Pieces without "=" or with
/// more than one are skipped silently, as are empty pieces. Nothing is trimmed.
std::vector<AttributePair> ParseAttributeString(std::string_view strAttr);

/// `text` without the spaces (U+0020 only) at either end.
std::string_view TrimSpaces(std::string_view text) noexcept;

/// The key under which a field name is compared when letter case is ignored: `name` with
/// every lower-case letter that code page 932 can hold made upper case (ASCII, full-width
/// Latin, Greek, Cyrillic, small Roman numerals). Other text is kept as it is.
std::string UpperCaseKey(std::string_view name);

} // namespace shapefile
