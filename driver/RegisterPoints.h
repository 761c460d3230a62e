#pragma once
// register-points: a field book of surveyed points registered in the user's layer in one run,
// all or nothing.

#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace registration {

/// Runs register-points with `args` (the words after the program's name) against the workspace
/// found from `programFolder`, every file reached through `fs`. Returns the exit status: 0
/// registered, 1 not registered (the workspace, the template or the disk), 2 the command line or
/// the input is wrong.
int RegisterPointsMain(platform::FileSystem& fs, const std::string& programFolder,
                       const std::vector<std::string>& args) noexcept;

} // namespace registration
