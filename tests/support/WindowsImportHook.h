#pragma once
// Puts a function of the test program's own in place of a Windows function the program imports,
// so that a test can make Windows answer as a full or write-protected volume does, or as a
// scanner that opens each new file, would make it answer. Windows only.

#include <string>

#include "platform/WindowsApi.h"

namespace testsupport {

/// While it lives, every call the program makes to the imported function `name` (of any DLL)
/// goes to `hook`. original() is the function it replaced, for the hook to call on.
class ImportHook {
public:
  ImportHook(const char* name, void* hook);
  ~ImportHook();
  ImportHook(const ImportHook&) = delete;
  ImportHook& operator=(const ImportHook&) = delete;

  /// Whether the program imports `name` at all (else the hook does nothing).
  bool placed() const noexcept { return original_ != nullptr; }
  template <typename Function> Function original() const noexcept {
    return reinterpret_cast<Function>(original_);
  }

private:
  std::string name_;
  void* original_ = nullptr;
};

/// Whether the wide path `path` names `folder` (a full wide path) or something inside it, in
/// any letter case.
bool PathIsBelow(const wchar_t* path, const std::wstring& folder);

/// The same for what the open file `h` is now.
bool HandleIsBelow(HANDLE h, const std::wstring& folder);

} // namespace testsupport
