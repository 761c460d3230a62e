#pragma once
// Numbers as the batch converters read and write them: exactly what std::from_chars and
// std::to_chars give, but without their general machinery wherever the result is certain.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "messages/Texts.h"

namespace batch {

/// A finite decimal number filling the whole of `text` (an optional "+" or "-" sign, digits
/// with an optional "." and exponent); std::nullopt for anything else, "nan" and "inf" included.
std::optional<double> ParseNumber(std::string_view text) noexcept;

/// A number as a field book shows it: ParseNumber's, or one as a spreadsheet shows it
/// (textinput::PlainNumberText: full-width digits, thousands separators), the field read as
/// UTF-8 or, when it is not, as code page 932. std::nullopt when it is none, with `reason`
/// naming `quantity` and quoting the field as text.
std::optional<double> ParseBookNumber(std::string_view field, std::string_view quantity,
                                      texts::Language language, std::string& reason);

/// A whole number from `least` to `most` filling the whole of `text`, with an optional "+"
/// sign (and "-" where `least` allows it).
std::optional<std::int32_t> ParseWhole(std::string_view text, std::int32_t least,
                                       std::int32_t most) noexcept;

/// A zone number 1-19 filling the whole of `text`.
std::optional<std::int32_t> ParseZone(std::string_view text) noexcept;

/// Writes `value` in fixed notation with `decimals` decimals into [first, last) as
/// std::to_chars would, except that a result showing nothing but zeros has no minus sign (so
/// -1e-12 and -0.0 do not print as "-0.0000"). Returns the end of the text, or `first` when it
/// does not fit.
char* WriteFixed(char* first, char* last, double value, int decimals) noexcept;

/// Appends WriteFixed's text to `out`.
void AppendFixed(std::string& out, double value, int decimals);

/// Appends a line of `count` (at most 4) numbers: each as AppendFixed appends `values[i]` with
/// `decimals[i]` decimals, `separator` between them and a newline after the last.
void AppendFixedLine(std::string& out, const double* values, const int* decimals, std::size_t count,
                     char separator);

} // namespace batch
