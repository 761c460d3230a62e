/*
 * Picks the user's data folder from the environment alone, without looking whether it exists, and
 * tests or makes folders through system calls. Failures show only as false or an empty path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/ProgramInfo.h"
#include "platform/UserFolders.h"

namespace platform {

std::string UserDataFolder() {
  if (const auto xdg = EnvironmentVariable("XDG_DATA_HOME"); xdg && xdg->starts_with('/'))
    return *xdg;
  const auto home = EnvironmentVariable("HOME");
  if (!home || !home->starts_with('/'))
    return {};
  std::string folder = *home;
  // "/home/u//" becomes "/home/u". A lone "/" survives the loop and is dropped below, giving
  // "/.local/share" rather than "//.local/share".
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return (folder == "/" ? "" : folder) + "/.local/share";
}

bool FolderWritable(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool FolderIsPrivate(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  // Mode 0755 passes; 0775 fails on the group's write bit.
  return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool MakePrivateFolder(const std::string& path) {
  return !path.empty() && ::mkdir(path.c_str(), 0700) == 0;
}

std::string MakeUniqueFolder(const std::string& prefix) {
  // mkdtemp writes the chosen name into its argument, so it works on a copy ending in the six X's
  // it requires.
  std::vector<char> name(prefix.begin(), prefix.end());
  for (int i = 0; i < 6; ++i)
    name.push_back('X');
  name.push_back('\0');
  // mkdtemp makes the folder with mode 0700.
  if (::mkdtemp(name.data()) == nullptr)
    return {};
  return std::string(name.data());
}

} // namespace platform
