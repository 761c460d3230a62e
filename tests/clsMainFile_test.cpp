// The main file (.shp): loading, saving and the record operations.
#include "shapefile/clsMainFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "shapefile/LittleEndian.h"
#include "shapefile/basCommon.h"
#include "support/BigEndian.h"
#include "support/TempFolder.h"

using shapefile::MapPoint;
using testing_support::GetBE;
using testing_support::PutBE;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The unnamed namespace gives this helper internal linkage, so another test file may define a
// function of the same name.
std::string Fixture(const std::string& name) {
  return std::string(FIXTURE_DIR) + "/shp/" + name;
}

// Works on a bare pointer, so nothing checks the range: the caller must make sure that 4 bytes
// exist at `at`. PutLE has the same rule, and GetDouble needs 8.
std::int32_t GetLE(const Bytes& b, std::size_t at) {
  return shapefile::LoadLE<std::int32_t>(b.data() + at);
}
void PutLE(Bytes& b, std::size_t at, std::int32_t v) {
  shapefile::StoreLE(b.data() + at, v);
}
double GetDouble(const Bytes& b, std::size_t at) {
  return shapefile::LoadLE<double>(b.data() + at);
}

// A byte range of one record, its 8-byte header included.
struct Span {
  std::size_t at, size;
};

// The records of a well-formed file, found from the big-endian lengths alone.
std::vector<Span> RecordSpans(const Bytes& b) {
  std::vector<Span> spans;
  // Stops when fewer than 8 bytes remain, as they cannot hold a record header. A length of zero or
  // more moves on by at least 8 bytes, so the walk ends. A line of 40 words gives a span of 8 + 80
  // = 88 bytes.
  for (std::size_t at = 100; at + 8 <= b.size();) {
    const std::size_t size = 8 + 2 * static_cast<std::size_t>(GetBE(b, at + 4));
    spans.push_back({at, size});
    at += size;
  }
  return spans;
}

// A 100-byte main file of `shapeType` with no record.
Bytes EmptyLayer(std::int32_t shapeType) {
  // FileLength is 50 words for the 100 bytes, and the box is left at zero. The type is taken as
  // given, including types that the engine does not decode.
  Bytes b(100, 0);
  PutBE(b, 0, 9994);
  PutBE(b, 24, 50);
  PutLE(b, 28, 1000);
  PutLE(b, 32, shapeType);
  return b;
}

// Appends a record with `content` and keeps FileLength equal to the size.
void AppendRecord(Bytes& b, std::int32_t recordNo, const Bytes& content) {
  // Taken before the resize, so it is where the new record header starts.
  const std::size_t at = b.size();
  b.resize(at + 8);
  PutBE(b, at, recordNo);
  // The length counts words, so the content should have an even number of bytes. A 20-byte point
  // gives 10.
  PutBE(b, at + 4, static_cast<std::int32_t>(content.size() / 2));
  b.insert(b.end(), content.begin(), content.end());
  // Recomputed from the real size at each append. A test that wants a false FileLength must
  // therefore set it after its last append.
  PutBE(b, 24, static_cast<std::int32_t>(b.size() / 2));
}

// Record content with shape type `type` followed by `tail` bytes counting up from `seed`, so
// that two such records never look alike.
Bytes OtherContent(std::int32_t type, std::size_t tail, std::uint8_t seed) {
  // With type 0 and no tail this is a null record: 4 bytes, or a DataLength of 2. The tail is only
  // a recognisable pattern and need not make sense for the type.
  Bytes c(4 + tail);
  PutLE(c, 0, type);
  for (std::size_t i = 0; i < tail; ++i)
    c[4 + i] = static_cast<std::uint8_t>(seed + i);
  return c;
}

Bytes PointContent(double x, double y) {
  // Shape type at 0, X at 4, Y at 12: 20 bytes in all, which is why DataLength is 10 for point
  // records throughout these tests.
  Bytes c(20);
  PutLE(c, 0, 1);
  shapefile::StoreLE(c.data() + 4, x);
  shapefile::StoreLE(c.data() + 12, y);
  return c;
}

// A test folder holding a file whose main-file object has loaded it.
struct Loaded {
  // Declared in the order of use: path needs folder, and file is set up after both. On destruction
  // the folder goes last.
  TempFolder folder;
  std::string path;
  clsMainFile file;
  bool ok = false;

  // `files` serves the object's later reads and writes as well, so it must outlive this one. The
  // first copy on disk is made by WriteBytes, outside `files`, and so is not affected by failures
  // set up there.
  explicit Loaded(const Bytes& bytes, const std::string& name = "layer.shp",
                  platform::FileSystem& files = platform::NativeFileSystem())
      : path(folder.path() + "/" + name), file(files) {
    WriteBytes(path, bytes);
    ok = file.Init(path) && file.FileRead();
  }
  // Writes over the test's own copy and returns what is then on disk. A failed write marks the
  // test as failed but still returns the old bytes, since gtest's ASSERT macros cannot be used in
  // a function that returns a value.
  Bytes Saved() {
    EXPECT_TRUE(file.FileWrite());
    return ReadBytes(path);
  }
};

// A fresh load of what `file` writes.
clsMainFile Reloaded(Loaded& layer) {
  // Saves over the layer's own file first, so the disk no longer holds the original afterwards.
  // The new object has its own state, which shows what was written and not what was held in
  // memory.
  EXPECT_TRUE(layer.file.FileWrite());
  clsMainFile again(platform::NativeFileSystem());
  EXPECT_TRUE(again.Init(layer.path));
  EXPECT_TRUE(again.FileRead());
  return again;
}

// Gives nested braces a definite type. A list such as {{0, 0}, {1, 1}} cannot initialise an auto
// variable by itself.
std::vector<MapPoint> Pts(std::initializer_list<MapPoint> list) {
  return list;
}

void ExpectVertices(const std::vector<clsPoint>& got, const std::vector<MapPoint>& want) {
  // The sizes must match before the loop, which indexes `got` by the length of `want`. ASSERT
  // leaves only this helper, and the calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].X, want[i].X) << "vertex " << i;
    EXPECT_EQ(got[i].Y, want[i].Y) << "vertex " << i;
  }
}

// Compares the fields that a save writes back; the reserved ones, such as Dummy1, are left out
// because loading clears them.
void ExpectSameHeader(const clsMainFileHeader& a, const clsMainFileHeader& b) {
  EXPECT_EQ(a.FileCode, b.FileCode);
  EXPECT_EQ(a.FileLength, b.FileLength);
  EXPECT_EQ(a.Version, b.Version);
  EXPECT_EQ(a.ShapeType, b.ShapeType);
  EXPECT_EQ(a.Xmin, b.Xmin);
  EXPECT_EQ(a.Ymin, b.Ymin);
  EXPECT_EQ(a.Xmax, b.Xmax);
  EXPECT_EQ(a.Ymax, b.Ymax);
  EXPECT_EQ(a.Zmin, b.Zmin);
  EXPECT_EQ(a.Zmax, b.Zmax);
  EXPECT_EQ(a.Mmin, b.Mmin);
  EXPECT_EQ(a.Mmax, b.Mmax);
}

// Tests compare these files byte for byte after a save. One added here needs a FileLength that
// matches its size, zeros in bytes 4 to 23 and nothing after its last record.
const char* const kFixtures[] = {"empty.shp", "points.shp",   "points_null.shp",
                                 "lines.shp", "polygons.shp", "gdal_polygons.shp",
                                 "pointz.shp"};

} // namespace

// --- Loading and saving -------------------------------------------------------------------

