// The committed template layer is exactly what make-template writes, and make-template
// reads its command line as the other programs do.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

TEST(TemplateLayer, CommittedFilesMatchTheGenerator) {
  testing_support::TempFolder out;
  const std::string program = std::string(BIN_DIR) + "/make-template" + testsupport::kProgramSuffix;
  ASSERT_EQ(testsupport::RunProgram(program, {out.path()}), 0);
  const std::string committed = std::string(FIXTURE_DIR) + "/../../NewData/";
  for (const char* name : {"point.shp", "point.shx", "point.dbf", "point.prj", "point.cpg"}) {
    const auto expected = testing_support::ReadBytes(out.path() + "/" + name);
    // Two empty results would compare equal on the next line, so emptiness has to fail by itself.
    EXPECT_FALSE(expected.empty()) << name;
    EXPECT_EQ(testing_support::ReadBytes(committed + name), expected) << name;
  }
}

TEST(TemplateLayer, OptionsAndWrongCommandLinesWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says; // on standard output, or standard error when the status is not 0
  };
  // Status 2 goes with a wrong command line. --help counts only when it stands alone: with x after
  // it, the usage goes to standard error. A lone -- ends the options but leaves no folder, so it
  // is wrong too.
  const Case cases[] = {
      {{"--help"}, 0, "usage: make-template FOLDER"},
      {{"-h"}, 0, "usage: make-template FOLDER"},
      {{"--version"}, 0, "make-template "},
      {{}, 2, "usage:"},
      {{"--versoin"}, 2, "unknown option --versoin"},
      {{"a", "b"}, 2, "usage:"},
      {{"--"}, 2, "usage:"},
      {{"--help", "x"}, 2, "usage:"},
  };
  const std::string program = std::string(BIN_DIR) + "/make-template" + testsupport::kProgramSuffix;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    testing_support::TempFolder work;
    testsupport::Redirection files;
    files.output = work.path() + "/out.txt";
    files.error = work.path() + "/err.txt";
    // A relative folder name would be made under the working folder, which is where the checks at
    // the end look.
    files.workingFolder = work.path();
    const int status =
        testsupport::WaitProgram(testsupport::StartRedirected(program, c.args, files));
    EXPECT_EQ(status, c.status);
    // The expected status picks the stream, not the one the run ended with.
    std::ifstream said(c.status == 0 ? files.output : files.error);
    std::stringstream text;
    text << said.rdbuf();
    // A part of the text is enough: "make-template " matches whatever follows it.
    EXPECT_NE(text.str().find(c.says), std::string::npos) << text.str();
    // Nothing but the two captured streams: no folder named after an option, no layer.
    EXPECT_FALSE(testing_support::Exists(work.path() + "/--version"));
    EXPECT_FALSE(testing_support::Exists(work.path() + "/point.shp"));
  }
}

TEST(TemplateLayer, AFolderNamedLikeAnOptionAfterTheMarker) {
  testing_support::TempFolder work;
  // The child gets the relative name -t, which together with its working folder is this same path.
  const std::string folder = work.path() + "/-t";
  ASSERT_TRUE(platform::NativeFileSystem().CreateFolder(folder));
  testsupport::Redirection files;
  files.workingFolder = work.path();
  const std::string program = std::string(BIN_DIR) + "/make-template" + testsupport::kProgramSuffix;
  EXPECT_EQ(testsupport::WaitProgram(testsupport::StartRedirected(program, {"--", "-t"}, files)),
            0);
  // Status 0 alone would not show where the layer went, so one of its files is looked for in the
  // folder itself.
  EXPECT_FALSE(testing_support::ReadBytes(folder + "/point.dbf").empty());
}
