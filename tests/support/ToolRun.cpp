#include "support/ToolRun.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Quoted(const std::string& word) {
  std::string q = "'";
  for (const char c : word)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

} // namespace

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

ToolRun RunTool(const std::string& dir, const std::string& program,
                const std::vector<std::string>& args, const std::string& input,
                const std::string& lang) {
  WriteText(dir + "/stdin", input);
  std::string command = "cd " + Quoted(dir) +
                        " && env -u LC_ALL -u LC_MESSAGES LANG=" + Quoted(lang) + " " +
                        Quoted(program);
  for (const auto& a : args)
    command += " " + Quoted(a);
  command += " <stdin >stdout 2>stderr";
  const int raw = std::system(command.c_str());
  ToolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadText(dir + "/stdout");
  run.err = ReadText(dir + "/stderr");
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

} // namespace testing_support
