/*
 * Starts a program with its standard streams on files and hands back its process id for waiting or
 * killing. KillProgram only sends the signal, so the child still has to be collected with
 * WaitProgram.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace testsupport {

ChildId StartRedirected(const std::string& program, const std::vector<std::string>& args,
                        const Redirection& files) {
  // The pointers borrow from `program` and `args`, which outlive the call; the null pointer ends
  // the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const auto orNull = [](const std::string& path) {
    return path.empty() ? std::string("/dev/null") : path;
  };
  const std::string input = orNull(files.input);
  const std::string output = orNull(files.output);
  const std::string error = orNull(files.error);
  const int mode = O_WRONLY | O_CREAT | (files.append ? O_APPEND : O_TRUNC);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), mode, 0644);
  // One shared open file keeps a common write position. Opened twice with O_TRUNC, the two streams
  // would write over each other.
  if (error == output) {
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, error.c_str(), mode, 0644);
  }
  // The actions run in order, so relative stream paths are resolved before the child changes
  // folder.
  if (!files.workingFolder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, files.workingFolder.c_str());
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    throw std::runtime_error("cannot start " + program);
  return pid;
}

int WaitProgram(ChildId pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal may interrupt the wait while the child still runs, so that case waits again.
    if (errno != EINTR)
      throw std::runtime_error("waitpid failed");
  }
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  // Negative values cannot clash with exit statuses, which are 0 to 255: a child ended by SIGKILL
  // gives -9.
  if (WIFSIGNALED(status))
    return -WTERMSIG(status);
  return -1000;
}

void KillProgram(ChildId pid) { ::kill(pid, SIGKILL); }

} // namespace testsupport
