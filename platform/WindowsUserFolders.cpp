#include "platform/ProgramInfo.h"
#include "platform/UserFolders.h"
#include "platform/WindowsApi.h"

#include <cstdint>
#include <random>
#include <vector>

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

// The token of this user's ordinary runs when this one was elevated through User Account Control
// (run as administrator): the linked token, which AccessCheck takes. nullptr otherwise.
HANDLE OrdinaryToken() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    return nullptr;
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  TOKEN_LINKED_TOKEN linked{};
  const bool elevated =
      ::GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size) &&
      type == TokenElevationTypeFull &&
      ::GetTokenInformation(token, TokenLinkedToken, &linked, sizeof linked, &size);
  ::CloseHandle(token);
  return elevated ? linked.LinkedToken : nullptr;
}

// Whether `token` may make and remove entries in the folder `path`, by the folder's access list.
bool TokenMayWrite(HANDLE token, const std::wstring& path) {
  constexpr SECURITY_INFORMATION kWhat =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  ::GetFileSecurityW(path.c_str(), kWhat, nullptr, 0, &size);
  if (size == 0)
    return false;
  std::vector<std::uint8_t> descriptor(size);
  if (!::GetFileSecurityW(path.c_str(), kWhat, descriptor.data(), size, &size))
    return false;
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                          FILE_ALL_ACCESS};
  DWORD wanted = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | FILE_TRAVERSE;
  ::MapGenericMask(&wanted, &mapping);
  PRIVILEGE_SET privileges{};
  DWORD privilegesSize = sizeof privileges;
  DWORD granted = 0;
  BOOL allowed = FALSE;
  // FILE_DELETE_CHILD is granted only to some; adding and traversing is what a run needs most.
  if (!::AccessCheck(descriptor.data(), token, wanted, &mapping, &privileges, &privilegesSize,
                     &granted, &allowed) ||
      !allowed) {
    wanted = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE;
    privilegesSize = sizeof privileges;
    return ::AccessCheck(descriptor.data(), token, wanted, &mapping, &privileges, &privilegesSize,
                         &granted, &allowed) &&
           allowed;
  }
  return true;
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
  // An elevated run may write where the same user's ordinary runs may not (the program folder
  // under Program Files): it would use another workspace than theirs. It goes by what they may.
  if (const HANDLE ordinary = OrdinaryToken()) {
    const auto wide = NativePath(path);
    const bool mayWrite = wide && TokenMayWrite(ordinary, *wide);
    ::CloseHandle(ordinary);
    if (!mayWrite)
      return false;
  }
  std::string base = path;
  if (!base.empty() && !IsPathSeparator(base.back()))
    base += '\\';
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
