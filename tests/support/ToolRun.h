#pragma once
// Running a command-line program on a given standard input, in a given
// locale, and collecting what it wrote.

#include <string>
#include <vector>

namespace testing_support {

struct ToolRun {
  int status = -1; ///< exit status, -1 when it did not exit normally
  std::string out; ///< standard output
  std::string err; ///< standard error
};

/// Runs the program at path `program` (without ".exe" on Windows) with `args` in folder `dir`, `input` on standard input, with
/// LC_ALL and LC_MESSAGES unset and LANG set to `lang` (so that the messages' language is known
/// whatever the environment of the test).
ToolRun RunTool(const std::string& dir, const std::string& program,
                const std::vector<std::string>& args, const std::string& input = {},
                const std::string& lang = "C");

/// The lines of `text`, without their newlines.
std::vector<std::string> Lines(const std::string& text);

/// Writes `text` as the whole content of the file at `path`.
void WriteText(const std::string& path, const std::string& text);

} // namespace testing_support
