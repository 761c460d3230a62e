/*
 * Gives the local date from the system clock unless an override is set, which Today checks first
 * on every call.
 */
#include "platform/Today.h"

#if defined(_WIN32)
#include "platform/WindowsApi.h"
#else
#include <ctime>
#endif

namespace platform {
namespace {
std::optional<CivilDate>& Override() {
  // Starts empty and lasts for the whole run, shared by Today and SetTodayOverride.
  static std::optional<CivilDate> date;
  return date;
}
} // namespace

CivilDate Today() noexcept {
  if (Override())
    return *Override();
#if defined(_WIN32)
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  return CivilDate{local.wYear, local.wMonth, local.wDay};
#else
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr)
    return CivilDate{1970, 1, 1};
  // tm counts years from 1900 and months from 0: 105 and 0 become January 2005.
  return CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
#endif
}

void SetTodayOverride(std::optional<CivilDate> date) noexcept {
  Override() = date;
}

} // namespace platform
