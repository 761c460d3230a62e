#include "platform/Message.h"

#include <cstdio>

namespace platform {
namespace {

void WriteToStderr(const Message& message) {
  std::string line = message.title + ": " + message.text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

MessageSink& CurrentSink() {
  static MessageSink sink;
  return sink;
}

}  // namespace

void ShowMessage(const std::string& text, const std::string& title, MessageIcon icon) noexcept {
  try {
    Message message{text, title, icon};
    if (const MessageSink& sink = CurrentSink()) {
      sink(message);
    } else {
      WriteToStderr(message);
    }
  } catch (...) {
    // A message that cannot be shown must not take the caller down.
  }
}

MessageSink SetMessageSink(MessageSink sink) {
  MessageSink previous = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return previous;
}

}  // namespace platform
