#include "shapefile/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace shapefile {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Walks a text with its blanks left out.
class BlankSkippingReader {
public:
  explicit BlankSkippingReader(std::string_view text) : text_(text) { SkipBlanks(); }
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void Next() {
    ++pos_;
    SkipBlanks();
  }

private:
  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_]))
      ++pos_;
  }
  std::string_view text_;
  size_t pos_ = 0;
};

// Length of a UTF-8 sequence from its first byte (1 for anything that is no valid first byte,
// so that malformed text is still walked byte by byte).
size_t Utf8Length(unsigned char b) {
  if ((b & 0xE0) == 0xC0)
    return 2;
  if ((b & 0xF0) == 0xE0)
    return 3;
  if ((b & 0xF8) == 0xF0)
    return 4;
  return 1;
}

} // namespace

std::optional<double> ReadLeadingNumber(std::string_view text) noexcept {
  BlankSkippingReader in(text);
  bool negative = false;
  if (in.Peek() == '+' || in.Peek() == '-') {
    negative = in.Peek() == '-';
    in.Next();
  }
  // The significant digits go into a clean buffer; the position of the point becomes part of
  // the exponent, so the buffer never holds more than it needs.
  std::string digits;
  long long pointShift = 0; // decimal exponent contributed by the point
  bool anyDigit = false;
  bool seenPoint = false;
  while (true) {
    const char c = in.Peek();
    if (IsDigit(c)) {
      anyDigit = true;
      if (digits.empty() && c == '0') {
        if (seenPoint)
          --pointShift; // leading zero of a fraction
      } else if (digits.size() < 800) {
        digits.push_back(c);
        if (seenPoint)
          --pointShift;
      } else if (!seenPoint) {
        ++pointShift; // beyond any precision a double has: only the magnitude counts
      }
      in.Next();
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
      in.Next();
    } else {
      break;
    }
  }
  if (!anyDigit)
    return 0.0;
  long long exponent = 0;
  if (in.Peek() == 'e' || in.Peek() == 'E') {
    BlankSkippingReader probe = in;
    probe.Next();
    bool negativeExponent = false;
    if (probe.Peek() == '+' || probe.Peek() == '-') {
      negativeExponent = probe.Peek() == '-';
      probe.Next();
    }
    if (IsDigit(probe.Peek())) {
      while (IsDigit(probe.Peek())) {
        exponent = std::min<long long>(exponent * 10 + (probe.Peek() - '0'), 1'000'000'000);
        probe.Next();
      }
      if (negativeExponent)
        exponent = -exponent;
    }
  }
  if (digits.empty())
    return negative ? -0.0 : 0.0;
  const long long scale = exponent + pointShift;
  // The value is 0.d1d2d3... x 10^(scale + digit count); decide the extremes without parsing.
  const long long magnitude = scale + static_cast<long long>(digits.size());
  if (magnitude > 310)
    return std::nullopt;
  if (magnitude < -330)
    return negative ? -0.0 : 0.0;
  std::array<char, 24> exponentText{};
  const auto tail =
      std::to_chars(exponentText.data(), exponentText.data() + exponentText.size(), scale);
  digits.push_back('e');
  digits.append(exponentText.data(), tail.ptr);
  double value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (magnitude > 0)
      return std::nullopt;
    value = 0;
  } else if (ec != std::errc{}) {
    return 0.0;
  }
  if (!std::isfinite(value))
    return std::nullopt;
  return negative ? -value : value;
}

std::string FormatFixed(double value, int decimals) {
  decimals = std::max(decimals, 0);
  // Every double is a finite decimal fraction; print enough digits to have it exactly, so that
  // the digit after the last kept one tells a half (or more) from less than a half.
  int binaryExponent = 0;
  std::frexp(value, &binaryExponent);
  const int exactDigits = std::clamp(std::numeric_limits<double>::digits - binaryExponent, 0, 1074);
  const int precision = std::max(decimals + 1, exactDigits);
  std::string text(static_cast<size_t>(precision) + 320, '\0');
  const auto result = std::to_chars(text.data(), text.data() + text.size(), std::fabs(value),
                                    std::chars_format::fixed, precision);
  text.resize(static_cast<size_t>(result.ptr - text.data()));

  const size_t point = text.find('.');
  const bool roundUp = text[point + 1 + static_cast<size_t>(decimals)] >= '5';
  text.resize(decimals == 0 ? point : point + 1 + static_cast<size_t>(decimals));
  if (roundUp) {
    size_t i = text.size();
    while (i > 0) {
      --i;
      if (text[i] == '.')
        continue;
      if (text[i] != '9') {
        ++text[i];
        break;
      }
      text[i] = '0';
      if (i == 0)
        text.insert(text.begin(), '1');
    }
  }
  const bool isZero = text.find_first_not_of("0.") == std::string::npos;
  if (std::signbit(value) && !isZero)
    text.insert(text.begin(), '-');
  return text;
}

