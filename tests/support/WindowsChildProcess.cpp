#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/WindowsApi.h"
#include "support/ChildProcess.h"
#include "support/StartRetry.h"

namespace testsupport {
namespace {

// `argument` as CommandLineToArgvW will read it back: quoted when it holds a blank, a tab or a
// quote or is empty, with the backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
    return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes act as escapes only before a quote: a\"b holds one, so three are written and
    // then the quote, while the one in a\b c stays single.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

std::wstring Wide(const std::string& text) {
  auto wide = platform::Widen(text);
  if (!wide)
    throw std::runtime_error("not UTF-8: " + text);
  return *wide;
}

HANDLE OpenInherited(const std::wstring& path, DWORD access, DWORD disposition) {
  // Only an inheritable handle reaches the child through CreateProcessW.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE h = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot open " + platform::Narrow(path));
  return h;
}

} // namespace

ChildId StartRedirected(const std::string& program, const std::vector<std::string>& args,
                        const Redirection& files) {
  std::string text;
  // An empty argument turns into two quotes, so the text is empty only before the first one.
  for (const auto& a : args)
    text += (text.empty() ? "" : " ") + platform::Narrow(Quoted(Wide(a)));
  return StartWithArgumentText(program, text, files);
}

ChildId StartWithArgumentText(const std::string& program, const std::string& argumentText,
                              const Redirection& files) {
  std::wstring commandLine = Quoted(Wide(program)) + L" " + Wide(argumentText);

  const auto open = [&](const std::string& path, bool write) {
    if (path.empty())
      return OpenInherited(L"NUL", write ? GENERIC_WRITE : GENERIC_READ, OPEN_EXISTING);
    if (!write)
      return OpenInherited(Wide(path), GENERIC_READ, OPEN_EXISTING);
    return files.append ? OpenInherited(Wide(path), FILE_APPEND_DATA, OPEN_ALWAYS)
                        : OpenInherited(Wide(path), GENERIC_WRITE, CREATE_ALWAYS);
  };
  const HANDLE input = open(files.input, false);
  const HANDLE output = open(files.output, true);
  const HANDLE error = files.error == files.output ? output : open(files.error, true);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION process{};
  const std::wstring folder = Wide(files.workingFolder);
  // The child shares this program's console. One of its own (CREATE_NO_WINDOW) is a console
  // host process that outlives a child ended by TerminateProcess and keeps the handles it was
  // given open, so that ctest would wait on this program's output until its timeout.
  const std::wstring programPath = Wide(program);
  const DWORD startError = static_cast<DWORD>(StartRetryingPassingFailure([&]() -> unsigned long {
    // CreateProcessW may write into the command line: each try gets it afresh.
    std::wstring line = commandLine;
    return ::CreateProcessW(programPath.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &startup, &process)
               ? 0
               : std::max<DWORD>(::GetLastError(), 1); // never read a failure as a start
  }));
  const bool started = startError == 0;
  ::CloseHandle(input);
  ::CloseHandle(output);
  if (error != output)
    ::CloseHandle(error);
  if (!started)
    throw std::runtime_error("cannot start " + program + " (error " + std::to_string(startError) +
                             ")");
  ::CloseHandle(process.hThread);
  return process.hProcess;
}

int WaitProgram(ChildId child) {
  const HANDLE process = static_cast<HANDLE>(child);
  DWORD code = 0;
  const bool waited = ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                      ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  if (!waited)
    throw std::runtime_error("cannot wait for a child");
  return static_cast<int>(code);
}

// Leaves the handle open: WaitProgram must still follow, to get the 255 and close the handle.
void KillProgram(ChildId child) {
  ::TerminateProcess(static_cast<HANDLE>(child), 255);
}

} // namespace testsupport
