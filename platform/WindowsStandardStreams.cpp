/*
 * Reads a named file, or standard input for the name "-", and writes standard output, both through
 * Windows handles and not the C runtime. The binary mode set here therefore matters only to code
 * that uses the runtime's own streams, and text still buffered in stdout can come out after bytes
 * written by WriteStandardOutput.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/StandardStreams.h"
#include "platform/WindowsApi.h"

namespace platform {

bool StandardErrorIsTerminal() noexcept {
  const HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // The NUL device is a character device too, so the file type alone is not enough: GetConsoleMode
  // succeeds only for a console.
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(h, &mode);
}

// In text mode the runtime would write \n as \r\n, and on reading would turn \r\n into \n and take
// Ctrl+Z for the end of the input.
void UseBinaryStandardStreams() noexcept {
  ::_setmode(_fileno(stdin), _O_BINARY);
  ::_setmode(_fileno(stdout), _O_BINARY);
  ::_setmode(_fileno(stderr), _O_BINARY);
}

InputStream::InputStream(const std::string& name) {
  try {
    // This handle belongs to the process, so owned_ is not set and the destructor leaves it open.
    // A null or invalid one is accepted as well: Read then reports an empty input.
    if (name == "-") {
      handle_ = reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_INPUT_HANDLE));
      open_ = true;
      return;
    }
    const auto path = Widen(name);
    if (!path) {
      error_ = "the name is not UTF-8 text";
      return;
    }
    // Sharing all three kinds of access lets a file be read while another program has it open for
    // writing, as long as that program shares reading.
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

std::ptrdiff_t InputStream::Read(char* data, std::size_t size) noexcept {
  const auto h = reinterpret_cast<HANDLE>(handle_);
  if (h == nullptr || h == INVALID_HANDLE_VALUE)
    return 0; // no standard input at all
  DWORD read = 0;
  const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  if (::ReadFile(h, data, chunk, &read, nullptr))
    return static_cast<std::ptrdiff_t>(read);
  // Kept at once, since later calls can change it. A pipe whose writer is gone fails with an error
  // where a file would give zero bytes, so it is turned into a normal end.
  const DWORD error = ::GetLastError();
  if (error == ERROR_BROKEN_PIPE)
    return 0; // the writing end of a pipe was closed
  try {
    error_ = ErrorText(error);
  } catch (...) {
  }
  return -1;
}

bool WriteStandardOutput(std::string_view bytes, std::string& error) noexcept {
  const HANDLE h = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // A write may take only part of the bytes: if 4 of 10 are taken, the view shrinks to the other 6
  // for the next turn. Empty input succeeds without using the handle.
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
