/*
 * Derives the program's folder and name from one source, the target of /proc/self/exe, split at
 * its last slash.
 */
#include "platform/ProgramInfo.h"

#include <unistd.h>

#include <climits>

namespace platform {
namespace {

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // A full buffer may hold a truncated path, which readlink does not report, so it is refused like
  // an error.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

std::string ProgramFolder() {
  const std::string path = ExecutablePath();
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash);
}

std::string ProgramName() {
  const std::string path = ExecutablePath();
  std::string name = path.substr(path.rfind('/') + 1);  // npos + 1 == 0
  if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace platform
