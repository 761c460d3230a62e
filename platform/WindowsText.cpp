#include <climits>

#include "platform/WindowsApi.h"

namespace platform {

std::optional<std::wstring> Widen(std::string_view utf8) {
  if (utf8.empty())
    return std::wstring();
  if (utf8.size() > INT_MAX)
    return std::nullopt;
  const int size = static_cast<int>(utf8.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (n <= 0)
    return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), n) != n)
    return std::nullopt;
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX)
    return {};
  const int size = static_cast<int>(wide.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0)
    return {};
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

namespace {

// The longest path every wide-character call takes in its plain form: CreateDirectoryW leaves
// room for an 8.3 name below MAX_PATH.
constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;

// `path` (absolute, "\\" between folders) in the "\\?\" form, which the wide-character calls
// take up to 32,767 characters long. That form is used as it is, with no "." or ".." resolved
// and no doubled separator dropped, so it is made from the full path.
std::optional<std::wstring> LongForm(const std::wstring& path) {
  const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0)
    return std::nullopt;
  std::wstring full(n, L'\0');
  const DWORD m = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (m == 0 || m >= n)
    return std::nullopt;
  full.resize(m);
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\"))
    return full;
  if (full.starts_with(L"\\\\"))
    return L"\\\\?\\UNC\\" + full.substr(2); // a share: \\server\share\...
  return L"\\\\?\\" + full;
}

} // namespace

std::optional<std::wstring> NativePath(const std::string& path) {
  if (path.empty())
    return std::nullopt;
  auto wide = Widen(path);
  if (!wide)
    return std::nullopt;
  for (wchar_t& c : *wide) {
    if (c == L'/')
      c = L'\\';
  }
  // A long path is given the long form: the manifest's longPathAware lifts the limit only on
  // Windows 10 1607 and later, and there only where the machine has long paths enabled.
  if (wide->size() >= kPlainPathLimit && !wide->starts_with(L"\\\\?\\")) {
    if (auto longForm = LongForm(*wide))
      return longForm;
  }
  return wide;
}

std::string ErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
  if (buffer != nullptr)
    ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.'))
    text.pop_back();
  if (text.empty())
    return "error " + std::to_string(code);
  return Narrow(text);
}

} // namespace platform
