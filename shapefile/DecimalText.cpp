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

} // namespace

// The value of `text`, digits (one at least) with at most one "." and no sign or exponent,
// exactly as from_chars reads it, where that is certain without it: up to 15 significant
// digits make a whole number below 2^53 and up to 22 decimals a power of ten that doubles hold
// exactly, so one correctly rounded division gives the correctly rounded value. False for any
// other text.
bool ReadShortDecimal(std::string_view text, double& value) noexcept {
  constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* const first = text.data();
  const char* const end = first + text.size();
  std::uint64_t whole = 0;
  const char* point = nullptr;
  for (const char* p = first; p != end; ++p) {
    const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    if (digit < 10)
      whole = whole * 10 + digit;
    else if (*p == '.' && point == nullptr)
      point = p;
    else
      return false;
  }
  const auto digitChars = static_cast<std::size_t>(end - first) - (point != nullptr ? 1 : 0);
  const std::size_t decimals = point != nullptr ? static_cast<std::size_t>(end - point) - 1 : 0;
  // Leading zeros do not count among the digits.
  std::size_t leadingZeros = 0;
  for (const char* q = first; q != end && (*q == '0' || *q == '.'); ++q)
    leadingZeros += *q == '0' ? 1 : 0;
  if (digitChars == 0 || digitChars - leadingZeros > 15 || decimals > 22)
    return false;
  value = static_cast<double>(whole);
  if (decimals > 0)
    value /= kPowersOfTen[decimals];
  return true;
}

std::optional<double> ParsePlainDecimal(std::string_view text) noexcept {
  // A field book's coordinates nearly all take the quick way.
  if (!text.empty()) {
    const bool negative = text.front() == '-';
    double value = 0;
    if (ReadShortDecimal(text.substr(negative || text.front() == '+' ? 1 : 0), value))
      return negative ? -value : value;
  }
  if (!HasPlainDecimalShape(text))
    return std::nullopt;
  // from_chars takes no leading "+".
  if (text.front() == '+')
    text.remove_prefix(1);
  double value = 0;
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
