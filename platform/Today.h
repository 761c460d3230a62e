#pragma once
// The local current date, with an override so that tests can fix it.

#include <optional>

namespace platform {

struct CivilDate {
  int year = 0;  ///< four digits, e.g. 2005
  int month = 0; ///< 1-12
  int day = 0;   ///< 1-31
};

/// Today's date in the local time zone, or the override when one is set.
CivilDate Today() noexcept;

/// Sets (or with std::nullopt clears) a fixed date returned by Today().
void SetTodayOverride(std::optional<CivilDate> date) noexcept;

} // namespace platform
