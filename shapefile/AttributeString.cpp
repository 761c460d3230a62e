#include "shapefile/AttributeString.h"

#include <algorithm>
#include <cstdint>

namespace shapefile {
namespace {

// The upper-case form of code point `c`, for the cased letters of code page 932. Only these
// matter: a field name is always text the code page holds.
char32_t UpperCase(char32_t c) {
  if (c >= U'a' && c <= U'z')
    return c - 0x20;
  if (c >= 0xFF41 && c <= 0xFF5A)
    return c - 0x20; // full-width a-z
  if (c == 0x03C2)
    return 0x03A3; // final sigma
  if (c >= 0x03B1 && c <= 0x03C9)
    return c - 0x20; // Greek alpha-omega
  if (c >= 0x0430 && c <= 0x044F)
    return c - 0x20; // Cyrillic a-ya
  if (c == 0x0451)
    return 0x0401; // Cyrillic io
  if (c >= 0x2170 && c <= 0x2179)
    return c - 0x10; // small Roman numerals
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else { // every letter UpperCase changes lies in the basic plane
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

} // namespace

std::vector<AttributePair> ParseAttributeString(std::string_view strAttr) {
  std::vector<AttributePair> pairs;
  size_t start = 0;
  while (start <= strAttr.size()) {
    size_t end = strAttr.find('\t', start);
    if (end == std::string_view::npos)
      end = strAttr.size();
    const std::string_view piece = strAttr.substr(start, end - start);
    const size_t equals = piece.find('=');
    if (equals != std::string_view::npos && piece.find('=', equals + 1) == std::string_view::npos) {
      pairs.push_back({piece.substr(0, equals), piece.substr(equals + 1)});
    }
    start = end + 1;
  }
  return pairs;
}

std::string_view TrimSpaces(std::string_view text) noexcept {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos)
    return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string UpperCaseKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    const auto byte = [&](size_t k) { return static_cast<std::uint8_t>(name[k]); };
    const std::uint8_t b0 = byte(i);
    if (b0 < 0x80) {
      key.push_back(static_cast<char>(UpperCase(b0)));
      ++i;
      continue;
    }
    // Two- and three-byte sequences hold every letter that changes; anything else (including
    // malformed bytes) is copied through unchanged.
    const size_t length = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 0;
    bool wellFormed = length != 0 && i + length <= name.size();
    for (size_t k = 1; wellFormed && k < length; ++k)
      wellFormed = (byte(i + k) & 0xC0) == 0x80;
    if (!wellFormed) {
      key.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    char32_t c = length == 2 ? (b0 & 0x1F) : (b0 & 0x0F);
    for (size_t k = 1; k < length; ++k)
      c = (c << 6) | (byte(i + k) & 0x3F);
    const char32_t upper = UpperCase(c);
    if (upper == c) {
      key.append(name.substr(i, length));
    } else {
      AppendUtf8(key, upper);
    }
    i += length;
  }
  return key;
}

} // namespace shapefile
