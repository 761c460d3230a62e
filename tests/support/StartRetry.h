#pragma once
// Starting a child again when the start failed for a passing reason.
//
// Wine's CreateProcessW now and then fails with ERROR_INTERNAL_ERROR while it starts a program
// that is there and runs a moment later; a test that met it would fail for Wine's sake, not the
// program's. Any other error (a missing file, a bad argument) is final at the first try.

#include <chrono>
#include <thread>

namespace testsupport {

/// ERROR_INTERNAL_ERROR, the passing failure of a start under Wine.
inline constexpr unsigned long kPassingStartError = 1359;
/// How many times a start is tried in all.
inline constexpr int kStartTries = 5;

/// Calls `attempt` (returns 0 when it started the child, otherwise the error it failed with)
/// until it starts the child, fails with an error other than kPassingStartError, or has been
/// tried kStartTries times, waiting a little longer before each new try. Returns the last
/// attempt's result.
template <class Attempt>
unsigned long
StartRetryingPassingFailure(Attempt attempt,
                            std::chrono::milliseconds pause = std::chrono::milliseconds(50)) {
  unsigned long error = attempt();
  for (int tried = 1; error == kPassingStartError && tried < kStartTries; ++tried) {
    std::this_thread::sleep_for(pause * tried);
    error = attempt();
  }
  return error;
}

} // namespace testsupport
