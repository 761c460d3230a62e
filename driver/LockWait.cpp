/*
 * Turns an environment variable into the wait for a folder lock, and the result of a lock into
 * text for the user. Nothing here takes a lock or prints. LockWait gives its message through `why`
 * and returns no value, while the other two return the text itself.
 */
#include "driver/LockWait.h"

#include <charconv>

#include "messages/Texts.h"
#include "platform/FolderLock.h"
#include "platform/ProgramInfo.h"

namespace registration {

std::optional<std::chrono::milliseconds> LockWait(std::string& why) {
  const auto set = platform::EnvironmentVariable(kLockWaitVariable);
  if (!set || set->empty())
    return platform::kDefaultLockWait;
  long seconds = -1;
  const char* end = set->data() + set->size();
  const auto [at, error] = std::from_chars(set->data(), end, seconds);
  // The whole text must be the number: "5s" stops before `end`, "+5" and " 5" do not parse, and a
  // number too large for long sets `error`.
  if (error != std::errc() || at != end || seconds < 0 || seconds > kLongestLockWaitSeconds) {
    why = texts::Say(texts::Key::BadLockWait, {kLockWaitVariable, texts::Quote(*set),
                                               std::to_string(kLongestLockWaitSeconds)});
    return std::nullopt;
  }
  // Widens to milliseconds without loss: "90" gives 90000 ms.
  return std::chrono::seconds(seconds);
}

std::string LockRefusal(const platform::LockResult& result, const std::string& folder,
                        std::chrono::milliseconds wait) {
  switch (result.outcome) {
  case platform::LockOutcome::Busy: {
    // The cast drops any fraction, so a wait of 1500 ms would be told as 1.
    const std::string seconds =
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count());
    return result.holder.empty()
               ? texts::Say(texts::Key::LayerBusy, {folder, seconds, kLockWaitVariable})
               : texts::Say(texts::Key::LayerBusyWith,
                            {folder, seconds, kLockWaitVariable, result.holder});
  }
  case platform::LockOutcome::Unsupported:
    return texts::Say(texts::Key::LocksUnsupported, {folder});
  default:
    return texts::Say(texts::Key::LockFileUnusable, {folder + platform::FolderLock::kLockFileName});
  }
}

std::string LockLocalOnlyWarning(const platform::LockResult& result, const std::string& folder) {
  if (result.localOnly.empty())
    return {};
  return texts::Say(texts::Key::LocksStayHere, {folder, result.localOnly});
}

} // namespace registration
