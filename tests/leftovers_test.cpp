// What runs that died leave behind is removed by a later run, but a leftover that cannot be
// removed now (another program holds it: a scanner, a backup agent) never stops a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/LayerSnapshot.h"
#include "support/TempFolder.h"

namespace {

using testing_support::Exists;
using testing_support::TempFolder;

TEST(Leftovers, ALeftoverThatCannotBeRemovedIsLeftForALaterRun) {
  struct Case {
    const char* where; ///< the folder of the leftover, in the user's folder
    const char* name;
  };
  const Case cases[] = {
      {"", "point.dbf.tmp-abc123"}, // a whole-file write's temporary name
      {"", "point.shp.tmp-zz9zz9"},
      {"Temp/", "point.shx.tmp-q1w2e3"}, // one in the work folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder program;
    testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", program.path() + "/NewData");
    platform::ScopedMessageSink quiet{[](const platform::Message&) {}};
    testsupport::FaultInjectingFileSystem files;
    const auto run = [&](const char* point) {
      return basMain::Main(files, program.path(), {"a", point, "-54395.672", "30965.011"});
    };
    ASSERT_EQ(run("P1"), 0);
    const std::string leftover = program.path() + "/a/" + c.where + c.name;
    testing_support::WriteBytes(leftover, {'x'});
    files.FailIf([&](const testsupport::FileOperation& op) { return op.path == leftover; });
    EXPECT_EQ(run("P2"), 0);
    EXPECT_TRUE(Exists(leftover));
    files.FailIf({});
    EXPECT_EQ(run("P3"), 0);
    EXPECT_FALSE(Exists(leftover));
  }
}

} // namespace
