#pragma once
// The check every file class makes before it takes or reads a path.

#include <string>

#include "platform/FileSystem.h"

namespace shapefile {

/// True when `path` is not empty and names a plain file (a folder or a symbolic link does not
/// count).
inline bool NamesPlainFile(platform::FileSystem& files, const std::string& path) {
  return !path.empty() && files.PlainFileExists(path);
}

} // namespace shapefile