TEST(MainFileRoundTrip, FilesOfOtherWritersComeBackByteForByte) {
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    const Bytes original = ReadBytes(Fixture(name));
    // Checks the fixture itself first. A file shorter than its header would make the read at byte
    // 24 invalid, and a wrong FileLength would break the comparison below for a reason outside the
    // engine.
    ASSERT_GE(original.size(), 100u);
    ASSERT_EQ(2u * static_cast<std::size_t>(GetBE(original, 24)), original.size());
    Loaded layer(original);
    ASSERT_TRUE(layer.ok);
    // RecordSpans counts the records from the raw lengths, independently of the loader.
    EXPECT_EQ(layer.file.RecordCount(), static_cast<std::int32_t>(RecordSpans(original).size()));
    EXPECT_EQ(layer.Saved(), original);
  }
}

TEST(MainFileRoundTrip, HeaderOnlyFileLosesItsReservedBytesAndNothingElse) {
  Bytes original = EmptyLayer(5);
  // Fills the reserved bytes between the file code and FileLength, so that clearing them can be
  // seen.
  for (std::size_t i = 4; i < 24; ++i)
    original[i] = static_cast<std::uint8_t>(0xA0 + i);
  // Bytes 36 to 99 hold the eight bounds. They get arbitrary values, which must come back exactly
  // although the file has no records to justify them.
  for (std::size_t i = 36; i < 100; ++i)
    original[i] = static_cast<std::uint8_t>(i);
  Loaded layer(original);
  ASSERT_TRUE(layer.ok);
  EXPECT_EQ(layer.file.RecordCount(), 0);
  const clsMainFileHeader* h = layer.file.FileHeader();
  ASSERT_NE(h, nullptr);
  // The reserved fields are already zero in memory, so they are dropped on loading and not just on
  // writing.
  EXPECT_EQ(h->Dummy1, 0);
  EXPECT_EQ(h->Dummy5, 0);
  Bytes expected = original;
  std::fill(expected.begin() + 4, expected.begin() + 24, 0);
  EXPECT_EQ(layer.Saved(), expected);
}

TEST(MainFileLoad, DecodesPointsAndKeepsNullRecordsUndecoded) {
  Loaded points(ReadBytes(Fixture("points.shp")));
  ASSERT_TRUE(points.ok);
  const MapPoint expected[] = {{139.5, 35.25}, {-12.125, 0.5}, {1e6, -2.75}, {0, 0}};
  ASSERT_EQ(points.file.RecordCount(), 4);
  for (int n = 1; n <= 4; ++n) {
    const auto record = points.file.PointRecord(n);
    ASSERT_TRUE(record) << n;
    EXPECT_EQ(record->ShapeType, 1);
    EXPECT_EQ(record->X, expected[n - 1].X);
    EXPECT_EQ(record->Y, expected[n - 1].Y);
    EXPECT_EQ(points.file.RecordHeader(n)->RecordNo, n);
    EXPECT_EQ(points.file.RecordHeader(n)->DataLength, 10);
  }
  // A record answers only to the accessor of its own kind, and numbers outside 1 to RecordCount
  // give an empty result.
  EXPECT_FALSE(points.file.LineRecord(1));
  EXPECT_FALSE(points.file.PointRecord(5));
  EXPECT_FALSE(points.file.RecordHeader(0));

  Loaded nulls(ReadBytes(Fixture("points_null.shp")));
  ASSERT_TRUE(nulls.ok);
  ASSERT_EQ(nulls.file.RecordCount(), 3);
  EXPECT_TRUE(nulls.file.PointRecord(1));
  EXPECT_FALSE(nulls.file.PointRecord(2));
  // A null record holds just its shape type: 4 bytes, or 2 words. It still takes up a number, so
  // the point after it is record 3.
  EXPECT_EQ(nulls.file.RecordHeader(2)->DataLength, 2);
  EXPECT_EQ(nulls.file.PointRecord(3)->X, 3);

  Loaded pointz(ReadBytes(Fixture("pointz.shp")));
  ASSERT_TRUE(pointz.ok);
  // Records of a type the engine does not decode are counted and kept, but neither accessor
  // returns them.
  ASSERT_EQ(pointz.file.RecordCount(), 2);
  EXPECT_FALSE(pointz.file.PointRecord(1));
  EXPECT_FALSE(pointz.file.LineRecord(1));
}

TEST(MainFileLoad, DecodesMultiPartLinesAndRings) {
  Loaded lines(ReadBytes(Fixture("lines.shp")));
  ASSERT_TRUE(lines.ok);
  const auto line = lines.file.LineRecord(2);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->ShapeType, 3);
  EXPECT_EQ(line->PartsCount, 2);
  // Parts holds the index of the first vertex of each part: vertices 0 to 2 form the first part, 3
  // and 4 the second.
  EXPECT_EQ(line->Parts, (std::vector<std::int32_t>{0, 3}));
  EXPECT_EQ(line->PointsCount, 5);
  ExpectVertices(line->Points, {{5, 1}, {2, 7}, {9, 3}, {10, 10}, {11, 12}});
  // The box spans both parts: Xmin 2 comes from the first part and Xmax 11 from the second.
  EXPECT_EQ(line->Xmin, 2);
  EXPECT_EQ(line->Xmax, 11);
  EXPECT_EQ(line->Ymin, 1);
  EXPECT_EQ(line->Ymax, 12);

  Loaded gdal(ReadBytes(Fixture("gdal_polygons.shp")));
  ASSERT_TRUE(gdal.ok);
  const auto ring = gdal.file.LineRecord(1);
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->PartsCount, 2);
  EXPECT_EQ(ring->PointsCount, 10);
  EXPECT_EQ(ring->Points.size(), 10u);   // a loaded ring keeps its closing vertex
  EXPECT_FALSE(gdal.file.LineRecord(3)); // the feature without geometry
  EXPECT_FALSE(gdal.file.PointRecord(1));
}

TEST(MainFileLoad, MissingPathsAreRefused) {
  TempFolder dir;
  const std::string file = dir.path() + "/a.shp";
  WriteBytes(file, EmptyLayer(1));
  // Exists as a path but is not a plain file.
  std::filesystem::create_directory(dir.path() + "/folder.shp");
  std::vector<std::string> paths = {std::string(), dir.path() + "/missing.shp",
                                    dir.path() + "/folder.shp"};
#if !defined(_WIN32) // no symbolic links under Wine
  // The link points to a file that loads well, so the refusal is about the link itself.
  std::filesystem::create_symlink(file, dir.path() + "/link.shp");
  paths.push_back(dir.path() + "/link.shp");
#endif
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    clsMainFile fresh(platform::NativeFileSystem());
    EXPECT_FALSE(fresh.Init(path));
    EXPECT_FALSE(fresh.FileRead());
    EXPECT_EQ(fresh.FileHeader(), nullptr);
    EXPECT_FALSE(fresh.FileWrite());

    // A failed Init keeps the path taken before, and drops what was loaded.
    clsMainFile used(platform::NativeFileSystem());
    ASSERT_TRUE(used.Init(file));
    ASSERT_TRUE(used.FileRead());
    EXPECT_FALSE(used.Init(path));
    EXPECT_EQ(used.FileHeader(), nullptr);
    EXPECT_TRUE(used.FileRead());
  }
  // None of the refused writes may have created the missing file.
  EXPECT_FALSE(testing_support::Exists(dir.path() + "/missing.shp"));
}

