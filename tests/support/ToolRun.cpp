/*
 * Runs a program with its standard streams on files in the given folder and reads back what it
 * wrote. The locale is set in this process's own environment, because the child inherits it, so
 * runs must not overlap on several threads. The files stdin, stdout and stderr stay in the folder
 * until the next run there overwrites them.
 */
#include "support/ToolRun.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/ChildProcess.h"

#if defined(_WIN32)
#include "platform/WindowsApi.h"
#endif

namespace testing_support {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets (or with std::nullopt removes) an environment variable of this process, which the
// programs it starts inherit.
void SetVariable(const char* name, const std::optional<std::string>& value) {
#if defined(_WIN32)
  ::SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
  ::_putenv_s(name, value ? value->c_str() : "");
#else
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
#endif
}

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  // Keeps an unset variable apart from an empty one, so that ScopedLocale can unset it again.
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The locale variables as given for the time of a run, and as they were afterwards.
class ScopedLocale {
public:
  explicit ScopedLocale(const std::string& lang) {
    for (const char* name : kNames)
      saved_.push_back(Variable(name));
    // LC_ALL and LC_MESSAGES outrank LANG, so LANG decides the language only when both are gone.
    SetVariable("LC_ALL", std::nullopt);
    SetVariable("LC_MESSAGES", std::nullopt);
    SetVariable("LANG", lang);
  }
  ~ScopedLocale() {
    // saved_ was filled in the order of kNames, so the same index gives a name and its old value.
    for (std::size_t i = 0; i < saved_.size(); ++i)
      SetVariable(kNames[i], saved_[i]);
  }

private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

} // namespace

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

ToolRun RunTool(const std::string& dir, const std::string& program,
                const std::vector<std::string>& args, const std::string& input,
                const std::string& lang) {
  // The child opens this file for reading without creating it, so it has to exist before the
  // start.
  WriteText(dir + "/stdin", input);
  ToolRun run;
  {
    // Lives until the child has been waited for; leaving the block restores the variables, also
    // when the start throws.
    const ScopedLocale locale(lang);
    const int status = testsupport::WaitProgram(
        testsupport::StartRedirected(program + testsupport::kProgramSuffix, args,
                                     {dir + "/stdin", dir + "/stdout", dir + "/stderr", false, dir}));
    // A child ended by a signal gives a negative value, such as -9, which becomes -1.
    run.status = status >= 0 ? status : -1;
  }
  run.out = ReadText(dir + "/stdout");
  run.err = ReadText(dir + "/stderr");
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A newline at the end adds no empty line, while one in the middle does: "a\n\nb\n" gives "a",
  // "" and "b".
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

} // namespace testing_support
