#pragma once
// The folders a registration makes and empties itself (the user's folder, its Temp/ and the two
// folders of a layer change): made when missing and their creation made durable, emptied
// without following a link put in their place.

#include <string>

namespace registration {

/// Makes `folder` (ending with "/") when it is missing and flushes its parent, so that the new
/// folder and what is later put in it cannot vanish with a power cut. Refuses a link or anything
/// but a folder: false with `why` set.
bool EnsureFolder(const std::string& folder, std::string& why);

/// Empties `folder` (ending with "/"); a link or file in its place is removed, not followed.
/// True when it is empty or absent afterwards.
bool ClearFolder(const std::string& folder);

/// Deletes the file at `path`; true also when it is gone by the time it is deleted (on Windows
/// a file deleted while another program holds it keeps its name until the last handle closes).
bool RemoveName(const std::string& path);

} // namespace registration
