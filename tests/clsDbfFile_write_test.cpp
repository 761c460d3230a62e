// Writing a table whose records go back partly as read and partly made anew: the records that
// keep their bytes are written straight from the loaded file, in runs, and everything around
// them must land in order and exactly as record-by-record writing would put it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Today.h"
#include "shapefile/clsDbfFile.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ID N5 and NAME C10: records are 16 bytes.
Bytes Table(const std::vector<std::string>& records) {
  Bytes bytes(32, 0);
  bytes[0] = 0x03;
  bytes[4] = static_cast<std::uint8_t>(records.size());
  bytes[8] = 32 * 2 + 33;
  bytes[10] = 16;
  const auto descriptor = [&](const char* name, char type, std::uint8_t length) {
    Bytes d(32, 0);
    for (int i = 0; name[i] != 0; ++i)
      d[i] = static_cast<std::uint8_t>(name[i]);
    d[11] = static_cast<std::uint8_t>(type);
    d[16] = length;
    bytes.insert(bytes.end(), d.begin(), d.end());
  };
  descriptor("ID", 'N', 5);
  descriptor("NAME", 'C', 10);
  bytes.push_back(0x0D);
  for (const std::string& r : records)
    bytes.insert(bytes.end(), r.begin(), r.end());
  bytes.push_back(0x1A);
  return bytes;
}

std::string Record(char flag, int id, const std::string& name) {
  std::string id5 = std::to_string(id);
  id5.insert(0, 5 - id5.size(), ' ');
  std::string name10 = name;
  name10.resize(10, ' ');
  return std::string(1, flag) + id5 + name10;
}

TEST(DbfWrite, RecordsKeptAsReadAndRecordsMadeAnewLandInOrder) {
  platform::SetTodayOverride(platform::CivilDate{2024, 6, 7});
  const std::string ten = "\x93\x5F\x81\x40\x8A\xEE"; // code page 932 text that reads back
  const std::string odd = "\x87\x9A";                 // a second code of U+2235, not preferred
  const std::vector<std::string> read = {
      Record(' ', 1, "A"),        Record(' ', 2, "B"), Record('*', 3, "DELETED"),
      Record('X', 4, "ODD FLAG"), Record(' ', 5, ten), Record(' ', 6, odd + "Q"),
      Record(' ', 7, "TO EDIT"),  Record(' ', 8, "H"), Record(' ', 9, "I"),
      Record(' ', 10, "J"),
  };
  testing_support::TempFolder dir;
  const std::string path = dir.path() + "/t.dbf";
  {
    const Bytes bytes = Table(read);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  }
  clsDbfFile table(platform::NativeFileSystem());
  ASSERT_TRUE(table.Init(path));
  ASSERT_TRUE(table.FileRead());
  ASSERT_TRUE(table.Delete(2));
  ASSERT_TRUE(table.Delete(8));                     // the record read as number 9
  ASSERT_TRUE(table.Edit("NAME=EDITED", 6, false)); // the record read as number 7
  ASSERT_TRUE(table.Add("NAME=NEW"));
  ASSERT_TRUE(table.FileWrite());

  // Records read from the file go back as read, a deleted one too, flags and all.
  const std::vector<std::string> written = {
      Record(' ', 1, "A"),  Record('*', 3, "DELETED"), Record('X', 4, "ODD FLAG"),
      Record(' ', 5, ten),  Record(' ', 6, odd + "Q"), Record(' ', 7, "EDITED"),
      Record(' ', 8, "H"), // kept as read, but no longer next to the record kept after it
      Record(' ', 10, "J"), Record(' ', 11, "NEW"),
  };
  Bytes expected = Table(written);
  expected[1] = 124; // 2024
  expected[2] = 6;
  expected[3] = 7;
  Bytes actual;
  ASSERT_TRUE(platform::NativeFileSystem().ReadWholeFile(path, actual));
  EXPECT_EQ(actual, expected);
  platform::SetTodayOverride(std::nullopt);
}