std::string FormatId(double value) {
  std::array<char, 40> buffer{};
  if (value == 0)
    value = 0; // no "-0"
  // Whole numbers of up to 15 digits, as IDs are, written as integers: the same text.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<long long>(value));
    return std::string(buffer.data(), result.ptr);
  }
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::general, 15);
  return std::string(buffer.data(), result.ptr);
}

std::string RightAlign(std::string_view text, std::size_t width) {
  // ASCII text, as every number is, has a character a byte.
  if (text.size() <= width &&
      std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
    std::string aligned(width - text.size(), ' ');
    aligned.append(text);
    return aligned;
  }
  size_t characters = 0;
  size_t cut = 0; // byte length of the first `width` characters
  while (cut < text.size() && characters < width) {
    cut += Utf8Length(static_cast<unsigned char>(text[cut]));
    ++characters;
  }
  if (cut < text.size())
    return std::string(text.substr(0, std::min(cut, text.size())));
  std::string aligned(width - characters, ' ');
  aligned.append(text);
  return aligned;
}

namespace {

// `value` written with `decimals` decimals straight from its digits when it is a plain decimal
// ("-54395.672", "12", "0.5"): the number as typed, rounded half away from zero on its own
// digits, never digits a double nearest to it would add ("30965.011" with 15 decimals is
// 30965.011000000000000). Written right-aligned in `width` into `out`, in one string: this
// runs for every number of every record a batch appends.
enum class Plain { Written, TooWide, NotPlain };
Plain FormatPlainDecimal(std::string_view value, int decimals, std::size_t width,
                         std::string& out) {
  std::string_view digits = value;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (negative)
    digits.remove_prefix(1);
  const std::size_t point = digits.find('.');
  std::string_view whole = digits.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
  const auto allDigits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() || !allDigits(whole) || !allDigits(fraction) ||
      (point != std::string_view::npos && fraction.empty()) || decimals < 0 || decimals > 15)
    return Plain::NotPlain;
  while (whole.size() > 1 && whole.front() == '0')
    whole.remove_prefix(1);
  const auto kept = static_cast<std::size_t>(decimals);
  const bool roundUp = fraction.size() > kept && fraction[kept] >= '5';
  if (fraction.size() > kept)
    fraction = fraction.substr(0, kept);
  const bool zero = !roundUp && whole == "0" &&
                    std::all_of(fraction.begin(), fraction.end(), [](char c) { return c == '0'; });
  const bool sign = negative && !zero;
  // A carry out of the whole part adds a digit.
  const bool carry = roundUp &&
                     std::all_of(whole.begin(), whole.end(), [](char c) { return c == '9'; }) &&
                     fraction.size() == kept &&
                     std::all_of(fraction.begin(), fraction.end(), [](char c) { return c == '9'; });
  const std::size_t size =
      (sign ? 1 : 0) + (carry ? 1 : 0) + whole.size() + (decimals > 0 ? 1 + kept : 0);
  if (size > width)
    return Plain::TooWide;
  out.reserve(width);
  out.assign(width - size, ' ');
  if (sign)
    out += '-';
  if (carry)
    out += '1';
  const std::size_t first = out.size();
  out.append(whole);
  if (decimals > 0) {
    out += '.';
    out.append(fraction);
    out.append(kept - fraction.size(), '0');
  }
  if (roundUp) {
    // Half away from zero on the digits as typed.
    for (std::size_t i = out.size(); i-- > first;) {
      if (out[i] == '.')
        continue;
      if (out[i] != '9') {
        ++out[i];
        break;
      }
      out[i] = '0';
    }
  }
  return Plain::Written;
}

} // namespace

std::optional<std::string> FormatNumericField(std::string_view value, int decimals,
                                              std::size_t width) {
  std::string quick;
  switch (FormatPlainDecimal(value, decimals, width, quick)) {
  case Plain::Written:
    return quick;
  case Plain::TooWide:
    return std::nullopt;
  case Plain::NotPlain:
    break;
  }
  const std::optional<double> number = ReadLeadingNumber(value);
  if (!number)
    return std::nullopt;
  const std::string formatted = FormatFixed(*number, decimals);
  if (formatted.size() > width)
    return std::nullopt;
  return RightAlign(formatted, width);
}

} // namespace shapefile
