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

}  // namespace shapefile
