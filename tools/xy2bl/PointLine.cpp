#include "tools/xy2bl/PointLine.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "convert/basConvert.h"

namespace xy2bl {
namespace {

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\r';
}

// Splits `line` into at most `capacity` fields; returns the number of fields found, which is
// capacity + 1 when there are more.
std::size_t SplitFields(std::string_view line, std::string_view* fields, std::size_t capacity) {
  std::size_t count = 0;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (true) {
    while (i < n && IsSeparator(line[i]))
      ++i;
    if (i == n)
      return count;
    const std::size_t start = i;
    while (i < n && !IsSeparator(line[i]))
      ++i;
    if (count == capacity)
      return capacity + 1;
    fields[count++] = line.substr(start, i - start);
  }
}

std::string_view WithoutPlus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  return text;
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The text std::to_chars would give for `value` with `decimals` (<= 10) decimals, without its
// general machinery: the value scaled by 10^decimals is rounded to a whole number and written
// digit by digit. Below 2^42 the scaled product is off the exact one by at most half a unit of
// its last place, 2^-11, so the rounding direction is certain unless the product lies within
// 1e-3 of a half; those few values, and large ones, return nullptr for to_chars to decide.
// Only zeros shown: no minus sign.
char* WriteFixedQuickly(char* first, double value, int decimals) {
  const double scaled = std::fabs(value) * kPowersOfTen[decimals];
  if (!(scaled < 4398046511104.0)) return nullptr;  // 2^42, or not a number
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;  // exact
  if (std::fabs(fraction - 0.5) <= 1e-3) return nullptr;
  const std::uint64_t n = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  const auto unit = static_cast<std::uint64_t>(kPowersOfTen[decimals]);
  const std::uint64_t integer = n / unit;
  std::uint64_t decimal = n % unit;
  char* p = first;
  if (value < 0 && n != 0) *p++ = '-';
  p = std::to_chars(p, p + 24, integer).ptr;
  if (decimals == 0) return p;
  *p++ = '.';
  for (int i = decimals - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + decimal % 10);
    decimal /= 10;
  }
  return p + decimals;
}

// Writes `value` with `decimals` decimals; a result that shows only zeros loses its minus
// sign, so that -1e-12 and -0.0 do not print as "-0.0000000000".
char* WriteFixed(char* first, char* last, double value, int decimals) {
  if (decimals >= 0 && decimals <= 10 && last - first >= 32) {
    if (char* end = WriteFixedQuickly(first, value, decimals)) return end;
  }
  const auto result = std::to_chars(first, last, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc{})
    return first;
  if (*first == '-') {
    bool allZero = true;
    for (const char* p = first + 1; p != result.ptr; ++p) {
      if (*p != '0' && *p != '.') {
        allZero = false;
        break;
      }
    }
    if (allZero) {
      std::copy(first + 1, result.ptr, first);
      return result.ptr - 1;
    }
  }
  return result.ptr;
}

void AppendFixed(std::string& out, double value, int decimals) {
  // Fixed notation of a finite double: at most 309 integer digits, a sign, a point and the
  // decimals.
  char text[400];
  out.append(text, WriteFixed(text, text + sizeof text, value, decimals));
}

void AppendInt(std::string& out, int value) {
  char text[16];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Appends "[-]D M S.sssss" through Deg2Dms and its seconds carry; false when the degrees do
// not fit.
bool AppendDms(std::string& out, double value) {
  // Deg2Dms holds the degrees in 16 bits; a carry into 32768 would be lost.
  if (!(std::fabs(value) < 32767))
    return false;
  std::int16_t degrees = -1;
  std::int16_t minutes = -1;
  double seconds = -1;
  std::string signText;
  basConvert::Deg2Dms(value, degrees, minutes, seconds, signText);
  if (degrees < 0 || minutes < 0 || seconds < 0)
    return false;
  char text[32];
  const char* secondsEnd = WriteFixed(text, text + sizeof text, seconds, 5);
  bool zeroSeconds = true;
  for (const char* p = text; p != secondsEnd; ++p)
    zeroSeconds = zeroSeconds && (*p == '0' || *p == '.');
  // Nothing but zeros shown: no sign, as for decimal degrees.
  if (signText == "-" && !(degrees == 0 && minutes == 0 && zeroSeconds))
    out += '-';
  AppendInt(out, degrees);
  out += ' ';
  AppendInt(out, minutes);
  out += ' ';
  out.append(text, static_cast<std::size_t>(secondsEnd - text));
  return true;
}

} // namespace

