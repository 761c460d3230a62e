/*
 * Converts between UTF-8 and the UTF-16 of the Windows calls, and turns error codes into text.
 * Both conversions measure first and then fill a string of that size. They differ on bad input:
 * Widen refuses it with nullopt, while Narrow puts a replacement character in its place.
 */
#include <climits>

#include "platform/WindowsApi.h"

namespace platform {

std::optional<std::wstring> Widen(std::string_view utf8) {
  // The API treats a length of zero as an error, so empty text is answered here and stays distinct
  // from invalid text.
  if (utf8.empty())
    return std::wstring();
  if (utf8.size() > INT_MAX)
    return std::nullopt;
  const int size = static_cast<int>(utf8.size());
  // With the length given, no terminator is needed or counted: the two bytes of é give an n of 1.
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
  // An unpaired surrogate becomes U+FFFD, so a file name that holds one cannot be turned back into
  // the same name.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0)
    return {};
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::optional<std::wstring> NativePath(const std::string& path) {
  if (path.empty())
    return std::nullopt;
  auto wide = Widen(path);
  if (!wide)
    return std::nullopt;
  // Windows does not translate forward slashes in paths that start with \\?\, so they are replaced
  // here.
  for (wchar_t& c : *wide) {
    if (c == L'/')
      c = L'\\';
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
  // System messages end with a full stop and a line break: "Access is denied.\r\n" becomes "Access
  // is denied", which fits inside a longer message. A code without a message gives its number, as
  // in "error 12345".
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.'))
    text.pop_back();
  if (text.empty())
    return "error " + std::to_string(code);
  return Narrow(text);
}

} // namespace platform
