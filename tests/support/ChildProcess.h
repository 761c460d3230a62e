#pragma once
// Running a real program as a child process, for tests that kill it or run many at once.

#if !defined(_WIN32)
#include <sys/types.h>
#endif

#include <string>
#include <vector>

namespace testsupport {

#if defined(_WIN32)
/// A started program: its process HANDLE.
using ChildId = void*;
/// The file name of a program built into bin/.
inline constexpr const char* kProgramSuffix = ".exe";
/// What WaitProgram says of a child ended by KillProgram.
inline constexpr int kKilledStatus = 255;
#else
/// A started program: its process id.
using ChildId = pid_t;
inline constexpr const char* kProgramSuffix = "";
inline constexpr int kKilledStatus = -9; // minus SIGKILL
#endif

/// Where a child's standard streams go: files by path, the null device where a path is empty
/// (standard error to the same file as standard output when the paths are equal).
struct Redirection {
  std::string input;
  std::string output;
  std::string error;
  bool append = true;        ///< append to the output files; false: start them afresh
  std::string workingFolder; ///< the child's current folder; empty: this process's
};

/// Starts `program` with `args` (argv[1] on) and its standard streams as `files` says. Throws
/// when it cannot. On Windows the arguments are joined by blanks into the command line, each
/// one that holds a blank or a quote (or is empty) quoted as CommandLineToArgvW reads it.
ChildId StartRedirected(const std::string& program, const std::vector<std::string>& args,
                        const Redirection& files);

#if defined(_WIN32)
/// Starts `program` with `argumentText` after its name on the command line, exactly as given,
/// as another Windows program may start it.
ChildId StartWithArgumentText(const std::string& program, const std::string& argumentText,
                              const Redirection& files);
#endif

/// Starts `program` with `args`, standard input from the null device, standard output and
/// standard error appended to `outputPath` (the null device when empty).
ChildId StartProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& outputPath = {});

/// Waits for the child: its exit status, or minus the signal that ended it.
int WaitProgram(ChildId child);

/// Ends the child at once, as a crash or a power cut would: SIGKILL on POSIX,
/// TerminateProcess on Windows. WaitProgram still has to collect it.
void KillProgram(ChildId child);

/// Starts and waits.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& outputPath = {});

/// Makes `folder` a program folder: a copy of `binDir`/register-point (.exe on Windows) and of
/// the files of `binDir`/NewData. Returns the path of the copied program.
std::string InstallProgram(const std::string& binDir, const std::string& folder);

} // namespace testsupport
