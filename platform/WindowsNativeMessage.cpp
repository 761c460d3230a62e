#include "platform/NativeMessage.h"
#include "platform/StandardStreams.h"
#include "platform/WindowsApi.h"

namespace platform {
namespace {

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return ::GetFileType(h) == FILE_TYPE_CHAR && ::GetConsoleMode(h, &mode);
}

// Whether a box can be seen at all: only on the interactive window station, which is the one
// that is shown. A service, a scheduled task run whether or not the user is logged on, or any
// other session without a desktop gets a station that is not: a box there waits for ever.
bool WindowStationVisible() {
  const HWINSTA station = ::GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  return station != nullptr &&
         ::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed) &&
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

// A console that is the process's alone was made for it (it was started from Explorer or a
// shortcut) and closes with it: a line written there is gone before anyone reads it.
bool ConsoleIsOwn() {
  DWORD processes[2] = {};
  return ::GetConsoleProcessList(processes, 2) == 1;
}

UINT IconStyle(MessageIcon icon) {
  switch (icon) {
  case MessageIcon::Warning:
    return MB_ICONWARNING;
  case MessageIcon::Error:
    return MB_ICONERROR;
  case MessageIcon::Information:
    return MB_ICONINFORMATION;
  case MessageIcon::None:
    break;
  }
  return 0;
}

} // namespace

// The line of the POSIX side wherever standard error leads somewhere that outlives the run (a
// file, a pipe, the caller's console), so that a calling program never waits on a box. A box
// only where a person can see it and there is nowhere else to say it; with neither, nothing is
// shown and the exit status says the rest.
void ShowNativeMessage(const Message& message) {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  const bool hasError = error != nullptr && error != INVALID_HANDLE_VALUE;
  const bool visible = WindowStationVisible();
  if (hasError && !(visible && IsConsole(error) && ConsoleIsOwn())) {
    WriteStandardError(message.title + ": " + message.text + "\n");
    return;
  }
  if (!visible)
    return;
  const auto text = Widen(message.text);
  const auto title = Widen(message.title);
  ::MessageBoxW(nullptr, text ? text->c_str() : L"?", title ? title->c_str() : L"",
                MB_OK | MB_SETFOREGROUND | IconStyle(message.icon));
}

} // namespace platform
