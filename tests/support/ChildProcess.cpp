/*
 * Builds the plain start and the start-and-wait helpers on StartRedirected and WaitProgram, and
 * sets up a folder from which a copied program can run with its own template files.
 */
#include <filesystem>

#include "support/ChildProcess.h"

namespace testsupport {

ChildId StartProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& outputPath) {
  // Giving one path for output and error puts both streams in the same file, in append mode.
  return StartRedirected(program, args, {{}, outputPath, outputPath, true, {}});
}

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& outputPath) {
  return WaitProgram(StartProgram(program, args, outputPath));
}

std::string InstallProgram(const std::string& binDir, const std::string& folder) {
  namespace fs = std::filesystem;
  const std::string program = folder + "/register-point" + kProgramSuffix;
  fs::create_directories(folder + "/NewData");
  fs::copy_file(binDir + "/register-point" + kProgramSuffix, program,
                fs::copy_options::overwrite_existing);
  for (const auto& entry : fs::directory_iterator(binDir + "/NewData")) {
    // Only regular files directly inside NewData are copied; subfolders are passed over.
    if (entry.is_regular_file())
      fs::copy_file(entry.path(), folder + "/NewData/" + entry.path().filename().string(),
                    fs::copy_options::overwrite_existing);
  }
  return program;
}

} // namespace testsupport
