/*
 * Drives clsDbfFile through real table files in a temporary folder and compares what it holds and
 * writes with bytes known beforehand. Tables come from stored samples or are put together by
 * BuildTable and Row; a test then calls Init, FileRead, the record operations and FileWrite, in
 * that order. Add, Edit and Delete change only the table in memory, so results are read through
 * Value or, after FileWrite, from the file itself. Records count from 1, and std::nullopt stands
 * for a value that is absent, which differs from an empty one. Today is fixed at 7 March 2005, so
 * written headers carry 105, 3, 7 in bytes 1 to 3.
 */
#include "shapefile/clsDbfFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Today.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::ReadBytes;
using testing_support::TempFolder;

const std::string kFixtures = std::string(FIXTURE_DIR) + "/dbf/";

// ---------------------------------------------------------------------------------------------
// Building small tables byte by byte, for the cases no tool writes.

struct FieldDef {
  std::string name; // code page 932 bytes, at most 11
  char type = 'C';
  std::uint8_t length = 1;
  std::uint8_t decimals = 0;
};

// Stores the low `width` bytes of the value, lowest first: 1000 (0x3E8) in two bytes becomes E8
// 03. The vector is not enlarged, so at + width must not pass its end.
void PutLE(Bytes& bytes, size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i)
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A table of `fields` and `records` (flag byte and field bytes, exactly as stored). The header
// counts default to what the fields and records make.
Bytes BuildTable(const std::vector<FieldDef>& fields, const std::vector<std::string>& records,
                 std::optional<std::int32_t> recordCount = std::nullopt,
                 std::optional<std::int16_t> headerLength = std::nullopt, bool endOfFile = true) {
  // The fixed part of the header is 32 bytes, all zero at first, so whatever is not set below,
  // such as the language driver at byte 29, stays 0 unless a test fills it in.
  Bytes bytes(32, 0);
  bytes[0] = 0x03;
  // Starts at 1 for the flag byte that stands before the fields of each record.
  int recordLength = 1;
  for (const FieldDef& f : fields)
    recordLength += f.length;
  // The cast keeps the bit pattern, so a test can store a negative count: -3 becomes FD FF FF FF.
  // The count is not checked against the records given.
  PutLE(bytes, 4,
        static_cast<std::uint32_t>(recordCount.value_or(static_cast<std::int32_t>(records.size()))),
        4);
  // By default 32 bytes of header, 32 for each field and 1 for the terminator: two fields give 97.
  // A test passes another length to describe a gap or a damaged header.
  PutLE(bytes, 8,
        static_cast<std::uint16_t>(
            headerLength.value_or(static_cast<std::int16_t>(32 * fields.size() + 33))),
        2);
  PutLE(bytes, 10, static_cast<std::uint16_t>(recordLength), 2);
  for (const FieldDef& f : fields) {
    // Zero-filled, so a short name is followed by zeros. A name of 11 bytes fills its place
    // entirely and has no zero after it, a case the reader must handle.
    Bytes descriptor(32, 0);
    std::memcpy(descriptor.data(), f.name.data(), std::min<size_t>(f.name.size(), 11));
    descriptor[11] = static_cast<std::uint8_t>(f.type);
    descriptor[16] = f.length;
    descriptor[17] = f.decimals;
    bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
  }
  bytes.push_back(0x0D);
  for (const std::string& r : records)
    bytes.insert(bytes.end(), r.begin(), r.end());
  if (endOfFile)
    bytes.push_back(0x1A);
  return bytes;
}

// A record: flag byte, then each value left-aligned in its field (values must fit).
std::string Row(const std::vector<FieldDef>& fields, const std::vector<std::string>& values,
                char flag = ' ') {
  // Values missing from the list become blanks. Nothing is right-aligned here, so numbers are
  // passed with their leading blanks, as in "    1"; a value too long would be cut by the resize.
  std::string row(1, flag);
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string value = i < values.size() ? values[i] : "";
    value.resize(fields[i].length, ' ');
    row += value;
  }
  return row;
}

// Binary mode keeps bytes such as 0x0A as they are on systems that translate line ends. The stream
// closes on return, so the file is complete before a table reads it.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Takes the length explicitly, so zero bytes are kept in the string. There is no range check: at +
// length must lie within the bytes.
std::string Text(const Bytes& bytes, size_t at, size_t length) {
  return std::string(reinterpret_cast<const char*>(bytes.data()) + at, length);
}

// The point table the record operations are tried on: ID, TENNAME, X, USER.
const std::vector<FieldDef> kPointFields = {
    {"ID", 'N', 5, 0}, {"TENNAME", 'C', 10}, {"X", 'N', 12, 3}, {"USER", 'C', 8}};

// Googletest makes a new object of this class for each test, so each has its own folder and no
// files pass from one to the next.
class DbfTest : public testing::Test {
protected:
  // The override is set through a free function and not held by this object, so it would outlast
  // the test if TearDown did not clear it.
  void SetUp() override { platform::SetTodayOverride(platform::CivilDate{2005, 3, 7}); }
  void TearDown() override { platform::SetTodayOverride(std::nullopt); }

  std::string PathFor(const std::string& name) const { return folder_.path() + "/" + name; }

  // Writes `bytes` as a table file and loads it into `table`.
  std::string Load(clsDbfFile& table, const Bytes& bytes, const std::string& name = "t.dbf") {
    const std::string path = PathFor(name);
    WriteFile(path, bytes);
    // These are EXPECT and not ASSERT because the fatal macros return without a value, which a
    // function returning a string cannot do. A failed load is recorded and the test goes on.
    EXPECT_TRUE(table.Init(path));
    EXPECT_TRUE(table.FileRead());
    return path;
  }

  // A copy of fixture `name` in the temporary folder, loaded into `table`.
  std::string LoadFixture(clsDbfFile& table, const std::string& name) {
    // Works on a copy, so tests that write the table leave the stored sample as it was.
    return Load(table, ReadBytes(kFixtures + name), name);
  }

  // The point table with records whose IDs are 1, 2, 3.
  std::string LoadPoints(clsDbfFile& table) {
    // A record here takes 1 + 5 + 10 + 12 + 8 = 36 bytes, the size used wherever these tests look
    // at written point records.
    return Load(
        table, BuildTable(kPointFields, {Row(kPointFields, {"    1", "1001A", "      12.500", "a"}),
                                         Row(kPointFields, {"    2", "B", "       1.000", "b"}),
                                         Row(kPointFields, {"    3", "C", "       2.000", "c"})}));
  }

  // The bytes of record `n` (1-based) of a written table.
  static std::string WrittenRecord(const Bytes& file, size_t fields, size_t recordBytes, int n) {
    // Record 1 starts right after the terminator: with 4 fields and 36-byte records, record 2 is
    // at 32 + 128 + 1 + 36 = 197. This holds only for tables without a gap after the terminator.
    return Text(file, 32 + 32 * fields + 1 + recordBytes * static_cast<size_t>(n - 1), recordBytes);
  }

  TempFolder folder_;
};

// ---------------------------------------------------------------------------------------------
// Reading and writing whole tables.

TEST_F(DbfTest, ReadsTheShapelibTableWithItsDeletedRecordAndElevenByteName) {
  clsDbfFile table(platform::NativeFileSystem());
  LoadFixture(table, "shapelib.dbf");
  const clsDbfHeader* header = table.Header();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->Info, 0x03);
  // The header gives the year byte as stored, 95, with no century added.
  EXPECT_EQ(header->UpDateY, 95);
  EXPECT_EQ(header->UpDateM, 7);
  EXPECT_EQ(header->UpDateD, 26);
  EXPECT_EQ(header->RecordCount, 4);
  // 225 is 32 + 6 * 32 + 1: the six fields and no gap after the terminator.
  EXPECT_EQ(header->HeaderLength, 225);
  EXPECT_EQ(header->RecordLength, 68);
  EXPECT_EQ(header->LangDriverID, 0x57);

  const auto& fields = table.Fields();
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_EQ(fields[0].FieldName, "ID");
  EXPECT_EQ(fields[0].FieldType, 'N');
  EXPECT_EQ(fields[2].FieldLength, 12);
  EXPECT_EQ(fields[2].SyosuLength, 3);
  EXPECT_EQ(fields[5].FieldName, "ELEVATION_M");

  EXPECT_EQ(table.RecordCount(), 4);
  EXPECT_EQ(table.Value(1, "ID"), "    1");
  // Values read from a file keep their padding. The field has 20 bytes and the two characters take
  // two each in code page 932, which leaves 16 blanks.
  EXPECT_EQ(table.Value(1, "TENNAME"), "東京" + std::string(16, ' '));
  // Field names are found whatever their case.
  EXPECT_EQ(table.Value(1, "tenname"), table.Value(1, "TENNAME"));
  // Half-width katakana take one byte each, so two of them and six blanks fill the 8 bytes.
  EXPECT_EQ(table.Value(1, "ELEVATION_M"), "ｱｲ      ");
  // The deleted record still has its number, 2, but none of its values can be read. The records
  // after it are therefore not renumbered by loading.
  for (const clsDbfField& field : fields)
    EXPECT_EQ(table.Value(2, field.FieldName), std::nullopt);
  EXPECT_EQ(table.Value(3, "USER"), "山田      ");
  EXPECT_EQ(table.Value(4, "TENNAME"), "Pあい" + std::string(15, ' '));
  EXPECT_EQ(table.Value(5, "ID"), std::nullopt);
  EXPECT_EQ(table.Value(1, "NOSUCH"), std::nullopt);
}

