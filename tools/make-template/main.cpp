// make-template FOLDER: writes the empty template point layer that register-point starts every
// user's layer from: point.shp, point.shx, point.dbf, point.prj and point.cpg. The output is the
// same on every run (the table's date is fixed), so the committed NewData/ can be checked
// against it.

#include <cstdio>
#include <string>
#include <vector>

#include "driver/Version.h"
#include "platform/FileSystem.h"
#include "tools/make-template/TemplateFiles.h"

constexpr const char* kUsage = "usage: make-template FOLDER\n"
                               "Try 'make-template --help' for more information.\n";

constexpr const char* kHelp =
    "usage: make-template FOLDER\n"
    "\n"
    "Writes the empty template point layer that register-point and register-points start\n"
    "every user's layer from: point.shp, point.shx, point.dbf, point.prj and point.cpg, in\n"
    "FOLDER (which must exist). The output is the same on every run.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0 written; 1 a file could not be written; 2 the command line is wrong.\n";

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kHelp, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("make-template %s\n", std::string(registration::Version()).c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // "--" lets a folder whose name starts with "-" through; any other such word is an option
  // this program does not have, never a folder to write into.
  const bool marked = !args.empty() && args[0] == "--";
  const std::size_t at = marked ? 1 : 0;
  if (args.size() != at + 1 || args[at].empty() || (!marked && args[at][0] == '-')) {
    if (args.size() == at + 1 && !marked && args[at].size() > 1 && args[at][0] == '-')
      std::fprintf(stderr, "make-template: unknown option %s\n", args[at].c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string why;
  if (!maketemplate::WriteTemplate(platform::NativeFileSystem(), args[at], why)) {
    std::fprintf(stderr, "make-template: %s\n", why.c_str());
    return 1;
  }
  return 0;
}
