#pragma once
// Angles as degrees, minutes and seconds in the text of the batch converters: three fields
// "D M S", the sign written on the degrees ("-0 11 53.79475") and standing for the whole angle.

#include <string>
#include <string_view>

namespace batch {

/// Appends `degrees` as "[-]D M S" with whole degrees, whole minutes and seconds with
/// `secondsDecimals` decimals, separated by one blank. The parts are taken as the conversion
/// module's Deg2Dms takes them (after a nudge of 1e-11 degree), and seconds that would show as
/// 60 carry into the minutes, 60 minutes into the degrees; with 5 decimals the text is that
/// of Deg2Dms's parts, with 3 that of DegToDms3's. Nothing but zeros shown: no sign. Returns
/// false, appending nothing, when `degrees` is not finite or not below 32767 in size (the
/// module's helpers hold whole degrees in 16 bits).
bool AppendDms(std::string& out, double degrees, int secondsDecimals);

/// What ReadDms found wrong.
enum class DmsError { None, Degrees, Minutes, Seconds };

/// Reads an angle from its degree field `d` (a whole number with an optional sign, "-0"
/// included), minute field `m` (a whole number 0-59) and second field `s` (a decimal number
/// from 0 to below 60) into decimal `degrees`. Leaves `degrees` as it was on an error.
DmsError ReadDms(std::string_view d, std::string_view m, std::string_view s,
                 double& degrees) noexcept;

} // namespace batch