TEST(MainFileLoad, NothingLoadedMeansNothingWritten) {
  TempFolder dir;
  const std::string path = dir.path() + "/a.shp";
  const Bytes original = ReadBytes(Fixture("points.shp"));
  WriteBytes(path, original);
  clsMainFile file(platform::NativeFileSystem());
  ASSERT_TRUE(file.Init(path));
  EXPECT_FALSE(file.FileWrite()); // Init alone holds no header
  // Without a header there is no FileLength or shape type to work with, so the operations refuse:
  // the adding one returns 0, the others false.
  EXPECT_EQ(file.AddPoint({1, 2}), 0);
  EXPECT_FALSE(file.Delete(1));
  EXPECT_FALSE(file.RemoveLastRecord());
  EXPECT_EQ(ReadBytes(path), original);
}

TEST(MainFileLoad, TruncatedOrInconsistentFilesAreRefused) {
  const Bytes lines = ReadBytes(Fixture("lines.shp"));
  const Bytes points = ReadBytes(Fixture("points.shp"));
  const auto lineSpans = RecordSpans(lines);
  const auto pointSpans = RecordSpans(points);
  ASSERT_EQ(lineSpans.size(), 3u);
  // Within a line's content the type takes 4 bytes and the box 32, so the part count is at 36 and
  // the point count at 40. The 8 added in the cases below skips the record header.
  const std::size_t line1 = lineSpans[0].at; // header of the first line record
  const std::size_t line3 = lineSpans[2].at;
  struct Case {
    const char* what;
    const Bytes* base;
    // Runs on a copy of the base file, so the cases do not affect each other.
    std::function<void(Bytes&)> corrupt;
  };
  // A line's DataLength must equal 22 + 2 * parts + 8 * points. Record 1 has 1 part and 2 points,
  // giving 40, so changing one count alone breaks the sum. Record 3 has 32 words and ends the
  // file, so claiming 33 goes one word too far.
  const Case cases[] = {
      {"empty file", &points, [](Bytes& b) { b.clear(); }},
      {"99 bytes", &points, [](Bytes& b) { b.resize(99); }},
      {"ends inside a point", &points, [](Bytes& b) { b.pop_back(); }},
      {"ends inside a line", &lines, [](Bytes& b) { b.erase(b.end() - 16, b.end()); }},
      {"negative DataLength", &points, [&](Bytes& b) { PutBE(b, pointSpans[3].at + 4, -10); }},
      {"DataLength past the end", &lines, [&](Bytes& b) { PutBE(b, line3 + 4, 33); }},
      {"DataLength past the end by far", &lines, [&](Bytes& b) { PutBE(b, line3 + 4, INT32_MAX); }},
      {"point record of 12 words", &points,
       [&](Bytes& b) {
         // The 4 extra bytes keep the longer record within the file, so the only thing wrong is
         // that a point must be exactly 10 words.
         PutBE(b, pointSpans[3].at + 4, 12);
         b.insert(b.end(), {0, 0, 0, 0});
       }},
      {"part count disagrees with DataLength", &lines,
       [&](Bytes& b) { PutLE(b, line1 + 8 + 36, 2); }},
      {"point count disagrees with DataLength", &lines,
       [&](Bytes& b) { PutLE(b, line1 + 8 + 40, 3); }},
      {"negative part count", &lines, [&](Bytes& b) { PutLE(b, line1 + 8 + 36, -1); }},
      {"negative point count", &lines, [&](Bytes& b) { PutLE(b, line1 + 8 + 40, -2); }},
      // Counts whose sum still matches DataLength.
      {"negative part count balanced by points", &lines,
       [&](Bytes& b) {
         // 22 + 2 * -3 + 8 * 3 is still 40, so the length check alone would let this pass. The
         // sign of each count needs a check of its own.
         PutLE(b, line1 + 8 + 36, -3);
         PutLE(b, line1 + 8 + 40, 3);
       }},
      {"negative point count balanced by parts", &lines,
       [&](Bytes& b) {
         // The same with the signs swapped: 22 + 2 * 13 + 8 * -1 = 40.
         PutLE(b, line1 + 8 + 36, 13);
         PutLE(b, line1 + 8 + 40, -1);
       }},
      {"huge point count", &lines, [&](Bytes& b) { PutLE(b, line3 + 8 + 40, INT32_MAX); }},
      {"huge part count", &lines, [&](Bytes& b) { PutLE(b, line3 + 8 + 36, 0x40000000); }},
      {"line record shorter than its fixed part", &lines,
       [&](Bytes& b) {
         // Cuts off record 3 and puts a line of 40 bytes in its place. The fixed part, from the
         // type to the point count, takes 44, so the point count would be read past the record's
         // end.
         b.resize(line3);
         AppendRecord(b, 3, OtherContent(3, 36, 0));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = *c.base;
    c.corrupt(bad);
    Loaded layer(bad);
    EXPECT_FALSE(layer.ok);
    // A refused load must leave a message, no header and no records, so nothing half-read can be
    // edited or saved.
    EXPECT_FALSE(layer.file.LoadError().empty());
    EXPECT_EQ(layer.file.FileHeader(), nullptr);
    EXPECT_EQ(layer.file.RecordCount(), 0);
  }
}

// Fewer than 8 bytes after the last record are no record: the file loads, and is written back
// as its records, with a FileLength that counts what is written.
TEST(MainFileLoad, BytesAfterTheLastRecordAreNotKept) {
  const Bytes points = ReadBytes(Fixture("points.shp"));
  const Bytes lines = ReadBytes(Fixture("lines.shp"));
  struct Case {
    const char* what;
    const Bytes* base;
    Bytes tail;
    bool counted; // FileLength counts the tail
  };
  // The tails have fewer than 8 bytes, since 8 or more would be read as another record header.
  // Zero bytes are used as well as others, because the content of the tail must not matter.
  const Case cases[] = {
      {"one byte", &points, {0}, false},
      {"seven bytes", &lines, {1, 2, 3, 4, 5, 6, 7}, false},
      {"four bytes that FileLength counts", &points, {0, 0, 0, 0}, true},
      {"six bytes after a header alone", nullptr, {9, 9, 9, 9, 9, 9}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A null base stands for a bare header, which covers a tail that follows no record at all.
    const Bytes base = c.base ? *c.base : EmptyLayer(1);
    Bytes file = base;
    file.insert(file.end(), c.tail.begin(), c.tail.end());
    // Makes the header agree with the size including the tail. The four-point file is 212 bytes;
    // with 4 more, FileLength becomes 108.
    if (c.counted)
      PutBE(file, 24, static_cast<std::int32_t>(file.size() / 2));
    Loaded layer(file);
    ASSERT_TRUE(layer.ok) << layer.file.LoadError();
    EXPECT_EQ(layer.file.RecordCount(), static_cast<std::int32_t>(RecordSpans(base).size()));
    // The loaded header counts only what will be written, 106 words in that same case. The
    // correction is made on loading, before any save.
    EXPECT_EQ(layer.file.FileHeader()->FileLength * 2, static_cast<std::int32_t>(base.size()));
    EXPECT_EQ(layer.Saved(), base);
  }
}

TEST(MainFileLoad, RecordsOfOtherKindsAreKeptWhateverTheirLength) {
  // Inside a point file: a null record, a record too short to hold a shape type, and records
  // of other shape types, each written back as it came.
  Bytes b = EmptyLayer(1);
  AppendRecord(b, 1, OtherContent(0, 0, 0));
  AppendRecord(b, 2, PointContent(1, 2));
  // No content at all, so not even a shape type can be read. The record is kept with a DataLength
  // of 0.
  AppendRecord(b, 3, {});
  AppendRecord(b, 4, OtherContent(11, 32, 7));
  // Has the line type, but pattern bytes sit where a line's counts would be. The load succeeds, so
  // in a point file such a record is kept as bytes and not checked as a line.
  AppendRecord(b, 5, OtherContent(3, 50, 90));
  Loaded layer(b);
  ASSERT_TRUE(layer.ok);
  EXPECT_EQ(layer.file.RecordCount(), 5);
  EXPECT_TRUE(layer.file.PointRecord(2));
  EXPECT_FALSE(layer.file.PointRecord(4));
  EXPECT_EQ(layer.Saved(), b);
}

// --- Point records ------------------------------------------------------------------------

TEST(MainFilePoints, AddEditAndDeleteKeepNumbersAndLengths) {
  Loaded layer(EmptyLayer(1));
  ASSERT_TRUE(layer.ok);
  clsMainFile& f = layer.file;
  const MapPoint added[] = {{1, 5}, {-2, 3}, {4, -1}};
  // Each point adds 14 words, 4 for its header and 10 for its content: 50, 64, 78, 92.
  const std::int32_t lengthAfter[] = {64, 78, 92};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.AddPoint(added[i]), 10);
    EXPECT_EQ(f.RecordHeader(i + 1)->RecordNo, i + 1);
    EXPECT_EQ(f.RecordHeader(i + 1)->DataLength, 10);
    EXPECT_EQ(f.FileHeader()->FileLength, lengthAfter[i]);
  }

  EXPECT_EQ(f.EditPoint({7, 8}, 2), 10);
  // The new point is as long as the old one, so the total stays put.
  EXPECT_EQ(f.FileHeader()->FileLength, 92);
  EXPECT_EQ(f.PointRecord(2)->X, 7);
  EXPECT_EQ(f.PointRecord(2)->Y, 8);
  EXPECT_EQ(f.PointRecord(1)->X, 1);
  EXPECT_EQ(f.PointRecord(3)->X, 4);

  // Besides the nearest invalid numbers, the two extremes are tried because turning a record
  // number into an index by subtracting 1 overflows at INT32_MIN.
  for (const std::int32_t bad : {0, -1, 4, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(f.EditPoint({9, 9}, bad), 0);
    EXPECT_FALSE(f.Delete(bad));
    EXPECT_EQ(f.RecordCount(), 3);
    EXPECT_EQ(f.FileHeader()->FileLength, 92);
  }

  EXPECT_TRUE(f.Delete(2));
  ASSERT_EQ(f.RecordCount(), 2);
  EXPECT_EQ(f.FileHeader()->FileLength, 78);
  EXPECT_EQ(f.PointRecord(1)->X, 1);
  EXPECT_EQ(f.PointRecord(2)->X, 4);
  // The former record 3 moves up and takes number 2, so numbers stay equal to positions.
  EXPECT_EQ(f.RecordHeader(2)->RecordNo, 2);

  const Bytes saved = layer.Saved();
  // 100 bytes of header and two records of 28. The second record header starts at 128, its content
  // at 136, X at 140 and Y at 148.
  ASSERT_EQ(saved.size(), 156u);
  EXPECT_EQ(GetBE(saved, 24), 78);
  EXPECT_EQ(GetBE(saved, 128), 2); // second record header
  EXPECT_EQ(GetLE(saved, 136), 1);
  EXPECT_EQ(GetDouble(saved, 140), 4);
  EXPECT_EQ(GetDouble(saved, 148), -1);
}

TEST(MainFilePoints, LoadedRecordNumbersStayUntilADeleteRenumbers) {
  Bytes b = EmptyLayer(1);
  // Numbers that do not match the positions, to show which operations rewrite them.
  AppendRecord(b, 7, PointContent(1, 1));
  AppendRecord(b, 9, PointContent(2, 2));
  AppendRecord(b, 3, PointContent(3, 3));
  Loaded layer(b);
  ASSERT_TRUE(layer.ok);
  EXPECT_EQ(layer.file.AddPoint({4, 4}), 10);
  EXPECT_EQ(layer.file.RecordHeader(1)->RecordNo, 7);
  // A new record is numbered by its position, whatever the loaded ones say.
  EXPECT_EQ(layer.file.RecordHeader(4)->RecordNo, 4);
  EXPECT_EQ(layer.file.EditPoint({5, 5}, 2), 10);
  // An edit renumbers the edited record only, from 9 to 2. Record 1 still has its 7.
  EXPECT_EQ(layer.file.RecordHeader(2)->RecordNo, 2);
  EXPECT_EQ(layer.file.RecordHeader(3)->RecordNo, 3);
  // Deleting even the last record renumbers all those before it, so the 7 becomes 1.
  EXPECT_TRUE(layer.file.Delete(4));
  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(layer.file.RecordHeader(n)->RecordNo, n);

  Bytes lines = ReadBytes(Fixture("lines.shp"));
  const auto spans = RecordSpans(lines);
  for (std::size_t i = 0; i < spans.size(); ++i)
    PutBE(lines, spans[i].at, 20 + static_cast<int>(i));
  Loaded lineLayer(lines);
  ASSERT_TRUE(lineLayer.ok);
  EXPECT_GT(lineLayer.file.EditLine(Pts({{0, 0}, {1, 1}}), 2), 0);
  EXPECT_EQ(lineLayer.file.RecordHeader(1)->RecordNo, 20);
  EXPECT_EQ(lineLayer.file.RecordHeader(2)->RecordNo, 2);
  EXPECT_EQ(lineLayer.file.RecordHeader(3)->RecordNo, 22);
}

// What Delete renumbers in memory is what the file says afterwards, the records before the
// deleted one included.
TEST(MainFilePoints, DeleteWritesTheNumbersItGives) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> numbers; // as read
    std::int32_t deleted;
  };
  const Case cases[] = {
      {"numbered from 0, last deleted", {0, 1, 2}, 3},
      {"numbered from 0, middle deleted", {0, 1, 2}, 2},
      {"numbered from 1 up to a gap, last deleted", {1, 2, 5, 9}, 4},
      {"numbered from 1, first deleted", {1, 2, 3}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = EmptyLayer(1);
    for (std::size_t i = 0; i < c.numbers.size(); ++i) {
      // X holds the record's original index, so the survivors can be told apart after renumbering.
      AppendRecord(b, c.numbers[i], PointContent(static_cast<double>(i), 0));
    }
    Loaded layer(b);
    ASSERT_TRUE(layer.ok);
    ASSERT_TRUE(layer.file.Delete(c.deleted));
    // The numbers are read from the saved bytes, because memory and file could differ for records
    // that were kept as loaded.
    const Bytes saved = layer.Saved();
    const auto spans = RecordSpans(saved);
    ASSERT_EQ(spans.size(), c.numbers.size() - 1);
    for (std::size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(GetBE(saved, spans[i].at), static_cast<std::int32_t>(i + 1)) << "record " << i;
      // Records before the deleted one keep their index; later ones came from one place further
      // on. With record 2 of three deleted, the X values left are 0 and 2.
      const double x =
          static_cast<double>(static_cast<std::int32_t>(i) + 1 < c.deleted ? i : i + 1);
      // X follows 8 bytes of record header and 4 of shape type.
      EXPECT_EQ(GetDouble(saved, spans[i].at + 12), x) << "record " << i;
    }
  }
}

// --- Line and polygon records -------------------------------------------------------------

TEST(MainFileLines, AddLineBuildsOnePartAndCountsItsLength) {
  Loaded layer(EmptyLayer(3));
  ASSERT_TRUE(layer.ok);
  // 22 words of fixed part, 2 for the part start and 8 for each of the 2 points make 40.
  // FileLength grows by 44 with the record header, from 50 to 94, which is the 188 bytes checked
  // below.
  EXPECT_EQ(layer.file.AddLine(Pts({{0, 0}, {3, 4}})), 40);
  EXPECT_EQ(layer.file.FileHeader()->FileLength, 94);
  const auto line = layer.file.LineRecord(1);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->ShapeType, 3);
  EXPECT_EQ(line->PartsCount, 1);
  EXPECT_EQ(line->PointsCount, 2);
  EXPECT_EQ(line->Parts, std::vector<std::int32_t>{0});
  EXPECT_EQ(layer.file.RecordHeader(1)->RecordNo, 1);

  const Bytes saved = layer.Saved();
  ASSERT_EQ(saved.size(), 188u);
  EXPECT_EQ(GetBE(saved, 100), 1);
  EXPECT_EQ(GetBE(saved, 104), 40);
  EXPECT_EQ(GetLE(saved, 108), 3);
  // The box is stored Xmin, Ymin, Xmax, Ymax.
  EXPECT_EQ(GetDouble(saved, 112), 0);
  EXPECT_EQ(GetDouble(saved, 120), 0);
  EXPECT_EQ(GetDouble(saved, 128), 3);
  EXPECT_EQ(GetDouble(saved, 136), 4);
  // After the box come the part count at 144, the point count at 148, the single part start at 152
  // and the vertices from 156.
  EXPECT_EQ(GetLE(saved, 144), 1);
  EXPECT_EQ(GetLE(saved, 148), 2);
  EXPECT_EQ(GetLE(saved, 152), 0);
  EXPECT_EQ(GetDouble(saved, 156), 0);
  EXPECT_EQ(GetDouble(saved, 164), 0);
  EXPECT_EQ(GetDouble(saved, 172), 3);
  EXPECT_EQ(GetDouble(saved, 180), 4);
}

