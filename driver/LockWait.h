#pragma once
// How long a run waits for the lock of a folder another run is working in, and what it says
// when that wait, or the lock, fails.

#include <chrono>
#include <optional>
#include <string>

#include "platform/FileSystem.h"

namespace registration {

/// The environment variable that sets the wait, in whole seconds (0: do not wait).
inline constexpr const char* kLockWaitVariable = "REGISTER_POINT_LOCK_WAIT";
/// The longest wait the variable may ask for: a day.
inline constexpr long kLongestLockWaitSeconds = 86'400;

/// The wait the environment asks for, or platform's default (FolderLock.h) when the variable
/// is not set or empty; std::nullopt, with `why` set, when it is not a whole number of seconds
/// from 0 to kLongestLockWaitSeconds.
std::optional<std::chrono::milliseconds> LockWait(std::string& why);

/// The message for a lock of `folder` that was not taken after waiting `wait`: another run holds
/// it (named when it named itself), the file system takes no locks, or the lock file cannot be
/// made.
std::string LockRefusal(const platform::LockResult& result, const std::string& folder,
                        std::chrono::milliseconds wait);

/// The warning for a lock of `folder` taken on a file system whose locks other computers do
/// not see (LockResult::localOnly); empty when there is nothing to warn of.
std::string LockLocalOnlyWarning(const platform::LockResult& result, const std::string& folder);

} // namespace registration
