#include "tools/batch/Options.h"

#include <string_view>

#include "tools/batch/Numbers.h"

namespace batch {

Command ParseOptions(int argc, const char* const* argv, Options& options, std::string& error,
                     texts::Language language) {
  using texts::Key;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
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
    } else if (arg == "--zone" || arg.starts_with("--zone=") || arg == "--decimals" ||
               arg.starts_with("--decimals=")) {
      // An option with a value, given as "--name VALUE" or "--name=VALUE".
      const std::size_t equals = arg.find('=');
      const std::string_view name = arg.substr(0, equals);
      std::string_view value;
      if (equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        error = texts::Format(Key::OptionNeedsValue, language, {name});
        return Command::Error;
      }
      if (name == "--zone") {
        options.zone = ParseZone(value);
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
