#pragma once
// The folders an installed program may keep a user's data in, and the questions about a folder
// that deciding on one needs: may this user write there, is it theirs alone.

#include <string>

namespace platform {

/// The folder where programs keep the running user's own data: on POSIX $XDG_DATA_HOME when it
/// is an absolute path, else $HOME/.local/share (HOME must be absolute); on Windows
/// %LOCALAPPDATA%. Without a trailing separator; empty when none can be found.
std::string UserDataFolder();

/// True when the running user may make and remove entries in the folder at `path`: on POSIX
/// the effective user's write and search permission; on Windows a probe folder made and removed
/// there, since the read-only attribute of a folder says nothing about its access list; for a
/// run elevated through User Account Control, also what the folder's access list grants the
/// same user's ordinary runs, so that both use one workspace.
bool FolderWritable(const std::string& path);

/// True when `path` itself (a symbolic link is not followed) is a folder owned by the running
/// user that no one else may write to: no write bit for group or others. On Windows a folder
/// that is no reparse point (the user's profile folders are theirs by their access lists).
bool FolderIsPrivate(const std::string& path);

/// Makes the folder at `path` (its parent must exist) so that only the running user may read,
/// write or enter it. True when it was made.
bool MakePrivateFolder(const std::string& path);

/// Makes a new folder `prefix` followed by six characters that no other entry has, that only
/// the running user may read, write or enter; returns its path, or empty when it cannot.
std::string MakeUniqueFolder(const std::string& prefix);

} // namespace platform
