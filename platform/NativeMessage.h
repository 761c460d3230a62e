#pragma once
// How a message is shown when no sink is installed; each platform has its own way.

#include "platform/Message.h"

namespace platform {

/// Shows `message` and returns once it is acknowledged. POSIX: one line "title: text" in UTF-8
/// on standard error. Windows: that same line on standard error (WriteStandardError) when it is
/// a file, a pipe or the caller's console, so that a calling program never waits on a box; a
/// message box with the title, text and icon only on a visible window station when there is no
/// standard error or only a console of the process's own (which closes with it); else nothing.
void ShowNativeMessage(const Message& message);

} // namespace platform
