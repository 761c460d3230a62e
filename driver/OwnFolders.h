#pragma once
// The folders a registration makes and empties itself (the user's folder, its Temp/ and the two
// folders of a layer change): made when missing and their creation made durable, held open
// while the run works in them, emptied without following a link put in their place. Each works
// through the file system `fs` it is given.

#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace registration {

/// Why the folder `folder` (as the message should show it) cannot be used, when what is there
/// is `kind` and a folder was expected: it is missing, a link, cannot be looked at, or is
/// something else. Empty when `kind` is a folder.
std::string WhyNotAFolder(platform::EntryKind kind, const std::string& folder);

/// Makes `folder` (ending with "/") when it is missing and, unless `flushParent` is false,
/// flushes its parent, so that the new folder and what is later put in it cannot vanish with a
/// power cut (false only where a later flush of the same parent comes before anything relies
/// on it). Refuses a link or anything but a folder: false with `why` set.
bool EnsureFolder(platform::FileSystem& fs, const std::string& folder, std::string& why,
                  bool flushParent = true);

/// Holds `folder` (ending with "/") open for the run (platform::FileSystem::HoldFolder):
/// from then on what the run does in it happens in that very folder, whatever another process
/// puts at its path. nullptr, with `why` set, when it is not a folder (a link put in its place
/// included) or cannot be opened.
std::unique_ptr<platform::HeldFolder> HoldOwnFolder(platform::FileSystem& fs,
                                                    const std::string& folder, std::string& why,
                                                    bool wholeTree = false);

/// Empties `folder` (ending with "/"); a link or file in its place is removed, not followed.
/// True when it is empty or absent afterwards. With `held` (the run holds it open), the held
/// folder is emptied, whatever its path names now.
bool ClearFolder(platform::FileSystem& fs, const std::string& folder, bool held = false);

/// Deletes the file at `path`; true also when it is gone by the time it is deleted (on Windows
/// a file deleted while another program holds it keeps its name until the last handle closes).
bool RemoveName(platform::FileSystem& fs, const std::string& path);

} // namespace registration
