/*
 * Answers questions about the running process from /proc/self/exe, argv and the environment. The
 * folder and the name are both cut from the same link target, which is read afresh on each call,
 * so an unreadable link leaves both empty.
 */
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/ProgramInfo.h"

namespace platform {
namespace {

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink adds no terminator and cuts a long target silently, so a result that fills the buffer
  // counts as a failure.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer)
    return {};
  return std::string(buffer, static_cast<size_t>(n));
}

} // namespace

std::string ProgramFolder() {
  const std::string path = ExecutablePath();
  const auto slash = path.rfind('/');
  if (slash == std::string::npos)
    return {};
  return path.substr(0, slash);
}

std::string ProgramName() {
  const std::string path = ExecutablePath();
  std::string name = path.substr(path.rfind('/') + 1); // npos + 1 == 0
  // Only the last extension goes: "tool.v2.bin" gives "tool.v2". A dot at position 0, as in
  // ".tool", stays, so the name does not become empty.
  if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
    name.resize(dot);
  return name;
}

std::string ArgumentText(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1)
      text += ' ';
    text += argv[i];
  }
  return text;
}

std::vector<std::string> Arguments(int argc, const char* const* argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

bool UserInterfaceIsJapanese() noexcept {
  return false;
}

bool IsAbsolutePath(const std::string& path) noexcept {
  return !path.empty() && path[0] == '/';
}

bool IsPathSeparator(char c) noexcept {
  return c == '/';
}

} // namespace platform
