/*
 * Gives a run a temporary file that is written, rewound and read back through one Win32 handle.
 * The constructor makes the file and opens it for this object alone; a failure there or later
 * leaves its words in error_. Write and Read share a single file position, so Rewind belongs
 * between filling the file and reading it.
 */
#include "platform/ScratchFile.h"
#include "platform/WindowsApi.h"
#include "platform/WindowsRetry.h"

#include <algorithm>

namespace platform {
namespace {

HANDLE Handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

} // namespace

ScratchFile::ScratchFile() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, folder);
  // A result above MAX_PATH is the size needed, with no path stored in the buffer. The 0 makes
  // GetTempFileNameW pick an unused name and create the file.
  if (n == 0 || n > MAX_PATH || ::GetTempFileNameW(folder, L"rpt", 0, name) == 0) {
    error_ = ErrorText(::GetLastError());
    return;
  }
  // Deleted when closed, by Windows, whatever becomes of the program; no one else may open it.
  // A scanner may be looking at the empty file GetTempFileNameW has just made.
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!RetryingOnFile(name, [&] {
        file = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        return file != INVALID_HANDLE_VALUE;
      })) {
    // The words are fetched before DeleteFileW, which may change the last error.
    error_ = ErrorText(::GetLastError());
    ::DeleteFileW(name);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  open_ = true;
}

ScratchFile::~ScratchFile() {
  if (open_)
    ::CloseHandle(Handle(handle_));
}

bool ScratchFile::Write(const char* data, std::size_t size) noexcept {
  while (size > 0) {
    // WriteFile counts in a DWORD, so 2.5 GiB goes as 1, 1 and 0.5 GiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(Handle(handle_), data, chunk, &written, nullptr) || written == 0) {
      error_ = ErrorText(::GetLastError());
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool ScratchFile::Rewind() noexcept {
  LARGE_INTEGER zero{};
  if (::SetFilePointerEx(Handle(handle_), zero, nullptr, FILE_BEGIN))
    return true;
  error_ = ErrorText(::GetLastError());
  return false;
}

// May return fewer bytes than asked, at most 1 GiB a call; 0 is the end of the file and -1 a
// failure.
std::ptrdiff_t ScratchFile::Read(char* data, std::size_t size) noexcept {
  DWORD read = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(Handle(handle_), data, chunk, &read, nullptr)) {
    error_ = ErrorText(::GetLastError());
    return -1;
  }
  return static_cast<std::ptrdiff_t>(read);
}

} // namespace platform
