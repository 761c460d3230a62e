#include "tools/batch/Numbers.h"

#include "platform/CodePage932.h"
#include "textinput/SpreadsheetNumber.h"

#include "shapefile/DecimalText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace batch {
namespace {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

std::string_view WithoutPlus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  return text;
}

// Plain decimals such as "-54395.672" read exactly as std::from_chars reads them, but faster
// (shapefile::ReadShortDecimal). Anything else (more digits, an exponent, no digit at all)
// returns false for from_chars.
bool ParsePlainDecimal(std::string_view text, double& value) noexcept {
  const bool negative = !text.empty() && text.front() == '-';
  double magnitude = 0;
  if (!shapefile::ReadShortDecimal(text.substr(negative ? 1 : 0), magnitude))
    return false;
  value = negative ? -magnitude : magnitude;
  return true;
}

// The text std::to_chars would give for `value` with `decimals` (<= 15) decimals, worked out
// with integers. Below 2^53 the whole part of |value| is exact and so is its fraction. The
// fraction times 10^decimals, below 2^50, is rounded once: that product and the half it is
// compared with are multiples of the product's last bit, so unless they are equal the
// product lies on the same side of the half as the exact one (whose distance from it is at
// most half a last bit). Equal ones (exact ties, which to_chars breaks its own way, and near
// ties), values of 2^53 and more, and other decimals return nullptr for to_chars to write.
// Only zeros shown: no minus sign.
char* WriteFixedQuickly(char* first, double value, int decimals) noexcept {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 9007199254740992.0) || decimals < 0 || decimals > 15)
    return nullptr;
  // Both are at least 0 and below 2^53: converting to an integer is their floor, without a
  // call to floor (which the baseline x86-64 instruction set has no instruction for). Through
  // int64_t, which x86-64 converts to in one instruction (uint64_t takes a test and a branch).
  const auto whole = [](double v) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
  };
  std::uint64_t integer = whole(magnitude);
  const double fraction = magnitude - static_cast<double>(integer); // exact
  const double unit = kPowersOfTen[decimals];
  const double product = fraction * unit;
  const auto belowInt = whole(product);
  // Exact: product - below is, and so is taking the half from it, except below 0.25, where
  // the result is far from zero anyway.
  const double beyondHalf = (product - static_cast<double>(belowInt)) - 0.5;
  if (beyondHalf == 0)
    return nullptr;
  std::uint64_t decimal = belowInt + (beyondHalf > 0 ? 1 : 0);
  const auto unitInt = static_cast<std::uint64_t>(unit);
  if (decimal >= unitInt) {
    decimal -= unitInt;
    ++integer;
  }
  char* p = first;
  if (value < 0 && (integer != 0 || decimal != 0))
    *p++ = '-';
  // The whole degrees of an angle without to_chars's general machinery.
  if (integer < 10) {
    *p++ = static_cast<char>('0' + integer);
  } else if (integer < 100) {
    std::memcpy(p, kDigitPairs + 2 * integer, 2);
    p += 2;
  } else if (integer < 1000) {
    *p++ = static_cast<char>('0' + integer / 100);
    std::memcpy(p, kDigitPairs + 2 * (integer % 100), 2);
    p += 2;
  } else {
    p = std::to_chars(p, p + 24, integer).ptr;
  }
  if (decimals == 0)
    return p;
  *p++ = '.';
  // Two digits a step, from the last.
  int i = decimals;
  for (; i >= 2; i -= 2) {
    const char* pair = kDigitPairs + 2 * (decimal % 100);
    p[i - 2] = pair[0];
    p[i - 1] = pair[1];
    decimal /= 100;
  }
  if (i == 1)
    p[0] = static_cast<char>('0' + decimal);
  return p + decimals;
}

} // namespace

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

std::optional<std::int32_t> ParseWhole(std::string_view text, std::int32_t least,
                                       std::int32_t most) noexcept {
  text = WithoutPlus(text);
  std::int32_t number = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size())
    return std::nullopt;
  if (number < least || number > most)
    return std::nullopt;
  return number;
}

std::optional<std::int32_t> ParseZone(std::string_view text) noexcept {
  // "1" to "9" and "10" to "19", as nearly every line writes its zone, without from_chars.
  const auto digit = [&](std::size_t i) { return static_cast<unsigned>(text[i] - '0'); };
  if (text.size() == 1 && digit(0) - 1 < 9)
    return static_cast<std::int32_t>(digit(0));
  if (text.size() == 2 && text[0] == '1' && digit(1) < 10)
    return static_cast<std::int32_t>(10 + digit(1));
  return ParseWhole(text, 1, 19);
}

char* WriteFixed(char* first, char* last, double value, int decimals) noexcept {
  // The quick way writes at most a sign, 16 integer digits, a point and 15 decimals.
  if (last - first >= 40) {
    if (char* end = WriteFixedQuickly(first, value, decimals))
      return end;
  }
  const auto result = std::to_chars(first, last, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc{})
    return first;
  if (*first == '-') {
    const bool allZero =
        std::all_of(first + 1, result.ptr, [](char c) { return c == '0' || c == '.'; });
    if (allZero) {
      std::copy(first + 1, result.ptr, first);
      return result.ptr - 1;
    }
  }
  return result.ptr;
}

void AppendFixed(std::string& out, double value, int decimals) {
  // Fixed notation of a finite double: at most 309 integer digits, a sign, a point and the
  // decimals (at most 21 here).
  char text[400];
  out.append(text, WriteFixed(text, text + sizeof text, value, decimals));
}

void AppendFixedLine(std::string& out, const double* values, const int* decimals, std::size_t count,
                     char separator) {
  // Made in one buffer and appended at once: a line's appends cost as much as its digits.
  constexpr std::size_t kMost = 4;
  constexpr std::size_t kRoom = 400; // as AppendFixed's
  char text[kMost * (kRoom + 1)];
  char* p = text;
  for (std::size_t i = 0; i < count && i < kMost; ++i) {
    if (i > 0)
      *p++ = separator;
    p = WriteFixed(p, p + kRoom, values[i], decimals[i]);
  }
  *p++ = '\n';
  out.append(text, p);
}

std::optional<double> ParseBookNumber(std::string_view field, std::string_view quantity,
                                      texts::Language language, std::string& reason) {
  if (const auto plain = ParseNumber(field))
    return plain;
  std::string decoded;
  const std::string_view text =
      platform::IsValidUtf8(field) ? field : (decoded = platform::Cp932ToUtf8(field));
  std::string number;
  const auto problem = textinput::PlainNumberText(text, number);
  if (problem == textinput::NumberProblem::None) {
    if (const auto value = ParseNumber(number))
      return value;
  }
  reason =
      problem == textinput::NumberProblem::CommaDecimal
          ? texts::Format(texts::Key::ColumnCommaDecimal, language, {quantity, texts::Quote(text)})
          : texts::Format(texts::Key::NotANumber, language, {quantity, texts::Quote(text)});
  return std::nullopt;
}

} // namespace batch
