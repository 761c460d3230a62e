#include "platform/PathLimit.h"
#include "platform/WindowsApi.h"

namespace platform {

// The longest path of the wide-character calls, and the longest name NTFS, exFAT and FAT
// keep, both in UTF-16 units.
constexpr std::size_t kLongestPath = 32767;
constexpr std::size_t kLongestName = 255;

bool PathFits(const std::string& path) {
  const auto wide = NativePath(path);
  if (!wide || wide->size() >= kLongestPath)
    return false;
  std::size_t name = 0;
  for (const wchar_t c : *wide) {
    name = c == L'\\' ? 0 : name + 1;
    if (name > kLongestName)
      return false;
  }
  return true;
}

} // namespace platform
