#pragma once
// Whether two paths name the same entry of the same folder, as the file system sees it.

#include <string>

namespace platform {
class FileSystem;
}

/// True when `a` and `b` end in the same name and lead to the same folder: the same text, or
/// two spellings (relative or absolute, through a symbolic link, "." and "..") of one folder.
/// A path without a folder part lies in the current folder. `files` compares the folders.
/// Nothing is created or changed.
/// Also true when the comparison itself fails (out of memory), so that a caller guarding
/// against overwriting one entry with the other errs on the safe side.
bool NamesSameEntry(platform::FileSystem& files, const std::string& a,
                    const std::string& b) noexcept;
