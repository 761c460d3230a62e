#pragma once
// A workspace for one test: a fresh folder with a copy of the built template (NewData/ beside
// the built programs), and the messages the runs in it show. Header only: BIN_DIR is given to
// each test program.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Message.h"
#include "support/TempFolder.h"

namespace testing_support {

struct TemplateWorkspace {
  TempFolder dir;
  std::vector<platform::Message> messages;
  platform::ScopedMessageSink sink{[this](const platform::Message& m) { messages.push_back(m); }};

  TemplateWorkspace() { CopyFolder(std::string(BIN_DIR) + "/NewData", path() + "/NewData"); }
  TemplateWorkspace(const TemplateWorkspace&) = delete;
  TemplateWorkspace& operator=(const TemplateWorkspace&) = delete;

  const std::string& path() const { return dir.path(); }
  /// The template file with extension `ext` (".shp", ".dbf", ...).
  std::string templateFile(const char* ext) const { return path() + "/NewData/point" + ext; }
  /// Writes `text` as the file `name` in the workspace folder and returns its path.
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string file = path() + "/" + name;
    WriteBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
    return file;
  }
};

} // namespace testing_support
