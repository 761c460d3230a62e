#include "platform/FolderLock.h"
#include "platform/ProgramInfo.h"
#include "platform/WindowsApi.h"
#include "platform/WindowsRetry.h"

#include <algorithm>
#include <thread>

namespace platform {
namespace {

// "register-point.exe, process 1234 on PC-7": who holds the lock, for a run that waits in vain.
std::string Myself() {
  wchar_t host[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  std::string me = ProgramName();
  me += ", process " + std::to_string(::GetCurrentProcessId());
  if (::GetComputerNameW(host, &size) && size > 0)
    me += " on " + Narrow({host, size});
  return me + "\r\n";
}

std::string ReadHolder(HANDLE h) {
  char text[256];
  DWORD n = 0;
  OVERLAPPED start{};
  return ::ReadFile(h, text, sizeof text, &n, &start) && n > 0 ? HolderText({text, n})
                                                               : std::string();
}

OVERLAPPED LockedByte() {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(FolderLock::kLockedByte & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(FolderLock::kLockedByte >> 32);
  return at;
}

} // namespace

FolderLock::FolderLock(const std::string& folder, std::chrono::milliseconds wait) noexcept {
  try {
    const auto path = NativePath(folder + "/" + kLockFileName);
    if (!path)
      return;
    // Hidden, so that it does not count as a file of the folder's content. A scanner or a
    // backup agent may be looking at the file just then: that is waited out, not the lock.
    HANDLE h = INVALID_HANDLE_VALUE;
    if (!RetryingOnFile(*path, [&] {
          h = ::CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr);
          return h != INVALID_HANDLE_VALUE;
        }))
      return;
    handle_ = h;
    Take(wait);
  } catch (...) {
  }
}

// Tries again and again until the deadline, a little longer between tries each time: a lock
// that a Linux program holds on a share (or under Wine) is refused at once rather than waited
// for, and a wait must be bounded anyway.
void FolderLock::Take(std::chrono::milliseconds wait) noexcept {
  HANDLE h = static_cast<HANDLE>(handle_);
  BY_HANDLE_FILE_INFORMATION info{};
  // A link put in the lock file's place is not followed: its target is no lock of ours.
  if (!::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    result_.outcome = LockOutcome::Failed;
  } else {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      OVERLAPPED at = LockedByte();
      if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        result_.outcome = LockOutcome::Locked;
        break;
      }
      const DWORD error = ::GetLastError();
      if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING &&
          error != ERROR_SHARING_VIOLATION) {
        result_.outcome = error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION
                              ? LockOutcome::Unsupported
                              : LockOutcome::Failed;
        break;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) {
        result_.outcome = LockOutcome::Busy;
        try {
          result_.holder = ReadHolder(h);
        } catch (...) {
        }
        break;
      }
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
  }
  if (result_.outcome != LockOutcome::Locked) {
    ::CloseHandle(h);
    handle_ = nullptr;
    return;
  }
  // Who holds it now, for a run that waits in vain; only words for a person.
  try {
    const std::string me = Myself();
    DWORD written = 0;
    OVERLAPPED start{};
    if (::WriteFile(h, me.data(), static_cast<DWORD>(me.size()), &written, &start)) {
      LARGE_INTEGER end{};
      end.QuadPart = static_cast<LONGLONG>(written);
      if (::SetFilePointerEx(h, end, nullptr, FILE_BEGIN))
        ::SetEndOfFile(h);
    }
  } catch (...) {
  }
}

FolderLock::~FolderLock() {
  if (handle_ != nullptr)
    ::CloseHandle(static_cast<HANDLE>(handle_)); // closing lets go
}

} // namespace platform
