#include "support/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace testsupport {

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& outputPath) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = outputPath.empty() ? "/dev/null" : outputPath;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    throw std::runtime_error("cannot start " + program);
  return pid;
}

int WaitProgram(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      throw std::runtime_error("waitpid failed");
  }
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return -WTERMSIG(status);
  return -1000;
}

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& outputPath) {
  return WaitProgram(StartProgram(program, args, outputPath));
}

std::string InstallProgram(const std::string& binDir, const std::string& folder) {
  namespace fs = std::filesystem;
  const std::string program = folder + "/register-point";
  fs::create_directories(folder + "/NewData");
  fs::copy_file(binDir + "/register-point", program, fs::copy_options::overwrite_existing);
  for (const auto& entry : fs::directory_iterator(binDir + "/NewData")) {
    if (entry.is_regular_file())
      fs::copy_file(entry.path(), folder + "/NewData/" + entry.path().filename().string(),
                    fs::copy_options::overwrite_existing);
  }
  return program;
}

} // namespace testsupport
