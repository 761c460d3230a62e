#include <climits>

#include "platform/SystemReason.h"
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

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers do not name.
constexpr unsigned long kDiskQuotaExceeded = 1295;

// The common causes of a failed file operation; Reason::Count for the others.
Reason ReasonOfError(unsigned long code) noexcept {
  switch (code) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
    return Reason::NotFound;
  case ERROR_ACCESS_DENIED:
    return Reason::NoPermission;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return Reason::DiskFull;
  case kDiskQuotaExceeded:
    return Reason::QuotaExceeded;
  case ERROR_WRITE_PROTECT:
    return Reason::ReadOnlyDisk;
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    return Reason::AlreadyExists;
  case ERROR_DIRECTORY:
    return Reason::NotAFolder;
  case ERROR_CANT_RESOLVE_FILENAME:
    return Reason::TooManyLinks;
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    return Reason::InUse;
  case ERROR_CRC:
  case ERROR_IO_DEVICE:
  case ERROR_NOT_READY:
    return Reason::InputOutput;
  case ERROR_FILENAME_EXCED_RANGE:
    return Reason::NameTooLong;
  case ERROR_TOO_MANY_OPEN_FILES:
    return Reason::TooManyOpen;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY:
    return Reason::OutOfMemory;
  case ERROR_FILE_TOO_LARGE:
    return Reason::FileTooLarge;
  case ERROR_INVALID_NAME:
    return Reason::InvalidName;
  case ERROR_DIR_NOT_EMPTY:
    return Reason::FolderNotEmpty;
  case ERROR_NOT_SAME_DEVICE:
    return Reason::OtherDevice;
  default:
    return Reason::Count;
  }
}

} // namespace

std::string ErrorText(unsigned long code) {
  // The common causes in the words of the messages around them, in the user's language
  // whatever languages this Windows has installed.
  const bool japanese = UserReadsJapanese();
  if (const Reason reason = ReasonOfError(code); reason != Reason::Count)
    return std::string(ReasonText(reason, japanese));
  // Others in the user's language where Windows has it, else in Windows' own.
  const DWORD language = japanese ? MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN)
                                  : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  wchar_t* buffer = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD n = ::FormatMessageW(flags, nullptr, code, language, reinterpret_cast<wchar_t*>(&buffer), 0,
                             nullptr);
  if (n == 0)
    n = ::FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
  if (buffer != nullptr)
    ::LocalFree(buffer);
  // The end of the system's sentence goes: the message it is put in goes on after it.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.' || text.back() == L'\u3002'))
    text.pop_back();
  if (text.empty())
    return "error " + std::to_string(code);
  return Narrow(text);
}

} // namespace platform
