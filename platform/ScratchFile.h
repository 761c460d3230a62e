#pragma once
// A temporary file with no name that others could open or replace: written once, then read
// from its start again, and gone when closed or when the program ends, however it ends. For
// input that must be read twice but can be read only once, as standard input.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class ScratchFile {
public:
  /// Makes the file in the system's folder for temporary files (TMPDIR, else /tmp; on Windows
  /// GetTempPathW). is_open() says whether that worked, error() why not.
  ScratchFile();
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool is_open() const noexcept { return open_; }
  /// Appends `size` bytes. False, with error() saying why, when they cannot all be written.
  bool Write(const char* data, std::size_t size) noexcept;
  /// Goes back to the start for reading. False when it cannot.
  bool Rewind() noexcept;
  /// Reads up to `size` bytes: the number read, 0 at the end, -1 when reading fails.
  std::ptrdiff_t Read(char* data, std::size_t size) noexcept;
  /// Reads until `size` bytes are read or the file ends: the number read (less than `size`
  /// only at the end), -1 when reading fails.
  std::ptrdiff_t ReadFully(char* data, std::size_t size) noexcept {
    std::size_t got = 0;
    while (got < size) {
      const std::ptrdiff_t n = Read(data + got, size - got);
      if (n < 0)
        return -1;
      if (n == 0)
        break;
      got += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(got);
  }
  const std::string& error() const noexcept { return error_; }

private:
  std::intptr_t handle_ = -1; // a file descriptor on POSIX, a HANDLE on Windows
  bool open_ = false;
  std::string error_;
};

} // namespace platform
