/*
 * Reads an input to its end in blocks of up to 64 KiB, adding them to what `text` already holds;
 * bytes read before a failure stay there.
 */
#include "platform/StandardStreams.h"

namespace platform {

bool ReadWholeInput(const std::string& name, std::string& text, std::string& error) {
  const std::string what = name == "-" ? std::string("standard input") : name;
  InputStream input(name);
  if (!input.is_open()) {
    error = "cannot open " + what + ": " + input.error();
    return false;
  }
  char buffer[1 << 16];
  for (;;) {
    const std::ptrdiff_t n = input.Read(buffer, sizeof buffer);
    if (n < 0) {
      error = "cannot read " + what + ": " + input.error();
      return false;
    }
    // Only zero means the end; a pipe may give short blocks before it.
    if (n == 0)
      return true;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

} // namespace platform