TEST(DbfWrite, RecordsAlternatingBetweenKeptAndMadeAllLandInOrder) {
  std::vector<std::string> read, written;
  for (int i = 1; i <= 5000; ++i) {
    // Every third record is replaced by an edit, which makes it anew.
    read.push_back(Record(' ', i, "R" + std::to_string(i)));
    written.push_back(Record(' ', i, (i % 3 == 0 ? "E" : "R") + std::to_string(i)));
  }
  testing_support::TempFolder dir;
  const std::string path = dir.path() + "/t.dbf";
  Bytes bytes = Table(read);
  bytes[4] = 5000 & 0xFF; // the record count, which Table keeps to one byte
  bytes[5] = 5000 >> 8;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  clsDbfFile table(platform::NativeFileSystem());
  ASSERT_TRUE(table.Init(path) && table.FileRead());
  for (int i = 3; i <= 5000; i += 3) {
    ASSERT_TRUE(table.Edit("NAME=E" + std::to_string(i), i, false));
  }
  ASSERT_TRUE(table.FileWrite());
  Bytes expected = Table(written), actual;
  expected[4] = bytes[4];
  expected[5] = bytes[5];
  ASSERT_TRUE(platform::NativeFileSystem().ReadWholeFile(path, actual));
  ASSERT_EQ(actual.size(), expected.size());
  // From byte 4 on: bytes 1-3 hold the date of writing.
  EXPECT_TRUE(std::equal(actual.begin() + 4, actual.end(), expected.begin() + 4));
}

TEST(DbfWrite, ATableChangedInPlaceSinceItWasReadIsNotWrittenOver) {
  testing_support::TempFolder dir;
  const std::string path = dir.path() + "/t.dbf";
  const Bytes bytes = Table({Record(' ', 1, "A"), Record(' ', 2, "B")});
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  clsDbfFile table(platform::NativeFileSystem());
  ASSERT_TRUE(table.Init(path) && table.FileRead());
  ASSERT_EQ(table.Value(2, "NAME"), "B         ");
  ASSERT_TRUE(table.Add("NAME=C"));
  // Another program appends to the file in place: the records read are no longer there as
  // read, so they are neither handed out nor written over what the other program wrote.
  std::ofstream(path, std::ios::binary | std::ios::app) << "more";
  Bytes changed;
  ASSERT_TRUE(platform::NativeFileSystem().ReadWholeFile(path, changed));
  EXPECT_EQ(table.Value(2, "NAME"), std::nullopt);
  EXPECT_EQ(table.Value(3, "NAME"), "C");
  EXPECT_FALSE(table.FileWrite());
  Bytes after;
  ASSERT_TRUE(platform::NativeFileSystem().ReadWholeFile(path, after));
  EXPECT_EQ(after, changed);
  // Read again, the table is whole again.
  ASSERT_TRUE(table.FileRead());
  EXPECT_EQ(table.Value(2, "NAME"), "B         ");
}

// The same table written through a file system that only knows whole-buffer writes.
class WholeWritesOnly final : public platform::FileSystem {
public:
  int writes = 0;
  bool FolderExists(const std::string& p) override { return posix().FolderExists(p); }
  bool CreateFolder(const std::string& p) override { return posix().CreateFolder(p); }
  bool PlainFileExists(const std::string& p) override { return posix().PlainFileExists(p); }
  bool IsReadOnly(const std::string& p) override { return posix().IsReadOnly(p); }
  bool DeleteFile(const std::string& p) override { return posix().DeleteFile(p); }
  bool CopyFile(const std::string& a, const std::string& b) override {
    return posix().CopyFile(a, b);
  }
  bool ReadWholeFile(const std::string& p, std::vector<std::uint8_t>& bytes) override {
    return posix().ReadWholeFile(p, bytes);
  }
  bool WriteWholeFile(const std::string& p, std::span<const std::uint8_t> bytes) override {
    ++writes;
    return posix().WriteWholeFile(p, bytes);
  }
  bool Rename(const std::string& a, const std::string& b) override { return posix().Rename(a, b); }

private:
  static platform::FileSystem& posix() { return platform::NativeFileSystem(); }
};

