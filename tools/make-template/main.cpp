// make-template FOLDER: writes the empty template point layer that register-point starts every
// user's layer from: point.shp, point.shx, point.dbf, point.prj and point.cpg. The output is the
// same on every run (the table's date is fixed), so the committed NewData/ can be checked
// against it.

#include <cstdio>
#include <string>
#include <vector>

#include "driver/Version.h"
#include "messages/Texts.h"
#include "platform/FileSystem.h"
#include "platform/StandardStreams.h"
#include "tools/make-template/TemplateFiles.h"

namespace {

void Complain(const std::string& text) {
  const std::string line = "make-template: " + text + "\n";
  platform::WriteStandardError(line);
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(texts::Say(texts::Key::MakeTemplateHelp).c_str(), stdout);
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
      Complain(texts::Say(texts::Key::UnknownOption, {texts::Quote(args[at])}));
    const std::string usage = texts::Say(texts::Key::Usage, {"make-template FOLDER"}) + "\n" +
                              texts::Say(texts::Key::SeeHelp, {"make-template"}) + "\n";
    platform::WriteStandardError(usage);
    return 2;
  }
  std::string why;
  if (!maketemplate::WriteTemplate(platform::NativeFileSystem(), args[at], why)) {
    Complain(why);
    return 1;
  }
  return 0;
}
