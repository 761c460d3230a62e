#include "platform/Message.h"

#include "platform/NativeMessage.h"

namespace platform {
namespace {

MessageSink& CurrentSink() {
  static MessageSink sink;
  return sink;
}

} // namespace

void ShowMessage(const std::string& text, const std::string& title, MessageIcon icon) noexcept {
  try {
    Message message{text, title, icon};
    if (const MessageSink& sink = CurrentSink()) {
      sink(message);
    } else {
      ShowNativeMessage(message);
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

} // namespace platform
