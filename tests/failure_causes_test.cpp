// A failed step whose cause the system told (a full disk, a volume mounted read-only) is named
// by that cause and the folder, once, before what failed; a step that failed otherwise is
// reported as it is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TemplateWorkspace.h"
#include "tools/make-template/TemplateFiles.h"

namespace {

using platform::FailureCause;

#if defined(_WIN32)
// A null value becomes an empty string, which _putenv_s takes as a request to remove the variable,
// so null means "unset" here as it does in the other branch.
void SetVariable(const char* name, const char* value) {
  _putenv_s(name, value ? value : "");
}
#else
void SetVariable(const char* name, const char* value) {
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}
#endif

// English messages for its lifetime.
class ScopedLocale {
public:
  ScopedLocale() {
    // The text is copied into a string before LC_ALL is changed, because the pointer from getenv
    // may not outlive a change to the environment.
    if (const char* old = std::getenv("LC_ALL"))
      saved_ = old;
    SetVariable("LC_ALL", "C");
  }
  // An LC_ALL that was not set before is removed again rather than left empty.
  ~ScopedLocale() { SetVariable("LC_ALL", saved_ ? saved_->c_str() : nullptr); }
  // A copy would restore the variable a second time, at the end of its own lifetime.
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
  std::optional<std::string> saved_;
};

struct Case {
  const char* step; // the call that fails, every time it is made
  std::optional<FailureCause> cause;
  const char* said; // what the message begins with, after the program's name; empty: no cause
};

// WriteFile and Rename appear both with and without a cause, so the same failing step shows that
// the wording follows the cause and not the step.
const Case kCases[] = {
    {"WriteFile", FailureCause::DiskFull, "the disk that holds "},
    {"CreateNewFile", FailureCause::DiskFull, "the disk that holds "},
    {"FlushFile", FailureCause::DiskFull, "the disk that holds "},
    {"CloseFile", FailureCause::DiskFull, "the disk that holds "},
    {"CreateFolder", FailureCause::ReadOnlyVolume, "the volume that holds "},
    {"Rename", FailureCause::ReadOnlyVolume, "the volume that holds "},
    {"WriteFile", std::nullopt, ""},
    {"Rename", std::nullopt, ""},
};

// The text expected right after the folder, up to the opening parenthesis; what follows it is not
// compared.
std::string Ending(const Case& c) {
  if (!c.cause)
    return "";
  return *c.cause == FailureCause::DiskFull ? " is full (" : " is mounted read-only (";
}

TEST(FailureCauses, ARegistrationNamesTheCauseAndTheUsersFolder) {
  const ScopedLocale english;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.step) + (c.cause ? " with a cause" : " without a cause"));
    // A fresh workspace for each case, so that nothing a failed registration leaves behind reaches
    // the next one.
    const testing_support::TemplateWorkspace workspace;
    testsupport::FaultInjectingFileSystem files;
    const std::string step = c.step;
    // The lambda holds `step` by reference, so `step` has to live until Main has returned.
    files.FailIf([&](const testsupport::FileOperation& op) { return op.name == step; });
    files.FailAs(c.cause);
    testing::internal::CaptureStderr();
    const int status =
        basMain::Main(files, workspace.path(), {"u", "P1", "-54395.672", "30965.011"});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, basMain::kNotRegistered) << said;
    const std::string folder = workspace.path() + "/u/";
    const std::string start = std::string("register-point: ") + c.said;
    if (c.cause) {
      // Searching backwards from position 0 can match only at the start, so 0 means the message
      // begins with, for a full disk, "register-point: the disk that holds <workspace>/u/ is full
      // (".
      EXPECT_EQ(said.rfind(start + folder + Ending(c), 0), 0u) << said;
    } else {
      EXPECT_EQ(said.find(" is full"), std::string::npos) << said;
      EXPECT_EQ(said.find("read-only"), std::string::npos) << said;
    }
    // Said once: no phrase twice.
    EXPECT_EQ(said.find("nothing was registered"), said.rfind("nothing was registered")) << said;
  }
}

TEST(FailureCauses, MakeTemplateNamesTheCauseAndTheFolder) {
  const ScopedLocale english;
  const testing_support::TemplateWorkspace workspace;
  testsupport::FaultInjectingFileSystem files;
  files.FailIf([](const testsupport::FileOperation& op) { return op.name == "WriteFile"; });
  files.FailAs(FailureCause::DiskFull);
  std::string why;
  EXPECT_FALSE(maketemplate::WriteTemplate(files, workspace.path(), why));
  // Unlike the registration's message, this one starts without a program name, and the folder has
  // no trailing slash.
  EXPECT_EQ(why.rfind("the disk that holds " + workspace.path() + " is full (", 0), 0u) << why;
}

} // namespace
