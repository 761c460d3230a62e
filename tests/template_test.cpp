// The committed template layer is exactly what make-template writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/TempFolder.h"

TEST(TemplateLayer, CommittedFilesMatchTheGenerator) {
  testing_support::TempFolder out;
  const std::string command = std::string("'") + BIN_DIR + "/make-template' '" + out.path() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string committed = std::string(FIXTURE_DIR) + "/../../NewData/";
  for (const char* name : {"point.shp", "point.shx", "point.dbf", "point.prj", "point.cpg"}) {
    const auto expected = testing_support::ReadBytes(out.path() + "/" + name);
    EXPECT_FALSE(expected.empty()) << name;
    EXPECT_EQ(testing_support::ReadBytes(committed + name), expected) << name;
  }
}