TEST_F(DbfTest, WritesTheShapelibTableBackWithTodayAndTheDeletedRecordAsRead) {
  clsDbfFile table(platform::NativeFileSystem());
  const std::string path = LoadFixture(table, "shapelib.dbf");
  ASSERT_TRUE(table.FileWrite());

  // Only the date changes: the deleted record keeps its flag and its bytes.
  Bytes expected = ReadBytes(kFixtures + "shapelib.dbf");
  // The year is stored as its last two digits plus 100: 2005 gives 5 + 100.
  expected[1] = 105;
  expected[2] = 3;
  expected[3] = 7;
  // Offset 225 + 68 is the flag byte of record 2. Checking it first makes sure that the sample
  // really has a deleted record, without which the comparison below would prove less.
  ASSERT_EQ(expected[225 + 68], '*');
  EXPECT_EQ(ReadBytes(path), expected);

  // Writing changes nothing held: the date read stays, and the table can be written again.
  EXPECT_EQ(table.Header()->UpDateY, 95);
  EXPECT_EQ(table.Header()->RecordCount, 4);
  // A second write must give the same bytes, so writing may not alter the records or counts in
  // memory.
  ASSERT_TRUE(table.FileWrite());
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(DbfTest, ReadsAndWritesBackTheGdalTableWithJapaneseNames) {
  clsDbfFile table(platform::NativeFileSystem());
  const std::string path = LoadFixture(table, "gdal.dbf");
  ASSERT_EQ(table.Fields().size(), 6u);
  // Names come out as UTF-8 like values do, and the same text then serves to look the field up.
  EXPECT_EQ(table.Fields()[5].FieldName, "標高");
  EXPECT_EQ(table.Value(1, "TENNAME"), "東京タワー" + std::string(10, ' '));
  // Four half-width katakana take a byte each and the circled digit two, so 6 bytes of text leave
  // 14 blanks in the field of 20.
  EXPECT_EQ(table.Value(3, "TENNAME"), "ｶﾀｶﾅ①" + std::string(14, ' '));
  EXPECT_EQ(table.Value(3, "USER"), "鈴木      ");
  EXPECT_EQ(table.Value(1, "標高"), "   12.25");

  ASSERT_TRUE(table.FileWrite());
  Bytes expected = ReadBytes(kFixtures + "gdal.dbf");
  expected[1] = 105;
  expected[2] = 3;
  expected[3] = 7;
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(DbfTest, AnEmptyTableReadsWithoutRecordsAndWritesHeaderDescriptorsAndMarks) {
  clsDbfFile table(platform::NativeFileSystem());
  const std::string path = LoadFixture(table, "empty.dbf");
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_EQ(table.Fields().size(), 2u);
  ASSERT_TRUE(table.FileWrite());
  Bytes expected = ReadBytes(kFixtures + "empty.dbf");
  expected[1] = 105;
  expected[2] = 3;
  expected[3] = 7;
  EXPECT_EQ(ReadBytes(path), expected);
  // 98 bytes: the header, two descriptors, then the terminator and the end-of-file byte. This also
  // checks that the sample itself has nothing after them.
  EXPECT_EQ(expected.size(), 32u + 2 * 32 + 2);
}

TEST_F(DbfTest, KeepsTheFlagBytesAndZeroesTheReservedOnes) {
  const std::vector<FieldDef> fields = {{"NAME", 'C', 3}};
  Bytes bytes = BuildTable(fields, {Row(fields, {"abc"})});
  bytes[0] = 0x8B;  // Info
  bytes[14] = 0x01; // TranFlg
  bytes[15] = 0x02; // AngoFlg
  bytes[28] = 0x03; // MdxFlg
  bytes[29] = 0x13; // LangDriverID
  // A value other than zero is put in on purpose: had these bytes been zero already, the test
  // could not tell clearing them from copying them.
  for (size_t at : {12, 13, 16, 27, 30, 31})
    bytes[at] = 0xEE;    // reserved
  bytes[32 + 20] = 0x07; // WorkID
  bytes[32 + 31] = 0x01; // the field's MdxFlg
  for (size_t at : {12, 15, 18, 19, 21, 30})
    bytes[32 + at] = 0xEE; // reserved

  clsDbfFile table(platform::NativeFileSystem());
  const std::string path = Load(table, bytes);
  EXPECT_EQ(table.Fields()[0].WorkID, 0x07);
  ASSERT_TRUE(table.FileWrite());
  // The expectation starts from the input, so all bytes not changed below, the flags and WorkID
  // among them, must come back as they were.
  Bytes expected = bytes;
  expected[1] = 105;
  expected[2] = 3;
  expected[3] = 7;
  for (size_t at : {12, 13, 16, 27, 30, 31})
    expected[at] = 0;
  for (size_t at : {12, 15, 18, 19, 21, 30})
    expected[32 + at] = 0;
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(DbfTest, StampsTheDateAsTwoDigitYearPlusOneHundred) {
  // The bytes expected for the year are 105, 126 and 100. The year 2100 shows that the century is
  // dropped: its last two digits are 00.
  const platform::CivilDate dates[] = {{2005, 3, 7}, {2026, 12, 31}, {2100, 1, 1}};
  clsDbfFile table(platform::NativeFileSystem());
  const std::string path = LoadFixture(table, "empty.dbf");
  for (const platform::CivilDate& date : dates) {
    platform::SetTodayOverride(date);
    // One load serves all three writes, so the date must be asked for at each write and not kept
    // from the first.
    ASSERT_TRUE(table.FileWrite());
    const Bytes written = ReadBytes(path);
    EXPECT_EQ(written[1], date.year % 100 + 100);
    EXPECT_EQ(written[2], date.month);
    EXPECT_EQ(written[3], date.day);
  }
}

// Layouts of the bytes before and inside the records: each that loads is written back byte for
// byte (but for the date) with one record added in the same layout; the others are refused.
TEST_F(DbfTest, KeepsEveryLayoutItCanHoldAndRefusesTheRest) {
  const std::vector<FieldDef> fields = {{"A", 'C', 2}, {"B", 'N', 3}};
  const std::vector<std::string> rows = {Row(fields, {"ab", "  1"}), Row(fields, {"cd", "  2"})};
  // `fields` with `gap` bytes between the terminator and the first record (HeaderLength counts
  // them) and `pad` bytes after the fields of each record (RecordLength counts them).
  const auto layout = [&](std::size_t gap, std::size_t pad, const std::string& padding) {
    // The header claims 2 records while none is passed, because the records can be added only
    // after the gap bytes. The end-of-file byte is held back for the same reason.
    Bytes bytes = BuildTable(fields, {}, 2, static_cast<std::int16_t>(32 * 2 + 33 + gap), false);
    // The flag byte, the 2 + 3 bytes of the fields, then the padding. Only the low byte is set,
    // which is enough for lengths this small.
    bytes[10] = static_cast<std::uint8_t>(1 + 5 + pad);
    // The gap starts with a zero byte and goes on with changing values, so bytes lost, moved or
    // cleared in writing would show in the comparison.
    for (std::size_t i = 0; i < gap; ++i)
      bytes.push_back(static_cast<std::uint8_t>(i == 0 ? 0x00 : 0x40 + i));
    for (const std::string& row : rows) {
      bytes.insert(bytes.end(), row.begin(), row.end());
      // `padding` must hold at least `pad` characters, since that many are taken from it without a
      // check.
      bytes.insert(bytes.end(), padding.begin(), padding.begin() + static_cast<long>(pad));
    }
    bytes.push_back(0x1A);
    return bytes;
  };
  struct Case {
    const char* label;
    Bytes bytes;
    bool loads;
  };
  Bytes shortRecord = layout(0, 0, "");
  shortRecord[10] = 5; // one byte less than the fields take
  // The length becomes 65, so the terminator is looked for at byte 64, where the second descriptor
  // starts, while it really stands at byte 96.
  Bytes terminatorLate = layout(0, 0, "");
  terminatorLate[8] = 32 + 32 + 1; // HeaderLength says one field, the terminator follows two
  Bytes terminatorMissing = layout(0, 0, "");
  terminatorMissing[32 + 64] = 0x0A;
  // 81 is 32 + 32 + 17, which leaves part of a descriptor and so no whole number of fields.
  Bytes terminatorInside = layout(0, 0, "");
  terminatorInside[8] = 32 * 2 + 17; // ends inside the second descriptor
  // The length given, 1313, is far more than the file's 98 bytes.
  Bytes headerPastEnd = BuildTable(fields, {}, 0, 32 * 40 + 33);
  // The gap of 263 makes HeaderLength 97 + 263 = 360, which needs both bytes of the number; the
  // smaller gaps fit in one.
  const Case cases[] = {
      {"plain", layout(0, 0, ""), true},
      {"one byte after the terminator", layout(1, 0, ""), true},
      {"a backlink-sized gap after the terminator", layout(263, 0, ""), true},
      {"records padded", layout(0, 3, "PAD"), true},
      {"gap and padding", layout(2, 1, "\x01"), true},
      {"RecordLength shorter than the fields", shortRecord, false},
      {"terminator after HeaderLength", terminatorLate, false},
      {"no terminator", terminatorMissing, false},
      {"HeaderLength inside a descriptor", terminatorInside, false},
      {"HeaderLength past the end of the file", headerPastEnd, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = PathFor("layout.dbf");
    WriteFile(path, c.bytes);
    clsDbfFile table(platform::NativeFileSystem());
    ASSERT_TRUE(table.Init(path));
    ASSERT_EQ(table.FileRead(), c.loads) << table.LoadError();
    if (!c.loads) {
      EXPECT_FALSE(table.LoadError().empty());
      continue;
    }
    EXPECT_EQ(table.Value(2, "A"), "cd");
    EXPECT_EQ(table.Value(2, "B"), "  2");
    // The second argument turns the automatic ID off, so that the first field, A, can take its
    // value from the string.
    ASSERT_TRUE(table.Add("A=ef\tB=3", true));
    ASSERT_TRUE(table.FileWrite());

    const std::uint16_t recordLength = table.Header()->RecordLength;
    Bytes expected = c.bytes;
    expected.pop_back(); // the end-of-file byte comes after the new record
    expected[1] = 105;
    expected[2] = 3;
    expected[3] = 7;
    expected[4] = 3;
    // The new record fills the padding with blanks, while the records read from the file keep
    // their own padding bytes. The fields and the flag make up the 6 bytes subtracted.
    const std::string added = Row(fields, {"ef", "  3"}) + std::string(recordLength - 6, ' ');
    expected.insert(expected.end(), added.begin(), added.end());
    expected.push_back(0x1A);
    EXPECT_EQ(ReadBytes(path), expected);
  }
}

TEST_F(DbfTest, NegativeRecordCountReadsAsNoRecords) {
  const std::vector<FieldDef> fields = {{"A", 'C', 2}};
  clsDbfFile table(platform::NativeFileSystem());
  // The file does hold one record, but the count in the header decides. The header in memory is
  // set to 0 as well, so both counts agree.
  Load(table, BuildTable(fields, {Row(fields, {"ab"})}, -3));
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_EQ(table.Header()->RecordCount, 0);
}

TEST_F(DbfTest, RefusesTablesItCannotReadWhole) {
  const std::vector<FieldDef> fields = {{"A", 'C', 2}, {"B", 'N', 4}};
  const std::string row = Row(fields, {"ab", "1"});
  struct Case {
    const char* label;
    Bytes bytes;
  };
  // One byte short of the fixed part of the header.
  Bytes shortHeader = BuildTable(fields, {row});
  shortHeader.resize(31);
  // Cut to 96 bytes: both descriptors are whole and the file ends just where the terminator would
  // be.
  Bytes noTerminator = BuildTable(fields, {}, 0);
  noTerminator.resize(32 + 64);
  // Built without the end-of-file byte, so that the byte removed belongs to the last record,
  // leaving 6 of its 7 bytes.
  Bytes cutRecord = BuildTable(fields, {row, row}, 2, {}, false);
  cutRecord.pop_back();
  // The count 0x7FFFFFFF times 7 bytes a record does not fit in 32 bits, so a size check that
  // overflowed could let that table pass. The two Greek names show that letter case is ignored
  // beyond ASCII too.
  const Case cases[] = {
      {"empty file", {}},
      {"header cut short", shortHeader},
      {"descriptors past the end", BuildTable(fields, {}, 0, 32 * 40 + 33)},
      {"no terminator", noTerminator},
      {"more records than bytes", BuildTable(fields, {row}, 1000)},
      {"record count near the limit", BuildTable(fields, {row}, 0x7FFFFFFF)},
      {"last record cut short", cutRecord},
      {"same name in other case", BuildTable({{"Name", 'C', 1}, {"NAME", 'C', 1}}, {})},
      {"same Greek name in other case",
       BuildTable({{"\x83\xBF", 'C', 1}, {"\x83\x9F", 'C', 1}}, {})},
      {"empty field in a table with records", BuildTable({{"A", 'C', 0}}, {" "})},
  };
  for (const Case& c : cases) {
    const std::string path = PathFor("bad.dbf");
    WriteFile(path, c.bytes);
    clsDbfFile table(platform::NativeFileSystem());
    ASSERT_TRUE(table.Init(path)) << c.label;
    EXPECT_FALSE(table.FileRead()) << c.label;
    // A refused read leaves nothing half loaded, so the record operations and FileWrite refuse as
    // well, and the file on disk keeps its bytes.
    EXPECT_EQ(table.Header(), nullptr) << c.label;
    EXPECT_TRUE(table.Fields().empty()) << c.label;
    EXPECT_FALSE(table.Add("A=x")) << c.label;
    EXPECT_FALSE(table.FileWrite()) << c.label;
    EXPECT_EQ(ReadBytes(path), c.bytes) << c.label;
  }
}

TEST_F(DbfTest, AcceptsAnEmptyFieldWhenThereAreNoRecords) {
  clsDbfFile table(platform::NativeFileSystem());
  // The same zero-width field is refused above when the table has a record, so the number of
  // records decides.
  Load(table, BuildTable({{"A", 'C', 0}, {"B", 'C', 2}}, {}));
  EXPECT_EQ(table.Fields().size(), 2u);
}

TEST_F(DbfTest, InitTakesOnlyAPlainFileAndKeepsThePreviousPath) {
  const std::string good = PathFor("good.dbf");
  WriteFile(good, ReadBytes(kFixtures + "empty.dbf"));
  std::vector<std::string> bads = {std::string(), folder_.path(), PathFor("missing.dbf")};
#if !defined(_WIN32) // links of the Windows file seam: windows_file_system_test
  // The link leads to a good table, so it can only be refused for being a link.
  const std::string link = PathFor("link.dbf");
  ASSERT_EQ(::symlink(good.c_str(), link.c_str()), 0);
  bads.push_back(link);
#endif

  clsDbfFile table(platform::NativeFileSystem());
  EXPECT_FALSE(table.FileRead()); // no path yet
  for (const std::string& bad : bads) {
    EXPECT_FALSE(table.Init(bad)) << bad;
  }
  ASSERT_TRUE(table.Init(good));
  ASSERT_TRUE(table.FileRead());
  EXPECT_FALSE(table.Init(PathFor("missing.dbf")));
  EXPECT_EQ(table.Header(), nullptr); // Init clears even when it fails
  EXPECT_TRUE(table.FileRead());      // and the earlier path still holds
}

// While `failing`, fails every whole-file write; everything else goes to the real file system.
class FailingWrites final : public platform::FileSystem {
public:
  bool FolderExists(const std::string& p) override { return real.FolderExists(p); }
  bool CreateFolder(const std::string& p) override { return real.CreateFolder(p); }
  bool PlainFileExists(const std::string& p) override { return real.PlainFileExists(p); }
  bool IsReadOnly(const std::string& p) override { return real.IsReadOnly(p); }
  // Deleting, copying and renaming just report failure here, so a FileWrite that depended on them
  // would not succeed in the test that uses this class.
  bool DeleteFile(const std::string&) override { return false; }
  bool CopyFile(const std::string&, const std::string&) override { return false; }
  bool ReadWholeFile(const std::string& p, std::vector<std::uint8_t>& b) override {
    return real.ReadWholeFile(p, b);
  }
  bool WriteWholeFile(const std::string& p, std::span<const std::uint8_t> b) override {
    // Counted before the outcome is decided, so failed attempts are included and the test can see
    // how often the table tried.
    ++writes;
    return !failing && real.WriteWholeFile(p, b);
  }
  bool Rename(const std::string&, const std::string&) override { return false; }
  // Refers to the native file system without owning it; that object must outlive this one.
  platform::FileSystem& real = platform::NativeFileSystem();
  bool failing = false;
  int writes = 0;
};

TEST_F(DbfTest, AFailedWriteLeavesTheOldFileAndTheTableAsTheyWere) {
  FailingWrites files;
  clsDbfFile table(files);
  const std::string path = LoadPoints(table);
  const Bytes before = ReadBytes(path);
  // The added record exists only in memory while the write fails, so the later write shows that it
  // was not lost.
  ASSERT_TRUE(table.Add("TENNAME=new"));
  files.failing = true;
  EXPECT_FALSE(table.FileWrite());
  EXPECT_EQ(files.writes, 1);
  files.failing = false;
  EXPECT_EQ(ReadBytes(path), before);
  ASSERT_TRUE(table.FileWrite()); // still loaded: a later write succeeds
  // One more record of 36 bytes, the one added before the failed write.
  EXPECT_EQ(ReadBytes(path).size(), before.size() + 36);
}

TEST_F(DbfTest, WriteWithoutALoadedTableTouchesNothing) {
  clsDbfFile table(platform::NativeFileSystem());
  const std::string path = PathFor("keep.dbf");
  const Bytes content = ReadBytes(kFixtures + "empty.dbf");
  WriteFile(path, content);
  // Two states must refuse: no path at all, and a path whose file has not been read. In the
  // second, writing would replace a good file with an empty table.
  EXPECT_FALSE(table.FileWrite()); // no path
  ASSERT_TRUE(table.Init(path));
  EXPECT_FALSE(table.FileWrite()); // path but nothing loaded
  EXPECT_EQ(ReadBytes(path), content);
}

TEST_F(DbfTest, UnreadableBytesReadAsReplacementCharactersAndGoBackAsRead) {
  // 0x80 is no character; 0x81 at the end lacks its second byte; ED 40 is a character whose
  // preferred form is FA 5C. A record nobody changed keeps its bytes all the same.
  const std::vector<FieldDef> fields = {{"A", 'C', 4}, {"B", 'C', 2}, {"C", 'C', 2}};
  // The literals are split because B is a hex digit and would be taken into the escape before it.
  // The record is the flag, 4 bytes for A, 2 for B and 2 for C, 9 in all.
  const std::string row = std::string(" A\x80"
                                      "B\x81") +
                          "\xED\x40" + "ok";
  clsDbfFile table(platform::NativeFileSystem());
  const std::string path = Load(table, BuildTable(fields, {row}));
  // Each field is decoded by itself: 0x81 ends field A, so it becomes a replacement character and
  // does not join the first byte of field B.
  EXPECT_EQ(table.Value(1, "A"), "A\xEF\xBF\xBD"
                                 "B\xEF\xBF\xBD");
  ASSERT_TRUE(table.FileWrite());
  EXPECT_EQ(WrittenRecord(ReadBytes(path), 3, 9, 1), row);
}

// The encoding comes from the layer's .cpg (told by the caller, or found beside the table), and
// failing that from the language driver byte; a declared encoding other than code page 932 and
// UTF-8 is refused.
TEST_F(DbfTest, TakesTheEncodingTheLayerDeclares) {
  using shapefile::TableEncoding;
  struct Case {
    const char* label;
    std::optional<std::string> beside;              // the .cpg next to the table
    // The two levels differ: an empty outer value means DeclareCpg is not called, so a .cpg beside
    // the table counts; an empty inner value means it is called to say there is none, and the file
    // beside is ignored.
    std::optional<std::optional<std::string>> told; // DeclareCpg's argument, when called
    std::uint8_t driver;
    std::optional<TableEncoding> encoding; // std::nullopt: refused
  };
  // The caller's word goes before the file beside the table, and that before the driver byte. A
  // blank .cpg declares nothing, so the driver byte counts again, but a .cpg naming an unsupported
  // encoding is refused even over a good driver byte.
  const Case cases[] = {
      {"nothing declared", {}, {}, 0x00, TableEncoding::Cp932},
      {"language driver 0x13", {}, {}, 0x13, TableEncoding::Cp932},
      {"language driver 0x57", {}, {}, 0x57, TableEncoding::Cp932},
      {"language driver 0x03", {}, {}, 0x03, std::nullopt},
      {".cpg beside: UTF-8", "UTF-8", {}, 0x00, TableEncoding::Utf8},
      {".cpg beside: utf8 over driver 0x13", " utf8\n", {}, 0x13, TableEncoding::Utf8},
      {".cpg beside: blank, driver 0x13", " \r\n", {}, 0x13, TableEncoding::Cp932},
      {".cpg beside: 65001", "65001", {}, 0x00, TableEncoding::Utf8},
      {".cpg beside: Shift-JIS", "Shift-JIS", {}, 0x00, TableEncoding::Cp932},
      {".cpg beside: 1252", "1252", {}, 0x00, std::nullopt},
      {".cpg beside: EUC-JP over driver 0x13", "EUC-JP", {}, 0x13, std::nullopt},
      {"told UTF-8, nothing beside",
       {},
       std::optional<std::string>("UTF-8"),
       0x00,
       TableEncoding::Utf8},
      {"told no .cpg, UTF-8 beside", "UTF-8", std::optional<std::string>(), 0x13,
       TableEncoding::Cp932},
      {"told 932, 1252 beside", "1252", std::optional<std::string>("932"), 0x00,
       TableEncoding::Cp932},
  };
  const std::vector<FieldDef> fields = {{"T", 'C', 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    const std::string path = folder.path() + "/t.dbf";
    // These two bytes are one character in code page 932 and not valid UTF-8, yet the UTF-8 cases
    // must load: the contents of a record have no part in choosing the encoding.
    Bytes bytes = BuildTable(fields, {Row(fields, {"\x93\x8C"})});
    bytes[29] = c.driver;
    WriteFile(path, bytes);
    if (c.beside)
      WriteFile(folder.path() + "/t.cpg", Bytes(c.beside->begin(), c.beside->end()));
    clsDbfFile table(platform::NativeFileSystem());
    ASSERT_TRUE(table.Init(path));
    if (c.told)
      table.DeclareCpg(*c.told);
    ASSERT_EQ(table.FileRead(), c.encoding.has_value()) << table.LoadError();
    if (!c.encoding) {
      EXPECT_FALSE(table.LoadError().empty());
      continue;
    }
    EXPECT_EQ(table.Encoding(), *c.encoding);
  }
}

// In a UTF-8 table, text is stored as UTF-8 and widths count its bytes; a character the width
// would split is left out whole.
TEST_F(DbfTest, StoresUtf8TextInUtf8Tables) {
  struct Case {
    std::uint8_t width;
    std::string value;
    std::string stored;
  };
  // Two characters of three bytes each in a width of 5: the first takes 3, the second would need
  // bytes 4 to 6 and is left out, and two blanks fill the rest.
  const Case cases[] = {
      {6, "東京", "東京"}, {5, "東京", "東  "}, {7, "aé東", "aé東 "},
      {2, "aé", "a "},     {4, "ｶﾀｶﾅ", "ｶ "}, // three bytes each in UTF-8
      {4, "€", "€ "}, // code page 932 has no euro sign; UTF-8 has every character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::vector<FieldDef> fields = {{"T", 'C', c.width}};
    TempFolder folder;
    const std::string path = folder.path() + "/t.dbf";
    WriteFile(path, BuildTable(fields, {}));
    clsDbfFile table(platform::NativeFileSystem());
    ASSERT_TRUE(table.Init(path));
    // Told after Init and before FileRead, which is the step that settles the encoding.
    table.DeclareCpg("UTF-8");
    ASSERT_TRUE(table.FileRead());
    ASSERT_TRUE(table.Add("T=" + c.value, true));
    ASSERT_TRUE(table.FileWrite());
    EXPECT_EQ(WrittenRecord(ReadBytes(path), 1, 1 + c.width, 1), " " + c.stored);
    clsDbfFile again(platform::NativeFileSystem());
    ASSERT_TRUE(again.Init(path));
    // Nothing on disk says UTF-8 here, neither a .cpg nor the driver byte, so a new object must be
    // told again or it would read the bytes as code page 932.
    again.DeclareCpg("UTF-8");
    ASSERT_TRUE(again.FileRead());
    EXPECT_EQ(again.Value(1, "T"), c.stored);
  }
  // Bytes that are no UTF-8 read as U+FFFD and go back as they were.
  const std::vector<FieldDef> fields = {{"T", 'C', 4}};
  TempFolder folder;
  const std::string path = folder.path() + "/t.dbf";
  const std::string row = " a\xE6\x9D\xFF"; // a cut character, then a byte UTF-8 never uses
  WriteFile(path, BuildTable(fields, {row}));
  clsDbfFile table(platform::NativeFileSystem());
  ASSERT_TRUE(table.Init(path));
  table.DeclareCpg("UTF-8");
  ASSERT_TRUE(table.FileRead());
  // Each of the three bad bytes gives its own replacement character; the two bytes of the cut
  // character are not merged into one.
  EXPECT_EQ(table.Value(1, "T"), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  ASSERT_TRUE(table.FileWrite());
  EXPECT_EQ(WrittenRecord(ReadBytes(path), 1, 5, 1), row);
}

// ---------------------------------------------------------------------------------------------
// Field contents: byte widths, numbers, IDs.

TEST_F(DbfTest, FitsValuesToTheFieldWidthInBytesWithoutHalfCharacters) {
  struct Case {
    std::uint8_t width;
    std::string value;
    std::string stored; // code page 932 bytes
  };
  // In a width of 5 the first two characters take 4 bytes, the third would need bytes 5 and 6, and
  // a blank is stored instead. In a width of 3 the four half-width katakana, one byte each, are
  // cut after the third.
  const Case cases[] = {
      {10, "ABC", "ABC       "},
      {10, "ABCDEFGHIJKLMN", "ABCDEFGHIJ"},
      {6, "東京", "\x93\x8C\x8B\x9E  "},
      {6, "東京都庁", "\x93\x8C\x8B\x9E\x93\x73"},
      {5, "東京都庁", "\x93\x8C\x8B\x9E "},
      {3, "A東京", "A\x93\x8C"},
      {2, "A東京", "A "},
      {3, "ｶﾀｶﾅ", "\xB6\xC0\xB6"},
      {3, "をを", "\x82\xF0 "},
      {4, "", "    "},
  };
  for (const Case& c : cases) {
    const std::vector<FieldDef> fields = {{"T", 'C', c.width}};
    clsDbfFile table(platform::NativeFileSystem());
    const std::string path = Load(table, BuildTable(fields, {}));
    ASSERT_TRUE(table.Add("T=" + c.value, true));
    ASSERT_TRUE(table.FileWrite());
    // The blank in front is the flag byte of a record that is not deleted, hence also the 1 +
    // width.
    EXPECT_EQ(WrittenRecord(ReadBytes(path), 1, 1 + c.width, 1), " " + c.stored)
        << c.value << " in " << int{c.width};
  }
}

TEST_F(DbfTest, FormatsNumbersOnlyInFieldsOfTypeNOrF) {
  struct Case {
    char type;
    std::uint8_t decimals;
    std::uint8_t width;
    std::string value;
    std::string stored;
  };
  // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3. Empty text counts as 0 and
  // 12kg as 12, the number at its start. Types in lower case are not numeric, so their text is
  // stored unchanged from the left.
  const Case cases[] = {
      {'N', 3, 12, "-54395.672", "  -54395.672"},
      {'F', 0, 4, "2.5", "   3"},
      {'N', 0, 4, "-2.5", "  -3"},
      {'N', 2, 5, "0.125", " 0.13"},
      {'N', 2, 6, "", "  0.00"},
      {'N', 1, 5, "12kg", " 12.0"},
      {'n', 0, 4, "2.5", "2.5 "},
      {'f', 0, 4, "2.5", "2.5 "},
      {'C', 0, 4, "2.5", "2.5 "},
      {'D', 0, 8, "20050307", "20050307"},
  };
  for (const Case& c : cases) {
    const std::vector<FieldDef> fields = {{"V", c.type, c.width, c.decimals}};
    clsDbfFile table(platform::NativeFileSystem());
    const std::string path = Load(table, BuildTable(fields, {}));
    ASSERT_TRUE(table.Add("V=" + c.value, true));
    // Numbers are formatted to the full width when added, while text is held as given and padded
    // only in the file: 2.5 in a text field of 4 reads back as "2.5" but is written as "2.5 ".
    EXPECT_EQ(table.Value(1, "V"), c.type == 'N' || c.type == 'F'
                                       ? std::optional<std::string>(c.stored)
                                       : std::optional<std::string>(c.value));
    ASSERT_TRUE(table.FileWrite());
    EXPECT_EQ(WrittenRecord(ReadBytes(path), 1, 1 + c.width, 1), " " + c.stored)
        << c.type << " " << c.value;
  }
}

// A number cut to its field's width would be another number: such a value is refused, by Add
// and Edit alike, and AddMisfit names the field beforehand.
TEST_F(DbfTest, RefusesNumbersAndIdsWiderThanTheirField) {
  struct Case {
    const char* label;
    std::vector<FieldDef> fields;
    std::vector<std::string> ids; // the first field of the records in the file
    std::string attr;
    std::string field; // the field that does not fit
    std::uint8_t width;
    std::string value; // what it would have to hold
  };
  const std::vector<FieldDef> n2 = {{"ID", 'N', 2}, {"X", 'N', 5, 0}};
  const std::vector<FieldDef> n10 = {{"ID", 'N', 10}, {"X", 'N', 12, 3}};
  const std::vector<FieldDef> c3 = {{"ID", 'C', 3}, {"X", 'F', 8, 3}};
  // A value is measured after rounding: 99999.5 has 7 characters, but it is stored with no
  // decimals as 100000, which is 6 and too wide for 5. In the cases about X the next ID fits, so X
  // alone is to blame.
  const Case cases[] = {
      {"ID 99 + 1 in N2", n2, {"99"}, "X=1", "ID", 2, "100"},
      {"ID 9999999999 + 1 in N10", n10, {"9999999999"}, "X=1", "ID", 10, "10000000000"},
      {"ID 999 + 1 in a text field of 3", c3, {"999"}, "X=1", "ID", 3, "1000"},
      {"-54395.672 in N5.0", n2, {" 1"}, "X=-54395.672", "X", 5, "-54396"},
      {"-54395.672 in F8.3", c3, {"  1"}, "X=-54395.672", "X", 8, "-54395.672"},
      {"99999.5 rounds up to six digits in N5.0", n2, {" 1"}, "X=99999.5", "X", 5, "100000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> records;
    for (const std::string& id : c.ids)
      records.push_back(Row(c.fields, {id, "1"}));
    clsDbfFile table(platform::NativeFileSystem());
    const std::string path = Load(table, BuildTable(c.fields, records));
    const Bytes before = ReadBytes(path);

    // AddMisfit is asked before Add and must not change the table, as the comparison of the
    // written file at the end shows.
    const std::optional<clsDbfMisfit> misfit = table.AddMisfit(c.attr);
    ASSERT_TRUE(misfit.has_value());
    EXPECT_EQ(misfit->FieldName, c.field);
    EXPECT_EQ(misfit->FieldLength, c.width);
    EXPECT_EQ(misfit->Value, c.value);
    EXPECT_FALSE(misfit->Reason.empty());
    EXPECT_FALSE(table.Add(c.attr));
    EXPECT_EQ(table.RecordCount(), static_cast<std::int32_t>(c.ids.size()));
    if (c.field != "ID") {
      EXPECT_FALSE(table.Edit(c.attr, 1, false)); // Edit keeps the ID, so only values count
    }
    ASSERT_TRUE(table.FileWrite());
    Bytes after = ReadBytes(path);
    // Writing stamps a new date into bytes 1 to 3, so the old ones are put back before the files
    // are compared.
    std::copy(before.begin() + 1, before.begin() + 4, after.begin() + 1); // the date
    EXPECT_EQ(after, before);
  }

  // What fits is no misfit, also exactly at the width; text longer than its field is cut.
  clsDbfFile table(platform::NativeFileSystem());
  LoadPoints(table);
  // The number takes 10 of its 12 characters. The long name is no misfit, since text may be cut
  // where a number may not.
  EXPECT_EQ(table.AddMisfit("X=-54395.672\tTENNAME=much too long a name"), std::nullopt);
  // Exactly 12 characters, the width of X; the value tried a few lines below has 13.
  EXPECT_EQ(table.AddMisfit("X=12345678.999"), std::nullopt);
  ASSERT_TRUE(table.Add("X=12345678.999"));
  EXPECT_EQ(table.Value(4, "X"), "12345678.999");
  EXPECT_EQ(table.AddMisfit("X=123456789.999")->FieldName, "X");
  EXPECT_EQ(table.AddMisfit("USER=\xE2\x82\xAC")->FieldName, "USER"); // the euro sign
  // Text that is not UTF-8 is no fault of one field, so the name is left empty. Code that shows a
  // misfit must expect this.
  EXPECT_EQ(table.AddMisfit("USER=\xC3")->FieldName, "");             // not UTF-8
  clsDbfFile unloaded(platform::NativeFileSystem());
  EXPECT_TRUE(unloaded.AddMisfit("X=1").has_value());
}

TEST_F(DbfTest, NumbersTheNewRecordAfterTheLastRecordsId) {
  struct Case {
    const char* label;
    std::uint8_t width;
    std::vector<std::string> ids; // the first field of the records in the file
    std::string next;
  };
  // The next ID is the last record's plus 1, not the largest plus 1: after 5 and 2 comes 3. Blanks
  // are dropped even inside, so " 1 2 " is 12 and gives 13, and text that is no number counts as 0
  // and gives 1.
  const Case cases[] = {
      {"empty table", 5, {}, "    1"},
      {"right-aligned five", 5, {"    5"}, "    6"},
      {"last, not largest", 5, {"    5", "    2"}, "    3"},
      {"left-aligned", 5, {"7    "}, "    8"},
      {"not a number", 5, {"abc  "}, "    1"},
      {"blanks inside", 5, {" 1 2 "}, "   13"},
      {"fraction", 5, {"  2.5"}, "  3.5"},
      {"exponent", 5, {"1e3  "}, " 1001"},
      {"negative", 5, {"   -7"}, "   -6"},
      {"fifteen digits", 16, {"123456789012344 "}, " 123456789012345"},
      {"binary fraction", 5, {"  0.1"}, "  1.1"},
  };
  for (const Case& c : cases) {
    const std::vector<FieldDef> fields = {{"ID", 'C', c.width}, {"NAME", 'C', 4}};
    std::vector<std::string> records;
    for (const std::string& id : c.ids)
      records.push_back(Row(fields, {id, "x"}));
    clsDbfFile table(platform::NativeFileSystem());
    Load(table, BuildTable(fields, records));
    ASSERT_TRUE(table.Add("NAME=new")) << c.label;
    // The new ID is right-aligned although the field is of type C, unlike other text, which starts
    // at the left.
    EXPECT_EQ(table.Value(table.RecordCount(), "ID"), c.next) << c.label;
    EXPECT_EQ(table.Header()->RecordCount, static_cast<std::int32_t>(c.ids.size() + 1));
  }
}

TEST_F(DbfTest, NumbersAfterDeletingTheLastRecordReuseItsId) {
  clsDbfFile table(platform::NativeFileSystem());
  LoadPoints(table);
  // Record 2 becomes the last, so the next ID is 2 + 1 = 3 again. IDs are therefore unique only
  // among the records present.
  ASSERT_TRUE(table.Delete(3));
  // An empty attribute string is allowed in Add and makes a record holding nothing but its ID;
  // Edit refuses the same string.
  ASSERT_TRUE(table.Add(""));
  EXPECT_EQ(table.Value(3, "ID"), "    3");
  EXPECT_EQ(table.Value(3, "TENNAME"), std::nullopt); // only its ID
}

TEST_F(DbfTest, AddFailsWhenTheLastRecordHasNoId) {
  const std::vector<FieldDef> fields = {{"ID", 'N', 3}, {"NAME", 'C', 4}};
  {
    clsDbfFile table(platform::NativeFileSystem()); // the last record was deleted in the file
    // The flag '*' leaves the last record without readable values, so there is no ID to count
    // from, although the bytes of a 2 are in the file.
    Load(table, BuildTable(fields, {Row(fields, {"  1", "a"}), Row(fields, {"  2", "b"}, '*')}));
    EXPECT_FALSE(table.Add("NAME=c"));
    EXPECT_TRUE(table.Add("NAME=c", true)); // without the automatic ID it is no problem
    EXPECT_EQ(table.RecordCount(), 3);
  }
  {
    clsDbfFile table(platform::NativeFileSystem()); // the last record was added without an ID
    Load(table, BuildTable(fields, {}));
    ASSERT_TRUE(table.Add("NAME=a", true));
    // The last record exists but has no ID, which is not the same as an empty table, where
    // numbering starts at 1.
    EXPECT_FALSE(table.Add("NAME=b"));
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.Header()->RecordCount, 1);
  }
  {
    clsDbfFile table(platform::NativeFileSystem()); // no fields at all
    Load(table, BuildTable({}, {}));
    // With no fields there is no place for an ID, so adding fails unless the automatic ID is
    // turned off.
    EXPECT_FALSE(table.Add(""));
    EXPECT_TRUE(table.Add("", true));
  }
}

// ---------------------------------------------------------------------------------------------
// Attribute strings in Add and Edit.

TEST_F(DbfTest, AddAndEditReadTheAttributeStringByTheSameRulesButForTrimmedNames) {
  struct Case {
    std::string attr;
    std::optional<std::string> tenname; // after Add; nullopt: no value
    std::optional<std::string> user;
    bool editTrims = false; // Edit finds TENNAME where Add does not
  };
  // A part with no = or with more than one is passed over, and so are empty parts between tabs and
  // unknown names. Values keep their blanks, and "TENNAME=" gives an empty value, not an absent
  // one.
  const Case cases[] = {
      {"TENNAME=1001A\tUSER=a", "1001A", "a"},
      {"tenname=low\tUser=mix", "low", "mix"},
      {"TENNAME =spaced", std::nullopt, std::nullopt, true},
      {" TENNAME=spaced", std::nullopt, std::nullopt, true},
      {"TENNAME=a=b\tUSER", std::nullopt, std::nullopt},
      {"\t\tTENNAME=tabs\t", "tabs", std::nullopt},
      {"TENNAME=\tUSER= kept ", "", " kept "},
      {"NOSUCH=1\tTENNAME=x", "x", std::nullopt},
      {"TENNAME=東京", "東京", std::nullopt},
  };
  for (const Case& c : cases) {
    clsDbfFile table(platform::NativeFileSystem());
    LoadPoints(table);
    ASSERT_TRUE(table.Add(c.attr)) << c.attr;
    EXPECT_EQ(table.Value(4, "TENNAME"), c.tenname) << c.attr;
    EXPECT_EQ(table.Value(4, "USER"), c.user) << c.attr;
    EXPECT_EQ(table.Value(4, "X"), std::nullopt) << c.attr; // no value, not 0

    // Record 2 held B and b before. Edit replaces all values but the ID, so a field the string
    // does not set must come back absent and not with its old text.
    ASSERT_TRUE(table.Edit(c.attr, 2, false)) << c.attr;
    EXPECT_EQ(table.Value(2, "TENNAME"),
              c.editTrims ? std::optional<std::string>("spaced") : c.tenname)
        << c.attr;
    EXPECT_EQ(table.Value(2, "USER"), c.user) << c.attr;
  }
}

TEST_F(DbfTest, AddKeepsTheFirstOfTwoValuesForAFieldWhereEditFails) {
  struct Case {
    std::string attr;
    bool notId;
    std::optional<std::string> addedUser;
    std::optional<std::string> addedId;
  };
  // The automatic ID is put in first, so ID=77 is the second value for that field: Add drops it
  // and Edit fails. Field names are compared without regard to case, so "user" repeats "USER".
  const Case cases[] = {
      {"USER=first\tUSER=second", false, "first", "    4"},
      {"USER=first\tuser=second", false, "first", "    4"},
      {"ID=77\tUSER=u", false, "u", "    4"}, // the automatic ID stays
  };
  for (const Case& c : cases) {
    clsDbfFile table(platform::NativeFileSystem());
    LoadPoints(table);
    ASSERT_TRUE(table.Add(c.attr, c.notId)) << c.attr;
    EXPECT_EQ(table.Value(4, "USER"), c.addedUser) << c.attr;
    EXPECT_EQ(table.Value(4, "ID"), c.addedId) << c.attr;
    EXPECT_FALSE(table.Edit(c.attr, 1, c.notId)) << c.attr;
    // The refused Edit must leave the record as loaded, including the values it would have
    // replaced first.
    EXPECT_EQ(table.Value(1, "USER"), "a       ") << c.attr;
    EXPECT_EQ(table.Value(1, "TENNAME"), "1001A     ") << c.attr;
  }
  clsDbfFile table(platform::NativeFileSystem());
  LoadPoints(table);
  // Without the automatic ID nothing is there before the pair, so 77 is taken and aligned to the
  // right like any number in this field.
  ASSERT_TRUE(table.Add("ID=77", true));
  EXPECT_EQ(table.Value(4, "ID"), "   77");
  ASSERT_TRUE(table.Edit("ID=78", 4, true));
  EXPECT_EQ(table.Value(4, "ID"), "   78");
}

TEST_F(DbfTest, EditReplacesTheWholeRecordKeepingItsIdAndItsPlace) {
  // Tries the first, the middle and the last record, since replacing a record must not move its
  // neighbours.
  for (std::int32_t n : {1, 2, 3}) {
    clsDbfFile table(platform::NativeFileSystem());
    const std::string path = LoadPoints(table);
    ASSERT_TRUE(table.Edit("TENNAME=edited", n, false));
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.Header()->RecordCount, 3);
    for (std::int32_t i = 1; i <= 3; ++i) {
      EXPECT_EQ(table.Value(i, "ID"), "    " + std::to_string(i));
      EXPECT_EQ(table.Value(i, "TENNAME") == "edited", i == n);
    }
    EXPECT_EQ(table.Value(n, "X"), std::nullopt);
    EXPECT_EQ(table.Value(n, "USER"), std::nullopt);
    ASSERT_TRUE(table.FileWrite());
    // Flag, ID and text take 1 + 5 + 6 bytes; the other 24 are the rest of TENNAME, X and USER. X
    // has no value and is written as blanks, not as 0.000.
    EXPECT_EQ(WrittenRecord(ReadBytes(path), 4, 36, n),
              "     " + std::to_string(n) + "edited" + std::string(24, ' '));
  }
  clsDbfFile table(platform::NativeFileSystem());
  LoadPoints(table);
  // With the third argument true and no ID in the string, the old ID is dropped. The record then
  // refuses further edits, so this step cannot be undone by another Edit.
  ASSERT_TRUE(table.Edit("TENNAME=no id", 2, true));
  EXPECT_EQ(table.Value(2, "ID"), std::nullopt);
  EXPECT_FALSE(table.Edit("TENNAME=again", 2, true)); // a record without ID cannot be edited
  EXPECT_EQ(table.Value(2, "TENNAME"), "no id");
}

TEST_F(DbfTest, EditKeepsTheOldIdRightAlignedInTheFieldsCharacters) {
  const std::vector<FieldDef> fields = {{"ID", 'C', 6}, {"NAME", 'C', 4}};
  clsDbfFile table(platform::NativeFileSystem());
  Load(table, BuildTable(fields, {Row(fields, {"\x93\x8C\x8B\x9E", "a"})})); // 東京
  ASSERT_TRUE(table.Edit("NAME=b", 1, false));
  // The ID read is two characters and two blanks. It is not trimmed, and the width of 6 is counted
  // in characters here, so two more blanks go in front.
  EXPECT_EQ(table.Value(1, "ID"), "  東京  ");
}

TEST_F(DbfTest, EditRefusesAndChangesNothing) {
  struct Case {
    std::string attr;
    std::int32_t index;
    bool notId;
  };
  // The reasons are an empty string, numbers outside 1 to 3, a second value for a field, where the
  // kept ID counts as the first, and text the table cannot hold.
  const Case cases[] = {
      {"", 1, false},
      {"TENNAME=x", 0, false},
      {"TENNAME=x", 4, false},
      {"TENNAME=x", -1, false},
      {"ID=9", 1, false},
      {"TENNAME=x\tTENNAME=y", 3, true},
      {"TENNAME=\xF0\x9F\x98\x80", 1, false}, // an emoji
      {"TENNAME=\xFF", 1, false},             // not UTF-8
  };
  for (const Case& c : cases) {
    clsDbfFile table(platform::NativeFileSystem());
    const std::string path = LoadPoints(table);
    EXPECT_FALSE(table.Edit(c.attr, c.index, c.notId)) << c.attr << " at " << c.index;
    ASSERT_TRUE(table.FileWrite());
    clsDbfFile fresh(platform::NativeFileSystem());
    const std::string again = LoadPoints(fresh);
    ASSERT_TRUE(fresh.FileWrite());
    EXPECT_EQ(ReadBytes(path), ReadBytes(again)) << c.attr;
  }
}

TEST_F(DbfTest, EditFailsOnARecordWithoutIdEvenWhenTheIdIsNotKept) {
  const std::vector<FieldDef> fields = {{"ID", 'N', 3}, {"NAME", 'C', 4}};
  clsDbfFile table(platform::NativeFileSystem());
  // The first record is marked deleted and so has no readable ID. Edit looks for the old ID in
  // both modes, even where it would not keep it.
  Load(table, BuildTable(fields, {Row(fields, {"  1", "a"}, '*'), Row(fields, {"  2", "b"})}));
  EXPECT_FALSE(table.Edit("NAME=x", 1, true));
  EXPECT_FALSE(table.Edit("NAME=x", 1, false));
  EXPECT_TRUE(table.Edit("NAME=x", 2, true));
}

TEST_F(DbfTest, AddRefusesTextTheTableCannotHold) {
  const std::string refused[] = {
      "TENNAME=\xF0\x9F\x98\x80",      // an emoji
      "USER=caf\xC3\xA9",              // e with acute accent
      "TENNAME=ok\tUSER=\xE2\x82\xAC", // the euro sign, after a good pair
      "TENNAME=\xC3",                  // not UTF-8
      "NOSUCH=\xFF",                   // not UTF-8, even where the pair would be ignored
  };
  for (const std::string& attr : refused) {
    clsDbfFile table(platform::NativeFileSystem());
    LoadPoints(table);
    EXPECT_FALSE(table.Add(attr)) << attr;
    // A good pair before the bad one must leave no trace: the record is added whole or not at all,
    // and both counts stay at 3.
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.Header()->RecordCount, 3);
  }
  // Only what is stored must fit: a number is read from the start of its text, and a pair
  // that names no field stores nothing.
  clsDbfFile table(platform::NativeFileSystem());
  LoadPoints(table);
  // The emoji is valid UTF-8, so the string as a whole passes. X stores only the 12 before it, and
  // NOSUCH stores nothing.
  ASSERT_TRUE(table.Add("X=12\xF0\x9F\x98\x80\tNOSUCH=\xF0\x9F\x98\x80"));
  EXPECT_EQ(table.Value(4, "X"), "      12.000");
}

// ---------------------------------------------------------------------------------------------
// Delete and CurrentRec.

TEST_F(DbfTest, DeleteRemovesARecordAndRenumbersTheRest) {
  clsDbfFile table(platform::NativeFileSystem());
  const std::string path = LoadPoints(table);
  for (std::int32_t bad : {0, 4, -1})
    EXPECT_FALSE(table.Delete(bad)) << bad;
  ASSERT_TRUE(table.Delete(2));
  EXPECT_EQ(table.RecordCount(), 2);
  EXPECT_EQ(table.Header()->RecordCount, 2);
  // The third record is now number 2. Its ID field still says 3, as the written bytes below show,
  // so record numbers and IDs can differ after a delete.
  EXPECT_EQ(table.Value(2, "TENNAME"), "C         ");
  ASSERT_TRUE(table.FileWrite());
  const Bytes written = ReadBytes(path);
  EXPECT_EQ(written[4], 2);
  // 32 + 128 + 1 + 72 + 1 = 234 bytes: the deleted record is gone from the file, not just flagged.
  EXPECT_EQ(written.size(), 32u + 4 * 32 + 1 + 2 * 36 + 1);
  EXPECT_EQ(WrittenRecord(written, 4, 36, 2).substr(1, 6), "    3C");
}

TEST_F(DbfTest, DeleteUndoesAnAddWithoutLeavingItsValuesBehind) {
  clsDbfFile table(platform::NativeFileSystem());
  LoadPoints(table);
  // Number 4 is added and removed several times, so values left over from an earlier round would
  // turn up in the record added last.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(table.Add("TENNAME=tmp"));
    ASSERT_TRUE(table.Delete(4));
  }
  ASSERT_TRUE(table.Add("TENNAME=kept"));
  EXPECT_EQ(table.Value(4, "TENNAME"), "kept");
  EXPECT_EQ(table.Value(4, "ID"), "    4");
}

TEST_F(DbfTest, CurrentRecFindsTheFirstTrimmedMatch) {
  struct Case {
    std::string key;
    std::string value;
    std::int32_t found;
  };
  // Field names are matched without regard to case, values with it: 1001a is not found. Blanks
  // around both the stored and the given value are ignored. A result of 0 means no match, which
  // cannot be mistaken for a record, since those start at 1.
  const Case cases[] = {
      {"TENNAME", "1001A", 1}, {"tenname", "1001A", 1}, {"TENNAME", "  1001A ", 1},
      {"TENNAME", "1001a", 0}, {"TENNAME", "C", 3},     {"USER", "山田", 2},
      {"X", "1.000", 2},       {"X", "1", 0}, // text, not numbers, is compared
      {"X", "2.000", 3},       {"TENNAME", "", 0},      {"", "1001A", 0},
      {"NOSUCH", "1001A", 0},
  };
  const std::vector<FieldDef>& f = kPointFields;
  clsDbfFile table(platform::NativeFileSystem());
  Load(table, BuildTable(f, {Row(f, {"    1", "1001A", "      12.500", "a"}),
                             Row(f, {"    2", "B", "       1.000", "\x8E\x52\x93\x63"}),
                             Row(f, {"    3", "C", "       2.000", "c"})}));
  for (const Case& c : cases) {
    EXPECT_EQ(table.CurrentRec(c.key, c.value), c.found) << c.key << "=" << c.value;
  }
}

TEST_F(DbfTest, CurrentRecStopsAtTheFirstRecordWithoutTheValue) {
  const std::vector<FieldDef>& f = kPointFields;
  clsDbfFile table(platform::NativeFileSystem());
  Load(table, BuildTable(f, {Row(f, {"    1", "A"}, '*'), Row(f, {"    2", "B"})}));
  // Record 2 would match, but the search ends at record 1, which is deleted and has no values. So
  // 0 does not prove that the value is nowhere in the table.
  EXPECT_EQ(table.CurrentRec("TENNAME", "B"), 0);
  EXPECT_EQ(table.CurrentRec("ID", "2"), 0);

  clsDbfFile other(platform::NativeFileSystem());
  LoadPoints(other);
  ASSERT_TRUE(other.Add("USER=z"));
  ASSERT_TRUE(other.Add("TENNAME=after\tUSER=y"));
  // Records 4 and 5 both have a USER, so the search gets through. For TENNAME it ends at record 4,
  // while B in record 2 is found before that point.
  EXPECT_EQ(other.CurrentRec("USER", "y"), 5);
  EXPECT_EQ(other.CurrentRec("TENNAME", "after"), 0); // record 4 has no TENNAME
  EXPECT_EQ(other.CurrentRec("TENNAME", "B"), 2);
}

TEST_F(DbfTest, RecordOperationsNeedALoadedTable) {
  clsDbfFile table(platform::NativeFileSystem());
  // Init has not been called either. Each operation reports failure by its usual result, false, 0
  // or std::nullopt, so callers need no separate check.
  EXPECT_FALSE(table.Add("A=1"));
  EXPECT_FALSE(table.Add("A=1", true));
  EXPECT_FALSE(table.Edit("A=1", 1, false));
  EXPECT_FALSE(table.Delete(1));
  EXPECT_EQ(table.CurrentRec("A", "1"), 0);
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_EQ(table.Value(1, "A"), std::nullopt);
}

TEST_F(DbfTest, CopiesAreIndependent) {
  clsDbfFile original(platform::NativeFileSystem());
  const std::string path = LoadPoints(original);
  clsDbfFile copy = original;
  ASSERT_TRUE(copy.Edit("TENNAME=copy", 1, false));
  ASSERT_TRUE(copy.Add("TENNAME=more"));
  // The copy goes from 3 records to 4 and back to 3, so the added record moves from number 4 to 3.
  ASSERT_TRUE(copy.Delete(2));
  EXPECT_EQ(original.RecordCount(), 3);
  EXPECT_EQ(original.Value(1, "TENNAME"), "1001A     ");
  EXPECT_EQ(original.Value(2, "TENNAME"), "B         ");
  EXPECT_EQ(copy.Value(1, "TENNAME"), "copy");
  EXPECT_EQ(copy.Value(3, "TENNAME"), "more");
  // Assignment replaces the records the target already held, so the count stays 3 and does not add
  // up.
  original = copy;
  EXPECT_EQ(original.RecordCount(), 3);
  EXPECT_EQ(original.Value(3, "TENNAME"), "more");
}

// ---------------------------------------------------------------------------------------------
// Another program reads what this one writes. (GDAL is a Linux program: the Windows build's
// layers are read by it in scripts/test.)
#if !defined(_WIN32)

std::string RunAndCapture(const std::string& command) {
  // An empty result can mean that the command did not start or that it printed nothing, since its
  // exit status is not kept. Only standard output is captured; a caller who wants error messages
  // adds 2>&1.
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr)
    return output;
  char buffer[4096];
  size_t n = 0;
  // fread gives 0 at the end of the output or on an error. Appending by count keeps a block that
  // is not full, and zero bytes in it, intact.
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

TEST_F(DbfTest, GdalReadsTheJapaneseValuesWeWrite) {
  // The shell returns a status other than 0 when it finds no such program, and the test is then
  // skipped, not failed.
  if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ogrinfo is not installed";
  }
  clsDbfFile table(platform::NativeFileSystem());
  const std::string path = LoadFixture(table, "shapelib.dbf");
  // Meant for ogrinfo, which learns the encoding from the .cpg with the table's base name. The
  // table was loaded before this file existed and is not affected by it.
  WriteFile(PathFor("shapelib.cpg"), Bytes{'9', '3', '2'});
  // No ID is given: the last record of the sample has 4, so the new one gets 5, which is looked
  // for below. The name takes 8 characters of two bytes each, 16 of the field's 20.
  ASSERT_TRUE(table.Add("TENNAME=東京タワー展望台\tUSER=ｶﾀｶﾅ\tX=-54395.672\tELEVATION_M=①②"));
  ASSERT_TRUE(table.Edit("TENNAME=鈴木の点\tuser=名前", 3, false));
  ASSERT_TRUE(table.FileWrite());

  const std::string out = RunAndCapture("ogrinfo -ro -al -q '" + path + "' 2>&1");
  EXPECT_NE(out.find("TENNAME (String) = 東京タワー展望台"), std::string::npos) << out;
  EXPECT_NE(out.find("USER (String) = ｶﾀｶﾅ"), std::string::npos) << out;
  EXPECT_NE(out.find("X (Real) = -54395.672"), std::string::npos) << out;
  EXPECT_NE(out.find("ELEVATION_M (String) = ①②"), std::string::npos) << out;
  EXPECT_NE(out.find("ID (Integer) = 5"), std::string::npos) << out;
  EXPECT_NE(out.find("TENNAME (String) = 鈴木の点"), std::string::npos) << out;
  EXPECT_NE(out.find("USER (String) = 名前"), std::string::npos) << out;
  // The line end is part of the search text: without it the added name, which begins with the same
  // two characters, would match too and hide a damaged first record.
  EXPECT_NE(out.find("TENNAME (String) = 東京\n"), std::string::npos) << out;
}
#endif

} // namespace
