#pragma once
// Plain decimal numbers as typed by a person: "-54395.672", "30965", "1.5e3".

#include <optional>
#include <string_view>

namespace shapefile {

/// Parses the whole of `text` as an optional sign, digits with at most one "." (at least one
/// digit in all) and an optional exponent ("e" or "E", optional sign, digits). No blanks,
/// "nan", "inf", hexadecimal, grouping commas or trailing text. std::nullopt when `text` is not
/// such a number or its value does not fit a finite double.
std::optional<double> ParsePlainDecimal(std::string_view text) noexcept;

/// Reads `digits` (decimal digits with at most one ".", at least one digit, no sign) into
/// `value` exactly as std::from_chars would, where that is certain without it: up to 15
/// significant digits and 22 decimals. False for any other text, which from_chars must read.
bool ReadShortDecimal(std::string_view digits, double& value) noexcept;

} // namespace shapefile
