/*
 * Prints a message to standard error as one "title: text" line, flushed at once.
 */
#include <cstdio>

#include "platform/NativeMessage.h"

namespace platform {

void ShowNativeMessage(const Message& message) {
  std::string line = message.title + ": " + message.text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

} // namespace platform
