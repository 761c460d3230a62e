#pragma once
// Waiting out another program's passing hold on a name. Antivirus scanners, the search indexer
// and backup or sync agents open each new or changed file for a moment, often sharing neither
// delete nor write: an operation that meets such a hold fails with one of the errors below,
// and the run with it, for a hold that ends a few milliseconds later. (SQLite's Windows layer
// tries these errors again for the same reason.) Windows only.

#include <algorithm>
#include <string>

#include "platform/WindowsApi.h"

namespace platform {

/// Whether `error` (GetLastError) is what an operation meets on another program's hold.
inline bool Transient(DWORD error) noexcept {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_LOCK_VIOLATION;
}

/// Access denied that no passing hold explains: `path` (a wide path) is a folder or a
/// read-only file where a file that may change was meant.
inline bool LastingDenial(const std::wstring& path) noexcept {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES &&
         (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
}

/// About how long an operation waits a passing hold out, in milliseconds.
constexpr DWORD kRetryMilliseconds = 2000;

/// Runs `attempt` (true when it succeeded, else GetLastError says why) until it succeeds, fails
/// in a way `passing` (given the error) takes for no passing hold, or about two seconds have
/// gone by, with pauses that grow from 10 ms to a quarter of a second. On failure GetLastError
/// is the last attempt's.
template <typename Attempt, typename Passing>
bool RetryingWhile(Attempt&& attempt, Passing&& passing) {
  DWORD waited = 0;
  for (DWORD pause = 10;; pause = std::min<DWORD>(2 * pause, 250)) {
    if (attempt())
      return true;
    const DWORD error = ::GetLastError();
    if (!passing(error) || waited >= kRetryMilliseconds) {
      ::SetLastError(error);
      return false;
    }
    ::Sleep(pause);
    waited += pause;
  }
}

/// RetryingWhile on the errors of a hold (Transient), but for a denial that `lasting` explains.
template <typename Attempt, typename Lasting> bool Retrying(Attempt&& attempt, Lasting&& lasting) {
  return RetryingWhile(std::forward<Attempt>(attempt), [&](DWORD error) {
    return Transient(error) && !(error == ERROR_ACCESS_DENIED && lasting());
  });
}

/// Retrying an operation on the file at `path` (a wide path).
template <typename Attempt> bool RetryingOnFile(const std::wstring& path, Attempt&& attempt) {
  return Retrying(std::forward<Attempt>(attempt), [&] { return LastingDenial(path); });
}

} // namespace platform
