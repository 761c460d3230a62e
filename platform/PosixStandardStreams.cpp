/*
 * Moves raw bytes between the program and its standard streams or a named file. Input and standard
 * output use the descriptors directly and repeat a call that a signal interrupted, while messages
 * go through stdio. Failures leave their reason as text, in error_ or in the caller's string.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/StandardStreams.h"
#include "platform/SystemReason.h"

namespace platform {

void UseBinaryStandardStreams() noexcept {}

// Through stdio, so that the lines keep their order with the rest of what goes to stderr.
bool WriteStandardError(std::string_view utf8) noexcept {
  return std::fwrite(utf8.data(), 1, utf8.size(), stderr) == utf8.size() &&
         std::fflush(stderr) == 0;
}

bool StandardErrorIsTerminal() noexcept {
  return ::isatty(STDERR_FILENO) == 1;
}

InputStream::InputStream(const std::string& name) {
  if (name == "-") {
    // The descriptor belongs to the process, so owned_ stays false and the destructor leaves it
    // open.
    handle_ = STDIN_FILENO;
    open_ = true;
    return;
  }
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = ErrnoReason(errno);
    return;
  }
  handle_ = fd;
  owned_ = true;
  open_ = true;
}

InputStream::~InputStream() {
  if (owned_)
    ::close(static_cast<int>(handle_));
}

std::ptrdiff_t InputStream::Read(char* data, std::size_t size) noexcept {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      // Without memory for the text the old one stays, but the -1 returned still tells of the
      // failure.
      try {
        error_ = ErrnoReason(errno);
      } catch (...) {
      }
    }
    return n;
  }
}

bool WriteStandardOutput(std::string_view bytes, std::string& error) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      try {
        error = ErrnoReason(errno);
      } catch (...) {
      }
      return false;
    }
    // A pipe may take fewer bytes than offered; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

} // namespace platform