// Plain decimals such as "-54395.672" read exactly as std::from_chars reads them, but faster:
// up to 15 digits make a whole number below 2^53 and at most 22 decimals a power of ten that
// doubles hold exactly, so one correctly rounded division gives the correctly rounded value.
// Anything else (more digits, an exponent, no digit at all) returns false for from_chars.
bool ParsePlainDecimal(std::string_view text, double& value) noexcept {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t mantissa = 0;
  int digits = 0;
  int decimals = 0;
  bool point = false;
  for (; p != end; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
      if (mantissa != 0) ++digits;  // leading zeros do not count
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  const bool anyDigit = text.size() > static_cast<std::size_t>(negative) + (point ? 1 : 0);
  if (!anyDigit || digits > 15 || decimals > 22) return false;
  double magnitude = static_cast<double>(mantissa);
  if (decimals > 0) magnitude /= kPowersOfTen[decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

std::optional<double> ParseNumber(std::string_view text) noexcept {
  text = WithoutPlus(text);
  if (text.empty())
    return std::nullopt;
  double value = 0;
  if (ParsePlainDecimal(text, value))
    return value;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size())
    return std::nullopt;
  if (!std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<std::int32_t> ParseZone(std::string_view text) noexcept {
  text = WithoutPlus(text);
  std::int32_t zone = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), zone);
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size())
    return std::nullopt;
  if (zone < 1 || zone > 19)
    return std::nullopt;
  return zone;
}

ParsedLine ParseLine(std::string_view line, std::optional<std::int32_t> fixedZone) {
  ParsedLine parsed;
  std::array<std::string_view, 3> fields;
  const std::size_t wanted = fixedZone ? 2 : 3;
  const std::size_t count = SplitFields(line, fields.data(), wanted);
  if (count == 0 || fields[0].front() == '#')
    return parsed; // blank or comment

  parsed.kind = LineKind::Bad;
  if (count != wanted) {
    parsed.reason = fixedZone ? "expected two fields: X Y" : "expected three fields: ZONE X Y";
    return parsed;
  }
  std::size_t next = 0;
  if (fixedZone) {
    parsed.point.zone = *fixedZone;
  } else {
    const auto zone = ParseZone(fields[next]);
    if (!zone) {
      parsed.reason =
          "zone is not a whole number from 1 to 19: \"" + std::string(fields[next]) + "\"";
      return parsed;
    }
    parsed.point.zone = *zone;
    ++next;
  }
  const char* names[] = {"X", "Y"};
  double* targets[] = {&parsed.point.x, &parsed.point.y};
  for (int i = 0; i < 2; ++i, ++next) {
    const auto value = ParseNumber(fields[next]);
    if (!value) {
      parsed.reason =
          std::string(names[i]) + " is not a finite number: \"" + std::string(fields[next]) + "\"";
      return parsed;
    }
    *targets[i] = *value;
  }
  parsed.kind = LineKind::Point;
  return parsed;
}

bool AppendResult(std::string& out, double B, double L, double Gamma, const OutputStyle& style) {
  const std::size_t before = out.size();
  const double angles[] = {B, L, Gamma};
  for (int i = 0; i < 3; ++i) {
    if (i > 0)
      out += style.csv ? ',' : ' ';
    if (!style.dms) {
      AppendFixed(out, angles[i], 10);
    } else if (!AppendDms(out, angles[i])) {
      out.resize(before);
      return false;
    }
  }
  out += '\n';
  return true;
}

} // namespace xy2bl
