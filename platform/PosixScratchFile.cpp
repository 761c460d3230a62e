/*
 * Keeps bytes in a temporary file without a name. The constructor leaves either an open descriptor
 * or a reason in error_, and the other methods use the descriptor unchecked, so is_open() must be
 * tested first. Writing and reading share one file offset, so Rewind has to come between them.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/ProgramInfo.h"
#include "platform/ScratchFile.h"
#include "platform/SystemReason.h"

namespace platform {
namespace {

// Must directly follow the failed call, before errno changes. An exception from building the text
// would end the program in the noexcept callers, so it is dropped.
void SetError(std::string& error) noexcept {
  try {
    error = ErrnoReason(errno);
  } catch (...) {
  }
}

} // namespace

ScratchFile::ScratchFile() {
  std::string folder = "/tmp";
  if (const auto tmp = EnvironmentVariable("TMPDIR"); tmp && tmp->starts_with('/'))
    folder = *tmp;
  // A file that never has a name: nothing can open, replace or leave it behind.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  // A kernel that does not know O_TMPFILE sees a folder opened for writing and answers EISDIR.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // File systems without unnamed files: a new name, removed at once.
    std::string pattern = folder + "/register-points-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
      ::unlink(name.data());
  }
  if (fd < 0) {
    SetError(error_);
    return;
  }
  handle_ = fd;
  open_ = true;
}

ScratchFile::~ScratchFile() {
  if (open_)
    ::close(static_cast<int>(handle_));
}

bool ScratchFile::Write(const char* data, std::size_t size) noexcept {
  // One write may take only part: after 4 of 10 bytes, data stands 4 further on and size is 6.
  while (size > 0) {
    const ssize_t n = ::write(static_cast<int>(handle_), data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      SetError(error_);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ScratchFile::Rewind() noexcept {
  if (::lseek(static_cast<int>(handle_), 0, SEEK_SET) == 0)
    return true;
  SetError(error_);
  return false;
}

std::ptrdiff_t ScratchFile::Read(char* data, std::size_t size) noexcept {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      SetError(error_);
    return n;
  }
}

} // namespace platform
