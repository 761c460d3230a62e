// Which programs have a file open, as the Restart Manager tells it. Where it cannot tell (an
// older system, Wine, a process of another session), the list is empty and the message that
// uses it goes without a name.
#include <string>
#include <vector>

// windows.h first: restartmanager.h relies on its types.
#include "platform/WindowsApi.h"

#include <restartmanager.h>

namespace platform {
namespace {

// A Restart Manager session, ended with the object.
class Session {
public:
  Session() {
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    started_ = ::RmStartSession(&handle_, 0, key) == ERROR_SUCCESS;
  }
  ~Session() {
    if (started_)
      ::RmEndSession(handle_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool Started() const { return started_; }
  DWORD Handle() const { return handle_; }

private:
  DWORD handle_ = 0;
  bool started_ = false;
};

} // namespace

std::vector<std::string> ProgramsUsingFile(const std::wstring& path) {
  std::vector<std::string> names;
  try {
    Session session;
    if (!session.Started())
      return names;
    LPCWSTR files[] = {path.c_str()};
    if (::RmRegisterResources(session.Handle(), 1, files, 0, nullptr, 0, nullptr) != ERROR_SUCCESS)
      return names;
    // The list can grow between the two calls: ask again while it does, a few times.
    std::vector<RM_PROCESS_INFO> found(4);
    for (int attempt = 0; attempt < 4; ++attempt) {
      UINT needed = 0;
      UINT count = static_cast<UINT>(found.size());
      DWORD reasons = 0;
      const DWORD result = ::RmGetList(session.Handle(), &needed, &count, found.data(), &reasons);
      if (result == ERROR_MORE_DATA) {
        found.resize(needed + 2);
        continue;
      }
      if (result != ERROR_SUCCESS)
        return names;
      for (UINT i = 0; i < count && i < found.size(); ++i) {
        const std::string name = Narrow(found[i].strAppName);
        if (!name.empty())
          names.push_back(name);
      }
      return names;
    }
  } catch (...) {
    names.clear();
  }
  return names;
}

} // namespace platform
