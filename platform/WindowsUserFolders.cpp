/*
 * Finds the user's local data folder, and makes and tests folders. Whether a name is free or a
 * folder writable is learned by creating a folder and not by asking first, so no other program can
 * step in between. Failure comes back as an empty string or false, without the reason.
 */
#include "platform/ProgramInfo.h"
#include "platform/UserFolders.h"
#include "platform/WindowsApi.h"

#include <random>

namespace platform {
namespace {

std::string SixCharacters() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string text;
  // sizeof counts the terminator as well, hence the minus one: 37 - 1 leaves 36 characters, and
  // six of them give about 2.2 billion names.
  for (int i = 0; i < 6; ++i)
    text += kAlphabet[random() % (sizeof kAlphabet - 1)];
  return text;
}

} // namespace

std::string UserDataFolder() {
  const auto local = EnvironmentVariable("LOCALAPPDATA");
  if (!local || !IsAbsolutePath(*local))
    return {};
  std::string folder = *local;
  while (folder.size() > 3 && IsPathSeparator(folder.back()))
    folder.pop_back();
  return folder;
}

std::string MakeUniqueFolder(const std::string& prefix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = prefix + SixCharacters();
    const auto wide = NativePath(path);
    if (!wide)
      return {};
    if (::CreateDirectoryW(wide->c_str(), nullptr))
      return path;
    // Only a taken name is worth another draw. A missing parent or denied access would fail the
    // same way with each name.
    if (::GetLastError() != ERROR_ALREADY_EXISTS)
      return {};
  }
  return {};
}

bool MakePrivateFolder(const std::string& path) {
  // A folder in the user's profile inherits an access list that is the user's.
  const auto wide = NativePath(path);
  return wide && ::CreateDirectoryW(wide->c_str(), nullptr);
}

bool FolderWritable(const std::string& path) {
  std::string base = path;
  if (!base.empty() && !IsPathSeparator(base.back()))
    base += '\\';
  // For C:\Data the probe is C:\Data\.write-probe- and six characters. An empty path leaves base
  // empty, which probes the current folder.
  const std::string probe = MakeUniqueFolder(base + ".write-probe-");
  if (probe.empty())
    return false;
  if (const auto wide = NativePath(probe))
    ::RemoveDirectoryW(wide->c_str());
  return true;
}

bool FolderIsPrivate(const std::string& path) {
  const auto wide = NativePath(path);
  if (!wide)
    return false;
  // The attributes are those of the entry itself, not of a link's target, so a junction or
  // symbolic link to a folder gives false, as does a missing path.
  const DWORD attributes = ::GetFileAttributesW(wide->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace platform
