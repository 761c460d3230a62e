/*
 * Tells whether a path and each name between its slashes keep within PATH_MAX and NAME_MAX.
 */
#include "platform/PathLimit.h"

#include <climits>

namespace platform {

bool PathFits(const std::string& path) {
  // PATH_MAX counts the closing null character, so a path of exactly that size is too long.
  if (path.size() >= PATH_MAX)
    return false;
  std::size_t name = 0;
  for (const char c : path) {
    name = c == '/' ? 0 : name + 1;
    if (name > NAME_MAX)
      return false;
  }
  return true;
}

} // namespace platform