TEST(MainFileLines, BoxCoversEveryVertex) {
  struct Case {
    std::vector<MapPoint> points;
    double xmin, xmax, ymin, ymax;
  };
  // A single vertex must give a box of no size. In the last case X stays above zero and Y below
  // it, so a box that started from zero instead of from the first vertex would come out too large.
  const Case cases[] = {
      {{{5, 1}, {2, 7}, {9, 3}}, 2, 9, 1, 7},
      {{{-1.5, 2.25}}, -1.5, -1.5, 2.25, 2.25},
      {{{0, 0}, {-3, -4}, {3, 4}, {0, 0}}, -3, 3, -4, 4},
      {{{10, -10}, {9, -9}, {8, -8}}, 8, 10, -10, -8},
  };
  for (const bool polygon : {false, true}) {
    for (const auto& c : cases) {
      Loaded layer(EmptyLayer(polygon ? 5 : 3));
      ASSERT_TRUE(layer.ok);
      const auto n = static_cast<std::int32_t>(c.points.size());
      const std::int32_t length =
          polygon ? layer.file.AddPolygon(c.points) : layer.file.AddLine(c.points);
      // The closing vertex of a polygon counts towards the length: three points give 48 for a line
      // and 56 for a polygon.
      EXPECT_EQ(length, 22 + 2 + 8 * (polygon ? n + 1 : n));
      const auto r = layer.file.LineRecord(1);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->Xmin, c.xmin);
      EXPECT_EQ(r->Xmax, c.xmax);
      EXPECT_EQ(r->Ymin, c.ymin);
      EXPECT_EQ(r->Ymax, c.ymax);
    }
  }
}