TEST(DbfWrite, AFileSystemWithoutPieceWritesGetsTheSameBytesInOneWrite) {
  testing_support::TempFolder dir;
  const std::string a = dir.path() + "/a.dbf", b = dir.path() + "/b.dbf";
  const Bytes bytes = Table({Record(' ', 1, "A"), Record('*', 2, "B"), Record(' ', 3, "C")});
  for (const std::string& p : {a, b}) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  }
  WholeWritesOnly files;
  clsDbfFile first(platform::NativeFileSystem()), second(files);
  ASSERT_TRUE(first.Init(a) && first.FileRead() && first.Add("NAME=X") && first.FileWrite());
  ASSERT_TRUE(second.Init(b) && second.FileRead() && second.Add("NAME=X") && second.FileWrite());
  EXPECT_EQ(files.writes, 1);
  Bytes written, joined;
  ASSERT_TRUE(platform::NativeFileSystem().ReadWholeFile(a, written));
  ASSERT_TRUE(platform::NativeFileSystem().ReadWholeFile(b, joined));
  EXPECT_EQ(written, joined);
}

#if !defined(_WIN32)
// Long runs of records kept as read are copied from the file where they lie; a deleted record
// splits a run in two, and neither half may take the gap along. The table before and after is
// written by GDAL, a writer of its own: the bytes must be the same but for the date.
TEST(DbfWrite, LongRunsWithAGapMatchAnIndependentWriter) {
  constexpr int kRecords = 3000; // of 66 bytes: runs of about a thousand are 64 KiB long
  const std::vector<std::vector<int>> gaps = {{1500}, {700, 2300}, {1, kRecords}};
  for (const auto& deleted : gaps) {
    SCOPED_TRACE(deleted.front());
    testing_support::TempFolder dir;
    const auto writeWithGdal = [&](const std::string& name, const std::vector<int>& leftOut) {
      std::ofstream csv(dir.path() + "/" + name + ".csv");
      csv << "ID,NAME\n";
      for (int i = 1; i <= kRecords; ++i) {
        if (std::find(leftOut.begin(), leftOut.end(), i) == leftOut.end())
          csv << i << ",R" << i << "\n";
      }
      std::ofstream(dir.path() + "/" + name + ".csvt") << "\"Integer(5)\",\"String(60)\"\n";
      csv.close();
      const std::string command = "cd '" + dir.path() + "' && ogr2ogr -f 'ESRI Shapefile' " + name +
                                  ".dbf " + name + ".csv >/dev/null 2>&1";
      return std::system(command.c_str()) == 0;
    };
    ASSERT_TRUE(writeWithGdal("before", {}));
    ASSERT_TRUE(writeWithGdal("after", deleted));
    clsDbfFile table(platform::NativeFileSystem());
    ASSERT_TRUE(table.Init(dir.path() + "/before.dbf") && table.FileRead());
    ASSERT_EQ(table.RecordCount(), kRecords);
    // From the last, so that each number still names the record read as that number.
    for (auto n = deleted.rbegin(); n != deleted.rend(); ++n)
      ASSERT_TRUE(table.Delete(*n));
    ASSERT_TRUE(table.FileWrite());
    Bytes written, expected;
    ASSERT_TRUE(platform::NativeFileSystem().ReadWholeFile(dir.path() + "/before.dbf", written));
    ASSERT_TRUE(platform::NativeFileSystem().ReadWholeFile(dir.path() + "/after.dbf", expected));
    ASSERT_EQ(written.size(), expected.size());
    // From byte 4 on: bytes 1-3 hold the date of writing.
    const auto first = std::mismatch(written.begin() + 4, written.end(), expected.begin() + 4);
    EXPECT_TRUE(first.first == written.end())
        << "first difference at byte " << (first.first - written.begin());
  }
}
#endif

} // namespace
