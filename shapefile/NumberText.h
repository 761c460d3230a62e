#pragma once
// Numbers in attribute values: reading a number from the start of a text, and writing numbers
// the way numeric fields and record IDs hold them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shapefile {

/// Reads a number from the start of `text`. Spaces, tabs and line feeds are skipped wherever
/// they stand (" 1 2.5" reads as 12.5); then come an optional sign, digits with at most one
/// ".", and an optional exponent ("e" or "E", optional sign, digits). Reading stops at the
/// first character that does not fit. Text that does not begin with a number, and the empty
/// text, read as 0; a number too small for a double reads as 0. std::nullopt only when the
/// number is too large for a double.
std::optional<double> ReadLeadingNumber(std::string_view text) noexcept;

/// `value` with exactly `decimals` digits after the point (no point when 0), at least one digit
/// before it, "-" when the result is below zero, no grouping. Rounds a half away from zero,
/// judged on the exact value of the double (so 0.125 gives 0.13 but 1.005, which is stored as
/// 1.00499999999999989..., gives 1.00). `value` must be finite.
std::string FormatFixed(double value, int decimals);

/// `value` in its shortest decimal form with at most 15 significant digits: no grouping, no
/// blanks, a point only when there is a fraction; very large or very small magnitudes take an
/// exponent ("1e+20"). `value` must be finite.
std::string FormatId(double value);

/// `text` right-aligned in `width` characters (code points): spaces in front when it is
/// shorter, only its leftmost `width` characters when it is longer.
std::string RightAlign(std::string_view text, std::size_t width);

/// The value a numeric field receives for the text `value`: the number read from it, with
/// `decimals` decimals, right-aligned in `width` characters. A plain decimal ("-54395.672": sign,
/// digits, point, no exponent) is written from its own digits, rounded half away from zero on
/// them; any other text as FormatFixed writes the number read from it. std::nullopt when the number
/// is too large for a double, or when it takes more than `width` characters: a number cut to the
/// field would be another number.
std::optional<std::string> FormatNumericField(std::string_view value, int decimals,
                                              std::size_t width);

} // namespace shapefile
