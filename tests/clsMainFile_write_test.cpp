// The main file writes the records it still holds as read straight from the file it read: a
// file changed in place since then must not be written over with a mix of the two.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "shapefile/clsMainFile.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Read(const std::string& path) {
  Bytes bytes;
  platform::NativeFileSystem().ReadWholeFile(path, bytes);
  return bytes;
}

TEST(MainFileWrite, AFileChangedInPlaceSinceItWasReadIsNotWrittenOver) {
  testing_support::TempFolder dir;
  const std::string path = dir.path() + "/points.shp";
  const Bytes original = Read(std::string(FIXTURE_DIR) + "/shp/points.shp");
  ASSERT_GT(original.size(), 100u);
  platform::NativeFileSystem().WriteWholeFile(path, original);

  clsMainFile file(platform::NativeFileSystem());
  ASSERT_TRUE(file.Init(path) && file.FileRead());
  ASSERT_EQ(file.AddPoint({1.5, 2.5}), 10);
  std::ofstream(path, std::ios::binary | std::ios::app) << "tail";
  const Bytes changed = Read(path);
  EXPECT_FALSE(file.FileWrite());
  EXPECT_EQ(Read(path), changed);

  // Read again, it writes the file as read plus the new point.
  ASSERT_TRUE(file.Init(path));
  platform::NativeFileSystem().WriteWholeFile(path, original);
  ASSERT_TRUE(file.FileRead());
  ASSERT_EQ(file.AddPoint({1.5, 2.5}), 10);
  ASSERT_TRUE(file.FileWrite());
  const Bytes written = Read(path);
  ASSERT_EQ(written.size(), original.size() + 28);
  EXPECT_TRUE(std::equal(original.begin() + 100, original.end(), written.begin() + 100));
}

} // namespace
