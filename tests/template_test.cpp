// The committed template layer is exactly what make-template writes.
#include <gtest/gtest.h>

#include <string>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

TEST(TemplateLayer, CommittedFilesMatchTheGenerator) {
  testing_support::TempFolder out;
  const std::string program = std::string(BIN_DIR) + "/make-template" + testsupport::kProgramSuffix;
  ASSERT_EQ(testsupport::RunProgram(program, {out.path()}), 0);
  const std::string committed = std::string(FIXTURE_DIR) + "/../../NewData/";
  for (const char* name : {"point.shp", "point.shx", "point.dbf", "point.prj", "point.cpg"}) {
    const auto expected = testing_support::ReadBytes(out.path() + "/" + name);
    EXPECT_FALSE(expected.empty()) << name;
    EXPECT_EQ(testing_support::ReadBytes(committed + name), expected) << name;
  }
}
