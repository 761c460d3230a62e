#pragma once
// Numbers as a spreadsheet shows them, read into the plain decimal text they stand for.

#include <string>
#include <string_view>

namespace textinput {

/// Why a field is not read as a number.
enum class NumberProblem {
  None,
  NotNumber,    ///< no number as a spreadsheet shows one
  CommaDecimal, ///< a comma where a decimal point belongs ("-54395,672", "1,5")
};

/// The plain decimal text (ASCII: sign, digits, point, exponent) that `field` (UTF-8) shows:
/// full-width digits, signs ("－", "＋", and the minus sign "−") and point ("．") read as
/// their ASCII forms, and commas (full-width too) taken out where they group the digits before
/// the point by three ("-54,395.672"). A comma anywhere else is refused, as a decimal comma
/// when the text would otherwise be a number. Whether the result is a number at all is the
/// caller's to check; NumberProblem::NotNumber is only given for a comma that groups nothing.
NumberProblem PlainNumberText(std::string_view field, std::string& out);

} // namespace textinput
