#pragma once
// The input and output of the batch programs as raw bytes: files or standard input read in
// blocks, standard output written whole. Nothing translates line ends on any platform, so a
// program prints the same bytes on Windows as on Linux.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// Puts standard input, output and error in binary mode (Windows would otherwise turn "\n"
/// into "\r\n" on output and stop reading at a Ctrl-Z). Nothing to do on POSIX. Call it first
/// thing in main.
void UseBinaryStandardStreams() noexcept;

/// True when standard error is a terminal (a console on Windows) that a person watches, not a
/// file, a pipe or nothing: only then is progress worth showing.
bool StandardErrorIsTerminal() noexcept;

/// The environment variable that asks for messages in UTF-8 on Windows whatever the system's
/// code page: set to "1", standard error written to a file or a pipe is UTF-8.
inline constexpr const char* kUtf8MessagesVariable = "REGISTER_POINT_UTF8";

/// Writes `utf8` (a message, its line end included) to standard error as its reader can read
/// it. POSIX: the bytes as they are. Windows: to a console through its wide-character calls; to
/// a file or a pipe in the ANSI code page (GetACP: 932 on Japanese Windows, UTF-8 where the
/// system is set to it; a character the code page lacks becomes "?"), or in UTF-8 when
/// kUtf8MessagesVariable is "1". Text that is not UTF-8 is written as it is. False when there is
/// no standard error or writing to it fails.
bool WriteStandardError(std::string_view utf8) noexcept;

/// A file, or standard input, read from its start in blocks.
class InputStream {
public:
  /// Opens `name` (a UTF-8 path; "-" is standard input). is_open() says whether that worked,
  /// error() why not.
  explicit InputStream(const std::string& name);
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  bool is_open() const noexcept { return open_; }
  /// Reads up to `size` bytes into `data`: the number read, 0 at the end of the input, -1 when
  /// reading fails (error() says why).
  std::ptrdiff_t Read(char* data, std::size_t size) noexcept;
  /// Why opening or reading failed, for a person to read; empty otherwise.
  const std::string& error() const noexcept { return error_; }

private:
  std::intptr_t handle_ = -1; // a file descriptor on POSIX, a HANDLE on Windows
  bool owned_ = false;        // closed by the destructor (not standard input)
  bool open_ = false;
  std::string error_;
};

/// Writes all of `bytes` to standard output. False, with `error` saying why, when it cannot.
bool WriteStandardOutput(std::string_view bytes, std::string& error) noexcept;

} // namespace platform