TEST(MainFileLines, PolygonBuiltHereIsWrittenClosed) {
  Loaded layer(EmptyLayer(5));
  ASSERT_TRUE(layer.ok);
  const auto ring = Pts({{0, 0}, {0, 1}, {1, 0}});
  EXPECT_EQ(layer.file.AddPolygon(ring), 56);
  const auto held = layer.file.LineRecord(1);
  ASSERT_TRUE(held);
  // PointsCount already includes the closing vertex while Points does not, so here it is one more
  // than Points.size(). Code that walks a held record should go by the size of Points.
  EXPECT_EQ(held->PointsCount, 4);
  ExpectVertices(held->Points, ring); // the closing vertex is made only on writing

  const clsMainFile again = Reloaded(layer);
  const auto written = again.LineRecord(1);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->PointsCount, 4);
  // After a reload the closing vertex is an ordinary one, so Points and PointsCount agree again.
  ExpectVertices(written->Points, {{0, 0}, {0, 1}, {1, 0}, {0, 0}});
  EXPECT_EQ(again.FileHeader()->FileLength * 2,
            static_cast<std::int32_t>(ReadBytes(layer.path).size()));
}

TEST(MainFileLines, EditLineResizesInPlaceAndLeavesTheOthersIntact) {
  const Bytes original = ReadBytes(Fixture("lines.shp"));
  Loaded layer(original);
  ASSERT_TRUE(layer.ok);
  // Kept for comparison: record 3 is never edited, but the records before it change size twice.
  const auto before3 = layer.file.LineRecord(3);
  const std::int32_t fileLength = layer.file.FileHeader()->FileLength;
  ASSERT_EQ(layer.file.RecordHeader(1)->DataLength, 40);

  // One vertex more than before: 22 + 2 + 24 = 48 instead of 40. FileLength grows by the
  // difference of 8, since the record header was already counted.
  EXPECT_EQ(layer.file.EditLine(Pts({{1, 1}, {2, 2}, {3, 0}}), 1), 48);
  EXPECT_EQ(layer.file.FileHeader()->FileLength, fileLength + 8);
  EXPECT_EQ(layer.file.RecordHeader(1)->RecordNo, 1);
  EXPECT_EQ(layer.file.RecordHeader(1)->DataLength, 48);
  // The new part start goes behind the ones the record held; only the first is written.
  EXPECT_EQ(layer.file.LineRecord(1)->Parts, (std::vector<std::int32_t>{0, 0}));

  // Shrink the multi-part record in the middle.
  EXPECT_EQ(layer.file.EditLine(Pts({{-1, -1}, {-2, -2}}), 2), 40);
  // Record 2 shrinks from 66 words to 40, which takes off 26.
  EXPECT_EQ(layer.file.FileHeader()->FileLength, fileLength + 8 - 26);
  EXPECT_EQ(layer.file.LineRecord(2)->Parts, (std::vector<std::int32_t>{0, 3, 0}));
  // PartsCount and the length Parts has in memory may differ after an edit. PartsCount governs
  // what is saved, as the reload below finds a single part start.
  EXPECT_EQ(layer.file.LineRecord(2)->PartsCount, 1);

  const clsMainFile again = Reloaded(layer);
  ASSERT_EQ(again.RecordCount(), 3);
  ExpectVertices(again.LineRecord(1)->Points, {{1, 1}, {2, 2}, {3, 0}});
  EXPECT_EQ(again.LineRecord(2)->Parts, std::vector<std::int32_t>{0});
  ExpectVertices(again.LineRecord(2)->Points, {{-1, -1}, {-2, -2}});
  EXPECT_EQ(again.LineRecord(2)->Xmin, -2);
  EXPECT_EQ(again.LineRecord(2)->Ymax, -1);
  const auto after3 = again.LineRecord(3);
  EXPECT_EQ(after3->Parts, before3->Parts);
  EXPECT_EQ(after3->Points.size(), before3->Points.size());
  EXPECT_EQ(after3->Points[0].X, before3->Points[0].X);
  EXPECT_EQ(again.FileHeader()->FileLength * 2,
            static_cast<std::int32_t>(ReadBytes(layer.path).size()));
}

