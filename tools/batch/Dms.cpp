/*
 * Converts between decimal degrees and text in degrees, minutes and seconds. Writing rounds the
 * seconds to text first, then carries a full 60 upward. Reading checks the three parts in order,
 * reports the first bad one and sets the result only when all pass.
 */
#include "tools/batch/Dms.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "tools/batch/Numbers.h"

namespace batch {
namespace {

void AppendWhole(std::string& out, std::int32_t value) {
  char text[16];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

} // namespace

bool AppendDms(std::string& out, double degrees, int secondsDecimals) {
  // Negated so that NaN, which fails every comparison, is refused too, before the casts to integer
  // below.
  if (!(std::fabs(degrees) < 32767))
    return false;
  // The parts as Deg2Dms takes them: the nudge keeps 10.9999999999999 (meant as 11) from
  // reading as 10 degrees 59 minutes 59.99999... seconds.
  const double w = std::fabs(degrees) + 1e-11;
  auto whole = static_cast<std::int32_t>(std::floor(w));
  const double w2 = (w - whole) * 60;
  auto minutes = static_cast<std::int32_t>(std::floor(w2));
  double seconds = (w2 - minutes) * 60;

  char text[48];
  const char* end = WriteFixed(text, text + sizeof text, seconds, secondsDecimals);
  // Seconds lie in [0, 60]: a text starting "60" is 60 at the chosen decimals.
  if (end - text >= 2 && text[0] == '6' && text[1] == '0') {
    seconds = 0;
    end = WriteFixed(text, text + sizeof text, seconds, secondsDecimals);
    // At two decimals 10.99999999 splits into 10, 59 and about 59.99996, which rounds to 60.00;
    // the carry makes it 11 0 0.00.
    if (++minutes == 60) {
      minutes = 0;
      ++whole;
    }
  }
  bool zeroSeconds = true;
  for (const char* p = text; p != end; ++p)
    zeroSeconds = zeroSeconds && (*p == '0' || *p == '.');
  // The sign follows the rounded parts: -0.000000001 at two decimals is all zeros and gets no
  // minus.
  if (degrees < 0 && !(whole == 0 && minutes == 0 && zeroSeconds))
    out += '-';
  AppendWhole(out, whole);
  out += ' ';
  AppendWhole(out, minutes);
  out += ' ';
  out.append(text, static_cast<std::size_t>(end - text));
  return true;
}

DmsError ReadDms(std::string_view d, std::string_view m, std::string_view s,
                 double& degrees) noexcept {
  // Kept apart from the number, since "-0" would lose its sign as an integer: "-0", "30", "0"
  // gives -0.5.
  const bool negative = !d.empty() && d.front() == '-';
  if (negative)
    d.remove_prefix(1);
  // The sign belongs to the degrees alone: "--1", "-+1" and signed minutes or seconds are
  // refused.
  const auto whole = d.empty() || d.front() == '-' || (negative && d.front() == '+')
                         ? std::nullopt
                         : ParseWhole(d, 0, 2147483647);
  if (!whole)
    return DmsError::Degrees;
  const auto minutes = !m.empty() && m.front() == '-' ? std::nullopt : ParseWhole(m, 0, 59);
  if (!minutes)
    return DmsError::Minutes;
  const auto seconds = !s.empty() && s.front() == '-' ? std::nullopt : ParseNumber(s);
  if (!seconds || !(*seconds >= 0 && *seconds < 60))
    return DmsError::Seconds;
  const double magnitude = (*seconds / 60 + *minutes) / 60 + *whole;
  degrees = negative ? -magnitude : magnitude;
  return DmsError::None;
}

} // namespace batch
