#include "platform/NativeMessage.h"
#include "platform/WindowsApi.h"

namespace platform {
namespace {

// Standard error goes to a console the person sees: anything else (a file, a pipe, nothing at
// all) means that no one may be there to read the line, or that a program reads it.
bool StandardErrorIsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(h, &mode);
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

// A box when standard error is the console (a person started the program and sees it), the
// line of the POSIX side when it is redirected, so that a calling program or a test that reads
// standard error never waits on a box no one will close.
void ShowNativeMessage(const Message& message) {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE && !StandardErrorIsConsole(error)) {
    const std::string line = message.title + ": " + message.text + "\n";
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
      DWORD written = 0;
      if (!::WriteFile(error, data, static_cast<DWORD>(left), &written, nullptr) || written == 0)
        return;
      data += written;
      left -= written;
    }
    return;
  }
  const auto text = Widen(message.text);
  const auto title = Widen(message.title);
  ::MessageBoxW(nullptr, text ? text->c_str() : L"?", title ? title->c_str() : L"",
                MB_OK | MB_SETFOREGROUND | IconStyle(message.icon));
}

} // namespace platform
