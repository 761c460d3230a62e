/*
 * Answers what the running process can learn about itself from Windows: where its executable lies,
 * how it was started, its environment and its interface language. The wide calls are used and the
 * results leave as UTF-8 through Narrow, so the parameters for argc and argv stay unused. Folder
 * and name both start from ExecutablePath, and when that yields nothing they are empty too.
 */
#include "platform/ProgramInfo.h"
#include "platform/WindowsApi.h"

#include <shellapi.h> // after windows.h, which it needs

namespace platform {
namespace {

std::wstring ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0)
      return {};
    // A path that fits gives its length without the terminator, a path cut short gives the buffer
    // size. With 260 characters, 259 is therefore whole, while 260 means another turn with 520.
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    if (buffer.size() >= 32768)
      return {}; // longer than any path Windows can hold
    buffer.resize(buffer.size() * 2);
  }
}

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

} // namespace

std::string ProgramFolder() {
  const std::wstring path = ExecutablePath();
  const auto separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos)
    return {};
  return Narrow(path.substr(0, separator));
}

std::string ProgramName() {
  const std::wstring path = ExecutablePath();
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1); // npos + 1 == 0
  // Only the last extension goes: tool.v2.exe gives tool.v2. A name whose only dot comes first is
  // kept, as it would otherwise end up empty.
  if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos && dot > 0)
    name.resize(dot);
  return Narrow(name);
}

// The program's name ends at the closing quote when it starts with one, else at the first blank;
// the blanks after it belong to neither (the C runtime's rule for argv[0]).
std::string ArgumentText(int, const char* const*) {
  const wchar_t* p = ::GetCommandLineW();
  if (p == nullptr)
    return {};
  if (*p == L'"') {
    ++p;
    while (*p != L'\0' && *p != L'"')
      ++p;
    if (*p == L'"')
      ++p;
  } else {
    while (*p != L'\0' && !IsBlank(*p))
      ++p;
  }
  // What follows is left as typed, quotes and inner blanks included: "C:\My Tools\a.exe"  -x "b
  // c" gives -x "b  c".
  while (IsBlank(*p))
    ++p;
  return Narrow(p);
}

std::vector<std::string> Arguments(int, const char* const*) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (words == nullptr)
    return arguments;
  // Word 0 is the program itself. Narrow makes a copy of each word, so the one block that holds
  // them all can be freed after the loop.
  for (int i = 1; i < count; ++i)
    arguments.push_back(Narrow(words[i]));
  ::LocalFree(words);
  return arguments;
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  const auto wideName = Widen(name);
  if (!wideName)
    return std::nullopt;
  const DWORD size = ::GetEnvironmentVariableW(wideName->c_str(), nullptr, 0);
  if (size == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
      return std::nullopt;
    return std::string();
  }
  // The first call counts the terminator and the second does not: for abc, size is 4 and n is 3.
  // If the value grew in between, n is no longer below size and the variable is reported as not
  // set.
  std::wstring value(size, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(wideName->c_str(), value.data(), size);
  if (n == 0 || n >= size)
    return std::nullopt;
  value.resize(n);
  return Narrow(value);
}

bool UserInterfaceIsJapanese() noexcept {
  return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

// True for \\server\share, C:\x and C:/x. C:x and \x are false, since they still depend on a
// current folder or drive.
bool IsAbsolutePath(const std::string& path) noexcept {
  if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]))
    return true;
  const bool letter = path.size() >= 3 &&
                      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return letter && path[1] == ':' && IsPathSeparator(path[2]);
}

bool IsPathSeparator(char c) noexcept {
  return c == '/' || c == '\\';
}

} // namespace platform
