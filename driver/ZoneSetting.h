#pragma once
// Which zone of the plane rectangular coordinate system the registration programs take typed
// coordinates in: an office sets it once for its workspace, in the settings file beside
// NewData/, or for one session in an environment variable that overrides the file.

#include <optional>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace registration {

/// The settings file in the workspace folder: lines "zone = N", blank lines and comments
/// starting with "#" or ";".
inline constexpr std::string_view kSettingsFileName = "settings.ini";
/// The environment variable that, set and not empty, gives the zone whatever the file says.
inline constexpr const char* kZoneVariable = "REGISTER_POINT_ZONE";
/// The zone when neither gives one.
inline constexpr int kDefaultZone = 7;
/// A settings file is a few lines; anything larger is not one.
inline constexpr std::size_t kSettingsFileLimit = 4096;

/// The zone number (1 to 19) that `text` gives: the number itself, or the EPSG code of the
/// zone's JGD2011 plane rectangular system (6669 for zone 1 to 6687 for zone 19), bare or as
/// "EPSG:6677". Blanks around it are ignored; anything else is std::nullopt.
std::optional<int> ParseZone(std::string_view text);

/// The zone a run uses and where it comes from.
struct ZoneInForce {
  enum class Source { Default, File, Variable };
  int zone = kDefaultZone;
  Source source = Source::Default;
  /// The variable's name when it decides, else the settings file's path (there or not).
  std::string where;
};

/// The zone in force for the workspace at `root` (no trailing "/"): `variable` (the value of
/// kZoneVariable, std::nullopt or empty when not set) when given, else the settings file when
/// there, else kDefaultZone. False, with `why` naming the file or the variable, when the one
/// that decides is no good: a value that is no zone, a file that is not a plain file (a link is
/// never followed), larger than kSettingsFileLimit, not ASCII text (UTF-16, say), with a line
/// that is no setting, or that someone other than the workspace's owners may change.
bool FindZone(platform::FileSystem& fs, const std::string& root,
              const std::optional<std::string>& variable, ZoneInForce& found, std::string& why);

/// FindZone with the variable of this process's environment.
bool FindZone(platform::FileSystem& fs, const std::string& root, ZoneInForce& found,
              std::string& why);

/// For a person: the zone and where it is set ("9 (set in /w/settings.ini)").
std::string DescribeZone(const ZoneInForce& zone);

/// For a help: the zone a run of a program in `programFolder` would use now, as DescribeZone
/// says it, or why that cannot be told. Nothing is made, not even a workspace that a first run
/// would make.
std::string DescribeZoneInForce(platform::FileSystem& fs, const std::string& programFolder);

} // namespace registration
