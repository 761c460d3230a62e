#pragma once
// One user, one spelling: Windows folders, exFAT and most SMB shares ignore letter case, and
// Windows also answers to a folder's short 8.3 alias, so two spellings of a user's name can
// reach one folder there. A name that reaches another entry of the workspace than its own is
// refused on every platform, so that a workspace moved between systems keeps one folder per
// user.

#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace registration {

/// Whether the UTF-8 names `a` and `b` are one name when letter case is ignored, for the
/// letters whose case the file systems above fold: ASCII, Latin-1, Latin Extended-A, Greek,
/// Cyrillic and the fullwidth Latin letters. Bytes that are not UTF-8 compare as they are.
bool SameIgnoringCase(std::string_view a, std::string_view b);

/// The name of the entry of the folder `root` (without "/" at the end) that `user` would reach
/// although it is spelled otherwise: one equal to it but for letter case, or, where no entry
/// is spelled `user` yet the name reaches a folder (a short alias), that folder. Empty when
/// `user` is an entry's own spelling, reaches nothing, or the folder cannot be listed.
std::string OtherSpelling(platform::FileSystem& fs, const std::string& root,
                          const std::string& user);

} // namespace registration
