#pragma once
// How long a path the system takes, so that a run can refuse one that is too long before it
// makes anything rather than fail halfway.

#include <string>

namespace platform {

/// Whether the system can make and open the UTF-8 path `path`: POSIX, shorter than PATH_MAX
/// bytes with no name of more than NAME_MAX bytes; Windows, within the 32,767 UTF-16 units of
/// a "\\?\" path (NativePath) with no name of more than 255 units.
bool PathFits(const std::string& path);

} // namespace platform
