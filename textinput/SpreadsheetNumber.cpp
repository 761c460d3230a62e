#include "textinput/SpreadsheetNumber.h"

namespace textinput {
namespace {

bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// Whether the digits and commas of `whole` (no sign) group by three: 1 to 3 digits, then
// ",ddd" at least once.
bool GroupsByThree(std::string_view whole) noexcept {
  const std::size_t first = whole.find(',');
  if (first == 0 || first > 3)
    return false;
  for (std::size_t i = 0; i < first; ++i) {
    if (!IsDigit(whole[i]))
      return false;
  }
  std::string_view rest = whole.substr(first);
  if (rest.size() % 4 != 0)
    return false;
  for (; !rest.empty(); rest.remove_prefix(4)) {
    if (rest[0] != ',' || !IsDigit(rest[1]) || !IsDigit(rest[2]) || !IsDigit(rest[3]))
      return false;
  }
  return true;
}

} // namespace

NumberProblem PlainNumberText(std::string_view field, std::string& out) {
  out.clear();
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(field[i]);
    if (b0 == 0xEF && i + 2 < field.size() && static_cast<unsigned char>(field[i + 1]) == 0xBC) {
      // U+FF0B..U+FF19: "＋", "，", "－", "．", "／", "０".."９" are EF BC 8B..99.
      const auto b2 = static_cast<unsigned char>(field[i + 2]);
      if (b2 >= 0x8B && b2 <= 0x99 && b2 != 0x8F) {
        out += static_cast<char>(b2 - 0x8B + '+');
        i += 2;
        continue;
      }
    }
    if (b0 == 0xE2 && field.substr(i, 3) == "\xE2\x88\x92") { // U+2212 MINUS SIGN
      out += '-';
      i += 2;
      continue;
    }
    out += field[i];
  }
  const std::size_t comma = out.find(',');
  if (comma == std::string::npos)
    return NumberProblem::None;
  const std::size_t signs = !out.empty() && (out[0] == '+' || out[0] == '-') ? 1 : 0;
  const std::size_t point = out.find_first_of(".eE");
  const std::string_view whole = std::string_view(out).substr(
      signs, point == std::string::npos ? std::string::npos : point - signs);
  if (comma < point && GroupsByThree(whole)) {
    std::erase(out, ',');
    return NumberProblem::None;
  }
  // Digits, a comma and perhaps points: a number written with a decimal comma.
  for (std::size_t i = signs; i < out.size(); ++i) {
    if (!IsDigit(out[i]) && out[i] != ',' && out[i] != '.')
      return NumberProblem::NotNumber;
  }
  return NumberProblem::CommaDecimal;
}

} // namespace textinput
