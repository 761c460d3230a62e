// The smallest inputs that showed each fault the fuzz targets found, kept so it stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/CommandLine.h"
#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "shapefile/clsDbfFile.h"
#include "support/EditLayerFiles.h"
#include "support/TempFolder.h"

namespace {

struct RefusedLine {
  std::string argumentText;
  const char* fault;
};

} // namespace

// Each line was once accepted although carrying it out would have gone wrong.
TEST(FuzzFindings, CommandLinesThatCannotBeCarriedOutAreRefused) {
  const RefusedLine lines[] = {
      // "USER=a=" holds two "=", so the attribute string lost its USER pair.
      {"a= P 0 0", "a user name with \"=\" loses the USER attribute"},
      // No folder name holds more than 255 bytes: the run could only fail later.
      {std::string(256, 'u') + " P 0 0", "a user name too long for a folder"},
  };
  for (const auto& c : lines) {
    std::string why;
    EXPECT_FALSE(basMain::CheckWords(basMain::SplitWords(c.argumentText), why)) << c.fault;
    EXPECT_FALSE(why.empty()) << c.fault;
  }
  std::string why;
  EXPECT_TRUE(basMain::CheckWords({std::string(255, 'u'), "P", "0", "0"}, why)) << why;
}

// Field names "?" and a lone lead byte (0x87) read as "?" and U+FFFD, two names. Written back
// through code page 932 both became "?", and the table no longer loaded.
TEST(FuzzFindings, FieldNamesThatAreNotCodePage932GoBackAsRead) {
  testsupport::Bytes table(32, 0);
  table[0] = 0x03;
  table[8] = 32 + 2 * 32 + 1; // HeaderLength
  table[10] = 1 + 2 + 2;      // RecordLength
  for (const std::uint8_t nameByte : {std::uint8_t{'?'}, std::uint8_t{0x87}}) {
    testsupport::Bytes descriptor(32, 0);
    descriptor[0] = nameByte;
    descriptor[11] = 'C';
    descriptor[16] = 2;
    table.insert(table.end(), descriptor.begin(), descriptor.end());
  }
  table.push_back(0x0D);
  table.push_back(0x1A);

  testing_support::TempFolder dir;
  const std::string path = dir.path() + "/names.dbf";
  testsupport::WriteBytes(path, table);
  clsDbfFile dbf(platform::NativeFileSystem());
  ASSERT_TRUE(dbf.Init(path) && dbf.FileRead());
  ASSERT_EQ(dbf.Fields().size(), 2u);
  ASSERT_TRUE(dbf.FileWrite());

  const auto written = testsupport::ReadBytes(path);
  ASSERT_TRUE(written && written->size() == table.size());
  EXPECT_EQ((*written)[32], '?');
  EXPECT_EQ((*written)[64], 0x87);
  clsDbfFile again(platform::NativeFileSystem());
  EXPECT_TRUE(again.Init(path) && again.FileRead()) << "the written table does not load";
}

// A table with a field of width 0 loads while it has no records, but once it has one it no
// longer loads. Adding a record to it wrote a layer that could not be opened again.
TEST(FuzzFindings, ATableWithAFieldOfWidthZeroTakesNoRecord) {
  testsupport::Bytes table(32, 0);
  table[0] = 0x03;
  table[8] = 32 + 2 * 32 + 1; // HeaderLength
  table[10] = 1 + 4 + 0;      // RecordLength
  for (const char* name : {"ID", "EMPTY"}) {
    testsupport::Bytes descriptor(32, 0);
    std::copy(name, name + std::string(name).size(), descriptor.begin());
    descriptor[11] = 'C';
    descriptor[16] = name[0] == 'I' ? 4 : 0;
    table.insert(table.end(), descriptor.begin(), descriptor.end());
  }
  table.push_back(0x0D);
  table.push_back(0x1A);

  testing_support::TempFolder dir;
  const std::string path = dir.path() + "/empty-field.dbf";
  testsupport::WriteBytes(path, table);
  clsDbfFile dbf(platform::NativeFileSystem());
  ASSERT_TRUE(dbf.Init(path) && dbf.FileRead());
  const auto misfit = dbf.AddMisfit("ID=1", true);
  ASSERT_TRUE(misfit.has_value());
  EXPECT_EQ(misfit->FieldName, "EMPTY");
  EXPECT_FALSE(dbf.Add("ID=1", true));
  EXPECT_FALSE(dbf.Add(""));
  EXPECT_EQ(dbf.RecordCount(), 0);
}