TEST(MainFileLines, EditPolygonOnALoadedRingsWritesOneClosedPart) {
  const Bytes original = ReadBytes(Fixture("polygons.shp"));
  const auto spans = RecordSpans(original);
  Loaded layer(original);
  ASSERT_TRUE(layer.ok);
  ASSERT_EQ(layer.file.LineRecord(2)->PartsCount, 2);
  // Replaces two rings by one. The three vertices and the closing one give 22 + 2 + 32 = 56.
  EXPECT_EQ(layer.file.EditPolygon(Pts({{5, 5}, {5, 6}, {6, 5}}), 2), 56);

  const Bytes saved = layer.Saved();
  const auto savedSpans = RecordSpans(saved);
  ASSERT_EQ(savedSpans.size(), 3u);
  // Start of the record's content, so the offsets added below are those within a polygon record:
  // counts at 36 and 40, part start at 44, vertices from 48.
  const std::size_t r = savedSpans[1].at + 8;
  EXPECT_EQ(GetLE(saved, r + 36), 1);
  EXPECT_EQ(GetLE(saved, r + 40), 4);
  EXPECT_EQ(GetLE(saved, r + 44), 0);
  // X and Y in turn, with the last pair repeating the first.
  const double want[] = {5, 5, 5, 6, 6, 5, 5, 5};
  for (std::size_t k = 0; k < 8; ++k)
    EXPECT_EQ(GetDouble(saved, r + 48 + 8 * k), want[k]) << k;
  // The first and last records come back byte for byte, the last one still open as loaded.
  const auto slice = [](const Bytes& b, Span s) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(s.at),
                 b.begin() + static_cast<std::ptrdiff_t>(s.at + s.size));
  };
  EXPECT_EQ(slice(saved, savedSpans[0]), slice(original, spans[0]));
  // Loaded rings are written as they were read; the closing vertex is added only to rings built by
  // AddPolygon or EditPolygon.
  EXPECT_EQ(slice(saved, savedSpans[2]), slice(original, spans[2]));
}

TEST(MainFileLines, FailedOperationsChangeNothing) {
  const Bytes original = ReadBytes(Fixture("gdal_polygons.shp")); // record 3 has no geometry
  Loaded layer(original);
  ASSERT_TRUE(layer.ok);
  const std::vector<MapPoint> none;
  const auto ring = Pts({{0, 0}, {1, 1}, {1, 0}});
  EXPECT_EQ(layer.file.AddPolygon(none), 0);
  // Record 1 can be edited, so it is refused just for the empty list. Record 3 has no geometry,
  // and 0, 4 and -1 are out of range; these must be refused even with a good ring.
  for (const std::int32_t at : {1, 3, 0, 4, -1}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(layer.file.EditPolygon(none, at), 0);
    if (at != 1) {
      EXPECT_EQ(layer.file.EditPolygon(ring, at), 0);
    }
  }
  EXPECT_EQ(layer.file.RecordCount(), 3);
  EXPECT_EQ(layer.Saved(), original);
}

TEST(MainFileLines, EachOperationWorksOnlyOnItsOwnKindOfFile) {
  const auto line = Pts({{0, 0}, {1, 1}});
  struct Op {
    const char* name;
    std::int32_t type; // the only file shape type it works on
    std::function<std::int32_t(clsMainFile&)> run;
  };
  // The editing operations work on record 1, so each file listed below needs at least one record,
  // and in the matching file that record must have geometry.
  const Op ops[] = {
      {"AddPoint", 1,
       [](clsMainFile& f) {
         return f.AddPoint({1, 1});
       }},
      {"EditPoint", 1,
       [](clsMainFile& f) {
         return f.EditPoint({1, 1}, 1);
       }},
      {"AddLine", 3, [&](clsMainFile& f) { return f.AddLine(line); }},
      {"EditLine", 3, [&](clsMainFile& f) { return f.EditLine(line, 1); }},
      {"AddPolygon", 5, [&](clsMainFile& f) { return f.AddPolygon(line); }},
      {"EditPolygon", 5, [&](clsMainFile& f) { return f.EditPolygon(line, 1); }},
  };
  // The number must be the shape type in the file's own header, as it decides which operations
  // should succeed. Type 11 matches none of them, so that file must refuse all six.
  const std::pair<const char*, std::int32_t> files[] = {
      {"points.shp", 1}, {"lines.shp", 3}, {"polygons.shp", 5}, {"pointz.shp", 11}};
  for (const auto& [name, type] : files) {
    for (const auto& op : ops) {
      SCOPED_TRACE(std::string(op.name) + " on " + name);
      const Bytes original = ReadBytes(Fixture(name));
      // A fresh load for each pair, so that one operation's change cannot affect the next.
      Loaded layer(original);
      ASSERT_TRUE(layer.ok);
      const std::int32_t result = op.run(layer.file);
      if (op.type == type) {
        EXPECT_GT(result, 0);
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(layer.Saved(), original);
      }
    }
  }
}

// --- Delete, undo and lengths ---------------------------------------------------------------

TEST(MainFileDelete, RemovesExactlyThatRecordAndRenumbersTheRest) {
  // Two undecoded records of different content among modelled ones, so that a record whose
  // bytes moved would show.
  Bytes mixed = EmptyLayer(1);
  AppendRecord(mixed, 1, OtherContent(8, 12, 1));
  AppendRecord(mixed, 2, PointContent(1, 2));
  AppendRecord(mixed, 3, OtherContent(0, 0, 0));
  AppendRecord(mixed, 4, OtherContent(11, 32, 100));
  AppendRecord(mixed, 5, PointContent(3, 4));
  std::vector<std::pair<std::string, Bytes>> files = {{"mixed", mixed}};
  for (const char* name : kFixtures)
    files.emplace_back(name, ReadBytes(Fixture(name)));

  for (const auto& [name, original] : files) {
    const auto spans = RecordSpans(original);
    // Deletes each record in turn from a fresh load. A file without records simply passes through.
    for (std::size_t i = 0; i < spans.size(); ++i) {
      SCOPED_TRACE(name + " record " + std::to_string(i + 1));
      // The expected file is made from the original bytes by cutting out the record's span. The
      // engine's own writer takes no part in it.
      Bytes expected(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(spans[i].at));
      expected.insert(expected.end(),
                      original.begin() + static_cast<std::ptrdiff_t>(spans[i].at + spans[i].size),
                      original.end());
      // The span includes the record header, so a point takes off 28 / 2 = 14 words.
      PutBE(expected, 24, GetBE(original, 24) - static_cast<std::int32_t>(spans[i].size / 2));
      std::int32_t n = 1;
      // The spans are plain offsets taken before the loop starts, so writing new numbers into the
      // same buffer does not disturb it.
      for (const auto& s : RecordSpans(expected))
        PutBE(expected, s.at, n++);

      Loaded layer(original);
      ASSERT_TRUE(layer.ok);
      EXPECT_TRUE(layer.file.Delete(static_cast<std::int32_t>(i + 1)));
      EXPECT_EQ(layer.Saved(), expected);
    }
  }
}

