#include "shapefile/DecimalText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace shapefile {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// True when `text` has the shape of a plain decimal number.
bool HasPlainDecimalShape(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-'))
    ++i;
  size_t digits = 0;
  while (i < n && IsDigit(text[i]))
    ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i]))
      ++i, ++digits;
  }
  if (digits == 0)
    return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
      ++i;
    size_t exponentDigits = 0;
    while (i < n && IsDigit(text[i]))
      ++i, ++exponentDigits;
    if (exponentDigits == 0)
      return false;
  }
  return i == n;
}

// The value of `text`, digits with at most one "." and no sign or exponent, exactly as
// from_chars reads it, where that is certain without it: up to 15 significant digits make a
// whole number below 2^53 and up to 22 decimals a power of ten that doubles hold exactly, so
// one correctly rounded division gives the correctly rounded value. False otherwise.
bool ReadShortDecimal(std::string_view text, double& value) {
  constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  std::uint64_t whole = 0;
  int digits = 0;
  int decimals = 0;
  bool point = false;
  for (const char c : text) {
    if (c == '.') {
      point = true;
      continue;
    }
    if (!IsDigit(c))
      return false;
    whole = whole * 10 + static_cast<unsigned>(c - '0');
    if (whole != 0)
      ++digits; // leading zeros do not count
    if (point)
      ++decimals;
  }
  if (digits > 15 || decimals > 22)
    return false;
  value = static_cast<double>(whole);
  if (decimals > 0)
    value /= kPowersOfTen[decimals];
  return true;
}

} // namespace

std::optional<double> ParsePlainDecimal(std::string_view text) noexcept {
  if (!HasPlainDecimalShape(text))
    return std::nullopt;
  // from_chars takes no leading "+".
  if (text.front() == '+')
    text.remove_prefix(1);
  double value = 0;
  // A field book's coordinates nearly all take the quick way.
  const bool negative = text.front() == '-';
  if (ReadShortDecimal(text.substr(negative ? 1 : 0), value))
    return negative ? -value : value;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too small reads as (nearly) zero, as a person would expect; too large is no coordinate.
    const std::string copy(text);
    value = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  if (!std::isfinite(value))
    return std::nullopt;
  return value;
}

} // namespace shapefile
