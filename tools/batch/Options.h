#pragma once
// The command line shared by the batch converters xy2bl and bl2xy.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/Texts.h"

namespace batch {

/// The options; the program fills in its defaults before parsing.
struct Options {
  std::optional<std::int32_t> zone; ///< -z, --zone N: the zone of every line, which then has none
  bool csv = false;                 ///< --csv: output fields separated by "," instead of " "
  bool dms = false;                 ///< --dms: angles as degrees, minutes and seconds
  bool id = false;                  ///< --id: each line starts with an identifier to copy
  bool lonlat = false;              ///< --lonlat: longitude before latitude
  int decimals = 0;                 ///< --decimals N, 0-15
  bool quiet = false;               ///< -q, --quiet: bad lines not reported one by one
  std::vector<std::string> files;   ///< "-" is standard input
};

enum class Command { Run, Help, Version, Error };

/// The zone `text` names as the value of --zone: its number 1-19, or the EPSG code of the
/// zone's plane rectangular system, JGD2011 (6669-6687) or JGD2000 (2443-2461), also written
/// "EPSG:6675" (letter case ignored).
std::optional<std::int32_t> ZoneOption(std::string_view text) noexcept;

/// Reads argv[1..argc-1] into `options`. On Error, `error` holds the message (without the
/// program's name) in `language`.
Command ParseOptions(int argc, const char* const* argv, Options& options, std::string& error,
                     texts::Language language);

} // namespace batch
