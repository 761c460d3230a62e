/*
 * Turns the command line into Options in one pass from left to right, stopping at the first error
 * or at a request for help or the version. Values of --zone go through ZoneOption, which accepts a
 * zone number or an EPSG code; a repeated option keeps its last value.
 */
#include "tools/batch/Options.h"

#include <string_view>

#include "tools/batch/Numbers.h"

namespace batch {

std::optional<std::int32_t> ZoneOption(std::string_view text) noexcept {
  if (const auto zone = ParseZone(text))
    return zone;
  // "EPSG:" alone keeps its prefix and so fails as a number below.
  if (text.size() > 5 && (text[0] == 'E' || text[0] == 'e') && (text[1] == 'P' || text[1] == 'p') &&
      (text[2] == 'S' || text[2] == 's') && (text[3] == 'G' || text[3] == 'g') && text[4] == ':')
    text.remove_prefix(5);
  const auto code = ParseWhole(text, 0, 9999);
  // ParseWhole takes a leading "+", so "+6675" and "EPSG:+6675" are refused here; "+7" has already
  // returned as a zone.
  if (!code || text.starts_with('+'))
    return std::nullopt;
  // The zones 1 to 19 in order in both: JGD2011 / Japan Plane Rectangular CS I is EPSG:6669,
  // JGD2000 / Japan Plane Rectangular CS I is EPSG:2443.
  for (const std::int32_t first : {6669, 2443}) {
    // 6675 gives 6675 - 6669 + 1 = 7, and 2461 gives 19.
    if (*code >= first && *code < first + 19)
      return *code - first + 1;
  }
  return std::nullopt;
}

Command ParseOptions(int argc, const char* const* argv, Options& options, std::string& error,
                     texts::Language language) {
  using texts::Key;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" and an empty argument count as files, so arg[0] is read only when there is one.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      options.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      return Command::Help;
    } else if (arg == "--version") {
      return Command::Version;
    } else if (arg == "--csv") {
      options.csv = true;
    } else if (arg == "--dms") {
      options.dms = true;
    } else if (arg == "--id") {
      options.id = true;
    } else if (arg == "--lonlat") {
      options.lonlat = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--zone" || arg == "-z" || arg.starts_with("--zone=") ||
               arg == "--decimals" || arg.starts_with("--decimals=")) {
      // An option with a value, given as "--name VALUE" or "--name=VALUE".
      const std::size_t equals = arg.find('=');
      // Without "=", find gives npos and substr keeps the whole argument.
      const std::string_view name =
          arg == "-z" ? std::string_view("--zone") : arg.substr(0, equals);
      std::string_view value;
      if (equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like: "--zone --csv" reports "--csv" as a
        // bad zone.
        value = argv[++i];
      } else {
        error = texts::Format(Key::OptionNeedsValue, language, {name});
        return Command::Error;
      }
      if (name == "--zone") {
        options.zone = ZoneOption(value);
        if (!options.zone) {
          error = texts::Format(Key::BadZoneOption, language, {value});
          return Command::Error;
        }
      } else {
        const auto decimals = ParseWhole(value, 0, 15);
        if (!decimals) {
          error = texts::Format(Key::BadDecimalsOption, language, {value});
          return Command::Error;
        }
        options.decimals = *decimals;
      }
    } else {
      error = texts::Format(Key::UnknownOption, language, {arg});
      return Command::Error;
    }
  }
  return Command::Run;
}

} // namespace batch
