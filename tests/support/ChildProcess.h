#pragma once
// Running a real program as a child process, for tests that kill it or run many at once.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

/// Starts `program` with `args` (argv[1] on), standard input from /dev/null, standard output
/// and standard error appended to `outputPath` (/dev/null when empty). Throws when it cannot.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& outputPath = {});

/// Waits for the child: its exit status, or minus the signal that ended it.
int WaitProgram(pid_t pid);

/// Starts and waits.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& outputPath = {});

/// Makes `folder` a program folder: a copy of `binDir`/register-point and of the files of
/// `binDir`/NewData. Returns the path of the copied program.
std::string InstallProgram(const std::string& binDir, const std::string& folder);

} // namespace testsupport
