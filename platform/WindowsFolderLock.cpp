#include "platform/FolderLock.h"
#include "platform/WindowsApi.h"

namespace platform {

FolderLock::FolderLock(const std::string& folder) noexcept {
  try {
    const auto path = NativePath(folder + "/" + kLockFileName);
    if (!path)
      return;
    // The lock file stays once made (removing it would race with a run about to lock it). It is
    // hidden, so that it does not count as a file of the folder's content.
    HANDLE h =
        ::CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      return;
    BY_HANDLE_FILE_INFORMATION info{};
    OVERLAPPED whole{};
    // A link put in the lock file's place is not followed: its target is no lock of ours.
    if (!::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        !::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
      ::CloseHandle(h);
      return;
    }
    handle_ = h;
  } catch (...) {
  }
}

FolderLock::~FolderLock() {
  if (handle_ != nullptr)
    ::CloseHandle(static_cast<HANDLE>(handle_)); // closing lets go
}

} // namespace platform
