/*
 * Gives callers the version text that the build defines.
 */
#include "driver/Version.h"

namespace registration {

std::string_view Version() noexcept {
  return REGISTER_POINT_VERSION;
}

} // namespace registration
