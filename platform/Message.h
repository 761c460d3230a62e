#pragma once
// The message seam: every message the system shows to a person goes through here.

#include <functional>
#include <string>

namespace platform {

enum class MessageIcon { None, Warning, Error, Information };

/// One message as a message box would show it: text, title, icon and a single OK button.
struct Message {
  std::string text;  ///< UTF-8
  std::string title; ///< UTF-8
  MessageIcon icon = MessageIcon::None;
};

/// Receives a message and returns once it is acknowledged.
using MessageSink = std::function<void(const Message&)>;

/// Shows a message through the current sink. Without one it is shown the platform's way: one
/// line "title: text" on stderr (that line is the acknowledgement), or on Windows a message box
/// where a person can see one and nothing else can be read (NativeMessage.h). A caller that
/// holds a lock others wait on lets go of it first: a box waits for a person.
void ShowMessage(const std::string& text, const std::string& title,
                 MessageIcon icon = MessageIcon::None) noexcept;

/// Replaces the sink (an empty function restores the default) and returns the previous one.
MessageSink SetMessageSink(MessageSink sink);

/// Installs a sink for the lifetime of the object and restores the previous one afterwards.
class ScopedMessageSink {
public:
  explicit ScopedMessageSink(MessageSink sink) : previous_(SetMessageSink(std::move(sink))) {}
  ~ScopedMessageSink() { SetMessageSink(std::move(previous_)); }
  ScopedMessageSink(const ScopedMessageSink&) = delete;
  ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
  MessageSink previous_;
};

} // namespace platform
