#pragma once
// Facts about the running program that the system needs: its folder, its name, its command line
// and its environment, all as UTF-8 text.

#include <optional>
#include <string>
#include <vector>

namespace platform {

/// The folder that holds the running executable, without a trailing separator: from
/// /proc/self/exe on Linux, from GetModuleFileNameW on Windows (with its "\" separators).
/// Empty when it cannot be found.
std::string ProgramFolder();

/// The executable's file name without its extension, used as the title of its messages.
std::string ProgramName();

/// The argument text of the command line: everything after the program's own name. On POSIX
/// the arguments `argv[1..]` joined by single blanks; on Windows the text of GetCommandLineW
/// after the program's name and the blanks that follow it, exactly as the caller wrote it
/// (quotes included).
std::string ArgumentText(int argc, const char* const* argv);

/// The arguments after the program's name: `argv[1..]` on POSIX; on Windows the command line
/// split by the rules of CommandLineToArgvW, so that text outside the ANSI code page survives.
std::vector<std::string> Arguments(int argc, const char* const* argv);

/// The value of the environment variable `name`, or std::nullopt when it is not set.
std::optional<std::string> EnvironmentVariable(const char* name);

/// True when the system's own setting asks for Japanese messages: on Windows the user's interface
/// language; never on POSIX, where the locale variables say it.
bool UserInterfaceIsJapanese() noexcept;

/// True when `path` is absolute: it starts with "/" on POSIX; on Windows it starts with a drive
/// letter, a colon and a separator ("C:\", "C:/"), or with two separators (a network share).
bool IsAbsolutePath(const std::string& path) noexcept;

/// True when `c` separates the folders of a path: "/", and on Windows "\" too.
bool IsPathSeparator(char c) noexcept;

} // namespace platform
