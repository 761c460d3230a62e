#pragma once
// The Win32 API for the Windows side of the seams, and the conversions between the UTF-8 text
// of the program and the UTF-16 text of the wide-character calls. Windows only.

#if !defined(WIN32_LEAN_AND_MEAN)
#define WIN32_LEAN_AND_MEAN
#endif
#if !defined(NOMINMAX)
#define NOMINMAX
#endif
#include <windows.h>

// windows.h names DeleteFile and CopyFile as macros for its own functions, which would rename
// the FileSystem members of the same names in the files that include both.
#undef DeleteFile
#undef CopyFile

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// UTF-8 to UTF-16; std::nullopt when `utf8` is not valid UTF-8.
std::optional<std::wstring> Widen(std::string_view utf8);

/// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view wide);

/// A UTF-8 path as the wide-character calls take it, with "/" turned into "\"; from MAX_PATH
/// less 12 characters on, the full path in the "\\?\" form (a share's as "\\?\UNC\"), which
/// they take up to 32,767 characters long. std::nullopt when the path is empty or not valid
/// UTF-8.
std::optional<std::wstring> NativePath(const std::string& path);

/// The system's text for the error `code` (GetLastError), in UTF-8, without a line end.
std::string ErrorText(unsigned long code);

/// The names of the programs that have the file at `path` (a wide path) open, as the Restart
/// Manager tells them; empty where it cannot tell.
std::vector<std::string> ProgramsUsingFile(const std::wstring& path);

} // namespace platform
