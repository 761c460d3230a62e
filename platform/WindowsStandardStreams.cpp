/*
 * Moves bytes and messages through the standard handles and named input files with Win32 calls. A
 * message arrives as UTF-8 and is widened, then goes to a console as UTF-16 or to a file or pipe
 * in the code page chosen for it. Input and standard output pass through as raw bytes. Writers
 * loop until all is taken, since one call may accept only part.
 */
#include <fcntl.h>
#include <io.h>

#include <climits>
#include <cstdio>

#include "platform/ProgramInfo.h"
#include "platform/StandardStreams.h"
#include "platform/WindowsApi.h"

namespace platform {
namespace {

// FILE_TYPE_CHAR also covers devices such as NUL; GetConsoleMode succeeds only on a real console.
bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(h, &mode);
}

// On false, earlier pieces may already have been written. A call that succeeds but takes nothing
// counts as failure, or the loop would never end.
bool WriteBytes(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0)
      return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// A console shows UTF-16 whatever its code page; bytes written to it would be read in its
// output code page (932 on a Japanese system) and come out garbled.
bool WriteConsoleText(HANDLE h, const std::wstring& text) {
  std::wstring_view left = text;
  while (!left.empty()) {
    DWORD written = 0;
    // Counted in UTF-16 units, not bytes: 20,000 units go as 8192, 8192 and 3616.
    const DWORD chunk = left.size() > 8192 ? 8192 : static_cast<DWORD>(left.size());
    if (!::WriteConsoleW(h, left.data(), chunk, &written, nullptr) || written == 0)
      return false;
    left.remove_prefix(written);
  }
  return true;
}

// The bytes a program reading a file or a pipe expects: those of the ANSI code page, as a
// batch file or VBA reads them, unless the caller asked for UTF-8.
std::string InCodePage(const std::wstring& text, std::string_view utf8) {
  const auto asked = EnvironmentVariable(kUtf8MessagesVariable);
  const UINT codePage = ::GetACP();
  // The conversion takes its length as an int, so longer text stays UTF-8.
  if ((asked && *asked == "1") || codePage == CP_UTF8 || text.size() > INT_MAX)
    return std::string(utf8);
  const int size = static_cast<int>(text.size());
  // The first call only measures. The length is given explicitly, so n counts no terminating null.
  // With flags 0, a character the code page lacks is replaced rather than making the call fail.
  const int n = ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0)
    return std::string(utf8);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  if (::WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), n, nullptr, nullptr) != n)
    return std::string(utf8);
  return bytes;
}

} // namespace

bool WriteStandardError(std::string_view utf8) noexcept {
  try {
    const HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
      return false;
    std::fflush(stderr); // what the C library holds goes first
    const auto text = Widen(utf8);
    // Bytes that are not valid UTF-8 are still written, unconverted, so that the message is not
    // lost.
    if (!text)
      return WriteBytes(h, utf8);
    if (IsConsole(h))
      return WriteConsoleText(h, *text);
    return WriteBytes(h, InCodePage(*text, utf8));
  } catch (...) {
    return false;
  }
}

bool StandardErrorIsTerminal() noexcept {
  return IsConsole(::GetStdHandle(STD_ERROR_HANDLE));
}

// In text mode the C library turns "\n" into "\r\n" on output and takes Ctrl-Z for the end of
// input, which would alter binary data. This affects only C library calls; the handle functions
// here bypass it.
void UseBinaryStandardStreams() noexcept {
  ::_setmode(_fileno(stdin), _O_BINARY);
  ::_setmode(_fileno(stdout), _O_BINARY);
  ::_setmode(_fileno(stderr), _O_BINARY);
}

InputStream::InputStream(const std::string& name) {
  try {
    if (name == "-") {
      // owned_ is not set here: the handle belongs to the process, and the destructor must not
      // close it. Even a null handle counts as open, and Read then reports an empty input.
      handle_ = reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_INPUT_HANDLE));
      open_ = true;
      return;
    }
    const auto path = Widen(name);
    if (!path) {
      error_ = "the name is not UTF-8 text";
      return;
    }
    // Sharing everything lets other programs go on writing, renaming or deleting the file while it
    // is read.
    HANDLE h = ::CreateFileW(path->c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      error_ = ErrorText(::GetLastError());
      return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    owned_ = true;
    open_ = true;
  } catch (...) {
    open_ = false;
  }
}

InputStream::~InputStream() {
  if (owned_)
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// Returns the bytes read, 0 at the end of input or -1 with error_ set. One call may give less than
// size, so a caller reads on until 0.
std::ptrdiff_t InputStream::Read(char* data, std::size_t size) noexcept {
  const auto h = reinterpret_cast<HANDLE>(handle_);
  if (h == nullptr || h == INVALID_HANDLE_VALUE)
    return 0; // no standard input at all
  DWORD read = 0;
  const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  if (::ReadFile(h, data, chunk, &read, nullptr))
    return static_cast<std::ptrdiff_t>(read);
  const DWORD error = ::GetLastError();
  if (error == ERROR_BROKEN_PIPE)
    return 0; // the writing end of a pipe was closed
  // Making the words may run out of memory; the failure is still reported as -1, only without
  // them.
  try {
    error_ = ErrorText(error);
  } catch (...) {
  }
  return -1;
}

// Writes the bytes unchanged, with no code page conversion, and past the C library's stdout
// buffer. `error` is touched only on failure.
bool WriteStandardOutput(std::string_view bytes, std::string& error) noexcept {
  const HANDLE h = ::GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) {
      try {
        error = ErrorText(::GetLastError());
      } catch (...) {
      }
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

} // namespace platform