TEST(MainFileDelete, RemoveLastRecordUndoesTheLatestAdd) {
  const auto ring = Pts({{1, 1}, {2, 3}, {4, 1}});
  struct Case {
    const char* file;
    std::function<std::int32_t(clsMainFile&)> add;
  };
  const Case cases[] = {
      {"points.shp",
       [](clsMainFile& f) {
         return f.AddPoint({5, 6});
       }},
      {"points_null.shp",
       [](clsMainFile& f) {
         return f.AddPoint({5, 6});
       }},
      {"lines.shp", [&](clsMainFile& f) { return f.AddLine(ring); }},
      {"polygons.shp", [&](clsMainFile& f) { return f.AddPolygon(ring); }},
      {"empty.shp",
       [](clsMainFile& f) {
         return f.AddPoint({5, 6});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes original = ReadBytes(Fixture(c.file));
    Loaded layer(original);
    ASSERT_TRUE(layer.ok);
    // Two additions and two removals, so that RemoveLastRecord has to work again straight after a
    // removal.
    ASSERT_GT(c.add(layer.file), 0);
    ASSERT_GT(c.add(layer.file), 0);
    EXPECT_TRUE(layer.file.RemoveLastRecord());
    EXPECT_TRUE(layer.file.RemoveLastRecord());
    // Equal bytes mean that FileLength and the loaded record numbers have come back as well.
    EXPECT_EQ(layer.Saved(), original);
  }
  Loaded empty(EmptyLayer(1));
  // With no record to remove the call reports failure.
  EXPECT_FALSE(empty.file.RemoveLastRecord());
}

TEST(MainFileDelete, RemoveLastRecordDoesNotRenumber) {
  Bytes b = EmptyLayer(1);
  AppendRecord(b, 5, PointContent(1, 1));
  AppendRecord(b, 6, PointContent(2, 2));
  Loaded layer(b);
  ASSERT_TRUE(layer.ok);
  EXPECT_TRUE(layer.file.RemoveLastRecord());
  // The record keeps the 5 it was loaded with, where Delete would have made it 1. This is what
  // lets an undone addition leave the file as it was.
  EXPECT_EQ(layer.file.RecordHeader(1)->RecordNo, 5);
  EXPECT_EQ(layer.file.FileHeader()->FileLength, 64);
}

TEST(MainFileLengths, OperationsThatWouldOverflowFileLengthFail) {
  const auto two = Pts({{0, 0}, {1, 1}});
  struct Case {
    const char* what;
    std::int32_t type;
    bool withPoint;          // the file holds one point record
    std::int32_t fileLength; // what its header claims
    std::function<std::int32_t(clsMainFile&)> run;
    bool succeeds;
  };
  // Each pair sits on either side of the limit. A point record takes 14 words with its header, a
  // line of two points 44 and a polygon of two points 52 because of its closing vertex. INT32_MAX
  // - 14 + 14 just fits, while INT32_MAX - 13 + 14 does not. Removing a record meets the same
  // limit from below, at INT32_MIN.
  const Case cases[] = {
      {"AddPoint at the limit", 1, false, INT32_MAX - 14,
       [](clsMainFile& f) {
         return f.AddPoint({0, 0});
       },
       true},
      {"AddPoint past the limit", 1, false, INT32_MAX - 13,
       [](clsMainFile& f) {
         return f.AddPoint({0, 0});
       },
       false},
      {"AddLine at the limit", 3, false, INT32_MAX - 44,
       [&](clsMainFile& f) { return f.AddLine(two); }, true},
      {"AddLine past the limit", 3, false, INT32_MAX - 43,
       [&](clsMainFile& f) { return f.AddLine(two); }, false},
      {"AddPolygon past the limit", 5, false, INT32_MAX - 51,
       [&](clsMainFile& f) { return f.AddPolygon(two); }, false},
      {"Delete at the limit", 1, true, INT32_MIN + 14,
       [](clsMainFile& f) { return std::int32_t{f.Delete(1)}; }, true},
      {"Delete past the limit", 1, true, INT32_MIN + 13,
       [](clsMainFile& f) { return std::int32_t{f.Delete(1)}; }, false},
      {"RemoveLastRecord past the limit", 1, true, INT32_MIN + 13,
       [](clsMainFile& f) { return std::int32_t{f.RemoveLastRecord()}; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = EmptyLayer(c.type);
    if (c.withPoint)
      AppendRecord(b, 1, PointContent(1, 1));
    // Must come after AppendRecord, which sets FileLength from the size. The load takes the false
    // value as it stands, so the limit can be reached with a tiny file.
    PutBE(b, 24, c.fileLength);
    Loaded layer(b);
    ASSERT_TRUE(layer.ok);
    const auto count = layer.file.RecordCount();
    EXPECT_EQ(c.run(layer.file) != 0, c.succeeds);
    if (!c.succeeds) {
      // The length has to be checked before the records change, or a refused call would leave
      // count and FileLength out of step.
      EXPECT_EQ(layer.file.RecordCount(), count);
      EXPECT_EQ(layer.file.FileHeader()->FileLength, c.fileLength);
    }
  }
}

// --- Bounds ---------------------------------------------------------------------------------

TEST(MainFileBound, PointBoxCoversEveryModelledPoint) {
  struct Case {
    std::vector<MapPoint> points;
    double xmin, ymin, xmax, ymax;
  };
  // The extremes come from different points, and in the last case the first point lies inside the
  // box. Taking the first point alone or only comparing the ends would fail.
  const Case cases[] = {
      {{{1, 5}, {-2, 3}, {4, -1}}, -2, -1, 4, 5},
      {{{3, 3}}, 3, 3, 3, 3},
      {{{0, 0}, {10, 10}, {5, -5}, {-5, 5}}, -5, -5, 10, 10},
  };
  for (const auto& c : cases) {
    Loaded layer(EmptyLayer(1));
    ASSERT_TRUE(layer.ok);
    for (const auto& p : c.points)
      ASSERT_EQ(layer.file.AddPoint(p), 10);
    clsMainFileHeader* h = layer.file.FileHeader();
    // Z and M values are set so that the test can see GetBound leave them alone.
    h->Zmin = 7;
    h->Mmax = 8;
    EXPECT_TRUE(layer.file.GetBound());
    EXPECT_EQ(h->Xmin, c.xmin);
    EXPECT_EQ(h->Ymin, c.ymin);
    EXPECT_EQ(h->Xmax, c.xmax);
    EXPECT_EQ(h->Ymax, c.ymax);
    EXPECT_EQ(h->Zmin, 7);
    EXPECT_EQ(h->Mmax, 8);
  }
}

TEST(MainFileBound, LineBoxCoversEveryRecordBox) {
  Loaded layer(EmptyLayer(3));
  ASSERT_TRUE(layer.ok);
  ASSERT_GT(layer.file.AddLine(Pts({{0, 0}, {1, 1}})), 0);
  ASSERT_GT(layer.file.AddLine(Pts({{-1, -2}, {5, 6}})), 0);
  EXPECT_TRUE(layer.file.GetBound());
  const clsMainFileHeader* h = layer.file.FileHeader();
  EXPECT_EQ(h->Xmin, -1);
  // The result joins the boxes of both lines: the second one reaches further on each side.
  EXPECT_EQ(h->Ymin, -2);
  EXPECT_EQ(h->Xmax, 5);
  EXPECT_EQ(h->Ymax, 6);
}

TEST(MainFileBound, SkipsRecordsWithoutGeometry) {
  struct Case {
    const char* file;
    double xmin, ymin, xmax, ymax;
  };
  const Case cases[] = {
      {"points_null.shp", 1, 2, 3, 4},
      {"gdal_polygons.shp", 0, 0, 31, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Loaded layer(ReadBytes(Fixture(c.file)));
    ASSERT_TRUE(layer.ok);
    clsMainFileHeader* h = layer.file.FileHeader();
    // 99 is larger than each expected value, so a maximum that started from the old header instead
    // of from the records would show.
    h->Xmin = h->Ymin = h->Xmax = h->Ymax = 99;
    EXPECT_TRUE(layer.file.GetBound());
    EXPECT_EQ(h->Xmin, c.xmin);
    EXPECT_EQ(h->Ymin, c.ymin);
    EXPECT_EQ(h->Xmax, c.xmax);
    EXPECT_EQ(h->Ymax, c.ymax);
  }
}

TEST(MainFileBound, OtherShapeTypesGetAnEmptyBox) {
  for (const std::int32_t type : {8, 0, 11}) {
    SCOPED_TRACE(type);
    Loaded layer(EmptyLayer(type));
    ASSERT_TRUE(layer.ok);
    EXPECT_TRUE(layer.file.GetBound());
    const clsMainFileHeader* h = layer.file.FileHeader();
    // For types without a box of their own the call succeeds and sets maxima below the minima, so
    // the box contains no point.
    EXPECT_EQ(h->Xmin, 0);
    EXPECT_EQ(h->Ymin, 0);
    EXPECT_EQ(h->Xmax, -1);
    EXPECT_EQ(h->Ymax, -1);
  }
}

TEST(MainFileBound, ThrowsWithTheHeaderUnchangedWhenThereIsNoRecordToStartFrom) {
  Bytes onlyNull = EmptyLayer(1);
  // One null record: the file is not empty, yet it has no geometry from which a box could start.
  AppendRecord(onlyNull, 1, OtherContent(0, 0, 0));
  Bytes polygonOnlyNull = EmptyLayer(5);
  AppendRecord(polygonOnlyNull, 1, OtherContent(0, 0, 0));
  for (const Bytes& b : {EmptyLayer(1), EmptyLayer(3), EmptyLayer(5), onlyNull, polygonOnlyNull}) {
    Bytes withBox = b;
    // Gives the box recognisable values. The top byte of each double is at most 99, so none of
    // them is a NaN, which would never compare equal to itself.
    for (std::size_t i = 36; i < 100; ++i)
      withBox[i] = static_cast<std::uint8_t>(i);
    Loaded layer(withBox);
    ASSERT_TRUE(layer.ok);
    // A copy of the header's values and not a pointer, since GetBound works on the original.
    const clsMainFileHeader before = *layer.file.FileHeader();
    EXPECT_THROW(layer.file.GetBound(), std::runtime_error);
    ExpectSameHeader(*layer.file.FileHeader(), before);
  }
  // An object that has loaded nothing throws as well, where most other calls just return false or
  // 0.
  clsMainFile nothing(platform::NativeFileSystem());
  EXPECT_THROW(nothing.GetBound(), std::runtime_error);
}

// --- Value semantics and the file seam -------------------------------------------------------

TEST(MainFileCopy, ACopyIsAnIndependentSnapshot) {
  Loaded layer(ReadBytes(Fixture("lines.shp")));
  ASSERT_TRUE(layer.ok);
  const clsMainFile snapshot = layer.file;
  // Different addresses show that the copy has a header of its own.
  EXPECT_NE(snapshot.FileHeader(), layer.file.FileHeader());
  // One change of each kind: a record resized, one added and one removed. Any storage shared with
  // the snapshot would be changed along with it.
  ASSERT_GT(layer.file.EditLine(Pts({{7, 7}, {8, 8}, {9, 9}}), 2), 0);
  ASSERT_GT(layer.file.AddLine(Pts({{1, 1}, {2, 2}})), 0);
  ASSERT_TRUE(layer.file.Delete(1));
  EXPECT_EQ(snapshot.RecordCount(), 3);
  EXPECT_EQ(snapshot.LineRecord(2)->PointsCount, 5);
  EXPECT_EQ(snapshot.FileHeader()->FileLength, 200);

  clsMainFile restored(platform::NativeFileSystem());
  // The path is copied too. `restored` never had a successful Init of its own, yet FileWrite puts
  // the original content back at the layer's path.
  restored = snapshot;
  EXPECT_TRUE(restored.FileWrite());
  EXPECT_EQ(ReadBytes(layer.path), ReadBytes(Fixture("lines.shp")));
}

namespace {

// Passes everything to the POSIX file system, except the steps told to fail.
class FailingFiles final : public platform::FileSystem {
public:
  // Switches that a test can flip after a successful load, so that only a later step fails.
  bool failRead = false, failWrite = false, failExists = false;
  // `writes` counts attempts, including those told to fail.
  int writes = 0, deletes = 0;

  bool FolderExists(const std::string& p) override { return posix().FolderExists(p); }
  bool CreateFolder(const std::string& p) override { return posix().CreateFolder(p); }
  bool PlainFileExists(const std::string& p) override {
    return !failExists && posix().PlainFileExists(p);
  }
  bool IsReadOnly(const std::string& p) override { return posix().IsReadOnly(p); }
  bool DeleteFile(const std::string& p) override {
    ++deletes;
    return posix().DeleteFile(p);
  }
  bool CopyFile(const std::string& a, const std::string& b) override {
    return posix().CopyFile(a, b);
  }
  bool ReadWholeFile(const std::string& p, std::vector<std::uint8_t>& bytes) override {
    if (failRead) {
      bytes.assign(10, 0); // a failed read may leave anything behind
      return false;
    }
    return posix().ReadWholeFile(p, bytes);
  }
  bool WriteWholeFile(const std::string& p, std::span<const std::uint8_t> bytes) override {
    ++writes;
    // When told to fail it stops before the native write, so the disk is not touched.
    return !failWrite && posix().WriteWholeFile(p, bytes);
  }
  bool Rename(const std::string& a, const std::string& b) override { return posix().Rename(a, b); }

private:
  static platform::FileSystem& posix() { return platform::NativeFileSystem(); }
};

} // namespace

TEST(MainFileSeam, AFailedWriteLeavesTheOldFile) {
  const Bytes original = ReadBytes(Fixture("points.shp"));
  FailingFiles files;
  Loaded layer(original, "layer.shp", files);
  ASSERT_TRUE(layer.ok);
  ASSERT_EQ(layer.file.AddPoint({1, 1}), 10);
  // Set only after the load and the addition, so the failure hits a layer with unsaved changes.
  files.failWrite = true;
  EXPECT_FALSE(layer.file.FileWrite());
  EXPECT_EQ(ReadBytes(layer.path), original);
  files.failWrite = false;
  // The added point is still held after the failed write, so a second try saves it: 8 bytes of
  // header and 20 of content make the 28 more.
  EXPECT_TRUE(layer.file.FileWrite());
  EXPECT_EQ(ReadBytes(layer.path).size(), original.size() + 28);
  // One refused attempt and one good one. The file that the fixture wrote at the start did not
  // pass through `files`.
  EXPECT_EQ(files.writes, 2);
  // The old file is not deleted to make room for the new one, as a write failing after that would
  // lose both.
  EXPECT_EQ(files.deletes, 0);
}

TEST(MainFileSeam, AFailedReadHoldsNothing) {
  FailingFiles files;
  Loaded layer(ReadBytes(Fixture("points.shp")), "layer.shp", files);
  ASSERT_TRUE(layer.ok);
  // First the read itself fails and leaves 10 stray bytes, which must not be taken for a file.
  // Then reading would work but the file is reported missing, so FileRead has to check for it
  // again and not rely on the earlier Init.
  for (const bool readFails : {true, false}) {
    files.failRead = readFails;
    files.failExists = !readFails;
    EXPECT_FALSE(layer.file.FileRead());
    // The layer was loaded before the first failure, so a failed reload also drops the records
    // held until then.
    EXPECT_EQ(layer.file.FileHeader(), nullptr);
    EXPECT_EQ(layer.file.RecordCount(), 0);
  }
}
