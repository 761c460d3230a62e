#pragma once
// How a message is shown when no sink is installed; each platform has its own way.

#include "platform/Message.h"

namespace platform {

/// Shows `message` and returns once it is acknowledged. POSIX: one line "title: text" in UTF-8
/// on standard error. Windows: a message box with the title, text and icon, or that same line
/// when standard error is redirected (so that a calling program never waits on a box).
void ShowNativeMessage(const Message& message);

} // namespace platform
