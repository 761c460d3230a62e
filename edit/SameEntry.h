#pragma once
// Whether two paths name the same entry of the same folder, as the file system sees it.

#include <string>

/// True when `a` and `b` end in the same name and lead to the same folder: the same text, or
/// two spellings (relative or absolute, through a symbolic link, "." and "..") of one folder.
/// A path without a folder part lies in the current folder. Nothing is created or changed.
/// Also true when the comparison itself fails (out of memory), so that a caller guarding
/// against overwriting one entry with the other errs on the safe side.
bool NamesSameEntry(const std::string& a, const std::string& b) noexcept;
