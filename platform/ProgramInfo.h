#pragma once
// Facts about the running program that the system needs: its folder and its name.

#include <string>

namespace platform {

/// The folder that holds the running executable (from /proc/self/exe), without a trailing "/".
/// Empty when it cannot be found.
std::string ProgramFolder();

/// The executable's file name without its extension, used as the title of its messages.
std::string ProgramName();

}  // namespace platform
