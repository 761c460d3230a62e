#pragma once
// The registration command: one surveyed point (plane rectangular coordinates in the zone the
// workspace sets, zone 7 unless it sets another) becomes a feature of the user's point layer,
// started afresh from the template layer.

#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace basMain {

/// The user name of the run (word 1).
extern std::string gstrUserName;

/// Exit statuses of a run.
inline constexpr int kRegistered = 0;
inline constexpr int kNotRegistered = 1;
inline constexpr int kBadCommandLine = 2;

/// Splits the argument text at every blank; a doubled blank yields an empty word.
std::vector<std::string> SplitWords(std::string_view argumentText);

/// Runs one registration: `programFolder` (no trailing "/") holds NewData/ and the users'
/// folders; `words` are user, point name, X (metres north), Y (metres east). Every file is
/// reached through `fs`. Returns an exit status.
int Main(platform::FileSystem& fs, const std::string& programFolder,
         const std::vector<std::string>& words) noexcept;

} // namespace basMain
