// The index file (.shx), alone and kept in step with the main file.
#include "shapefile/clsIndexFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "shapefile/LittleEndian.h"
#include "shapefile/basCommon.h"
#include "shapefile/clsMainFile.h"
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

// FIXTURE_DIR is not defined in the code, so the build has to supply it as a string literal.
std::string Fixture(const std::string& name) {
  return std::string(FIXTURE_DIR) + "/shp/" + name;
}

// An index file whose header claims `fileLength` words, holding `entries` (offset, length)
// and then `trailing` bytes of 0xEE.
Bytes IndexBytes(std::int32_t fileLength, const std::vector<std::pair<int, int>>& entries = {},
                 std::size_t trailing = 0) {
  // The header starts as 100 zero bytes, and what is not set below, such as the bounding box,
  // stays zero. Byte order is mixed within it: the values at 0 and 24 are big-endian, those at 28
  // and 32 little-endian.
  Bytes b(100, 0);
  PutBE(b, 0, 9994);
  // Stored exactly as given and not derived from the entries, so a test can make the header
  // disagree with what follows it. The unit is the 16-bit word: a bare 100-byte header is 50.
  PutBE(b, 24, fileLength);
  shapefile::StoreLE(b.data() + 28, std::int32_t{1000});
  shapefile::StoreLE(b.data() + 32, std::int32_t{1});
  for (const auto& [offset, length] : entries) {
    // The buffer grows first, so size() - 8 and size() - 4 address the new entry. The first one
    // lands at bytes 100 and 104.
    b.resize(b.size() + 8);
    PutBE(b, b.size() - 8, offset);
    PutBE(b, b.size() - 4, length);
  }
  b.insert(b.end(), trailing, 0xEE);
  return b;
}

// Member order matters. The path is built from folder and file is set up after both, so folder has
// to be declared first; being first, it is also destroyed last.
struct LoadedIndex {
  TempFolder folder;
  std::string path;
  clsIndexFile file;
  bool ok = false;

  // The index goes on using `files` for later writes, so a file system passed in must outlive this
  // object.
  explicit LoadedIndex(const Bytes& bytes,
                       platform::FileSystem& files = platform::NativeFileSystem())
      : path(folder.path() + "/layer.shx"), file(files) {
    // The bytes reach the disk through the helper and not through `files`, so the starting file
    // exists even when `files` refuses to write.
    WriteBytes(path, bytes);
    // FileRead runs only after a successful Init, and ok is false if either step fails.
    ok = file.Init(path) && file.FileRead();
  }
  // EXPECT_TRUE is used because gtest's ASSERT macros need a function returning void. After a
  // failed write the test is marked as failed and the bytes already on disk are returned.
  Bytes Saved() {
    EXPECT_TRUE(file.FileWrite());
    return ReadBytes(path);
  }
};

// Records are numbered from 1, and each number up to RecordCount must give an entry, because the
// result is dereferenced without a check.
std::vector<std::int32_t> Offsets(const clsIndexFile& f) {
  std::vector<std::int32_t> offsets;
  for (std::int32_t n = 1; n <= f.RecordCount(); ++n)
    offsets.push_back(f.Record(n)->Offset);
  return offsets;
}

} // namespace

TEST(IndexFileRoundTrip, FilesOfOtherWritersComeBackByteForByte) {
  for (const char* name : {"empty.shx", "points.shx", "points_null.shx", "lines.shx",
                           "polygons.shx", "gdal_polygons.shx", "pointz.shx"}) {
    SCOPED_TRACE(name);
    const Bytes original = ReadBytes(Fixture(name));
    LoadedIndex index(original);
    ASSERT_TRUE(index.ok);
    // The expected count comes from the size alone: 100 header bytes, then 8 bytes per entry.
    EXPECT_EQ(index.file.RecordCount(), static_cast<std::int32_t>((original.size() - 100) / 8));
    EXPECT_EQ(index.Saved(), original);
  }
}

TEST(IndexFileRoundTrip, EntriesMatchTheMainFileOfTheSameWriter) {
  LoadedIndex index(ReadBytes(Fixture("lines.shx")));
  ASSERT_TRUE(index.ok);
  // Offsets count words from the start of the main file. Each one is the previous offset plus 4
  // words of record header plus the content: 50 + 4 + 40 = 94, then 94 + 4 + 66 = 164.
  EXPECT_EQ(Offsets(index.file), (std::vector<std::int32_t>{50, 94, 164}));
  EXPECT_EQ(index.file.Record(2)->DataLength, 66);
  // Numbers just outside 1 to 3 give an empty result instead of a neighbouring entry.
  EXPECT_FALSE(index.file.Record(0));
  EXPECT_FALSE(index.file.Record(4));
}

TEST(IndexFileRoundTrip, HeaderOnlyFileLosesItsReservedBytesAndNothingElse) {
  Bytes original = IndexBytes(50);
  // Bytes 4 to 23 lie between the two big-endian values. They are filled so that their return to
  // zero on saving can be seen.
  for (std::size_t i = 4; i < 24; ++i)
    original[i] = 0x5A;
  LoadedIndex index(original);
  ASSERT_TRUE(index.ok);
  EXPECT_EQ(index.file.RecordCount(), 0);
  Bytes expected = original;
  std::fill(expected.begin() + 4, expected.begin() + 24, 0);
  EXPECT_EQ(index.Saved(), expected);
}

TEST(IndexFileLoad, EntryCountComesFromFileLengthRoundedHalfToEven) {
  struct Case {
    std::int32_t fileLength;
    std::int32_t entries;
  };
  // The count is (FileLength - 50) / 4, rounded, with a half going to the even neighbour and
  // results below zero giving no entry. 56 gives 1.5 and so 2, while 60 gives 2.5 and so also 2.
  // INT32_MIN is there because taking 50 from it leaves the 32-bit range.
  const Case cases[] = {
      {50, 0},        {51, 0}, {52, 0}, // 0.5 goes down to 0
      {53, 1},        {54, 1}, {56, 2}, // 1.5 goes up to 2
      {58, 2},        {60, 2},          // 2.5 goes down to 2
      {64, 4},                          // 3.5 goes up to 4
      {48, 0},        {44, 0}, {0, 0},  // below the header: no entry
      {INT32_MIN, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileLength);
    // Five entries' worth of bytes, so only FileLength decides.
    LoadedIndex index(IndexBytes(c.fileLength, {{50, 10}, {64, 10}, {78, 10}, {92, 10}, {106, 2}}));
    ASSERT_TRUE(index.ok);
    EXPECT_EQ(index.file.RecordCount(), c.entries);
    // FileLength stays as read even when it does not match the rounded count.
    EXPECT_EQ(index.file.Header()->FileLength, c.fileLength);
    const Bytes saved = index.Saved();
    // The size written follows the entries held and not FileLength. For 60 the file gets 2 entries
    // and 116 bytes, although 60 words would be 120.
    EXPECT_EQ(saved.size(), 100u + 8u * static_cast<std::size_t>(c.entries));
  }
}

TEST(IndexFileLoad, MoreEntriesThanTheFileHoldsAreRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // An entry takes 4 words, so 54 promises one and 58 two. The last case promises over 536 million
  // entries, whose size in bytes no longer fits a signed 32-bit integer.
  const Case cases[] = {
      {"shorter than a header", Bytes(99, 0)},
      {"empty", Bytes()},
      {"one entry promised, none there", IndexBytes(54)},
      {"two promised, one and a half there", IndexBytes(58, {{50, 10}}, 4)},
      {"far more promised", IndexBytes(INT32_MAX, {{50, 10}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedIndex index(c.bytes);
    EXPECT_FALSE(index.ok);
    // After a refused load nothing is held, so FileWrite has to fail too. Otherwise it could
    // replace the unreadable file with an empty one.
    EXPECT_EQ(index.file.Header(), nullptr);
    EXPECT_EQ(index.file.RecordCount(), 0);
    EXPECT_FALSE(index.file.FileWrite());
    EXPECT_EQ(ReadBytes(index.path), c.bytes);
  }
}

TEST(IndexFileLoad, BytesBeyondThePromisedEntriesAreDropped) {
  // 54 words promise one entry, so the second entry and the 3 odd bytes are left out on saving,
  // giving 108 bytes.
  LoadedIndex index(IndexBytes(54, {{50, 10}, {64, 10}}, 3));
  ASSERT_TRUE(index.ok);
  EXPECT_EQ(index.file.RecordCount(), 1);
  EXPECT_EQ(index.Saved(), IndexBytes(54, {{50, 10}}));
}

TEST(IndexFileLoad, MissingPathsAreRefused) {
  TempFolder dir;
  const std::string file = dir.path() + "/a.shx";
  WriteBytes(file, IndexBytes(50));
  // A folder carrying the right extension exists as a path but is not a plain file, so Init must
  // tell the two apart.
  std::filesystem::create_directory(dir.path() + "/folder.shx");
  for (const std::string& path :
       {std::string(), dir.path() + "/missing.shx", dir.path() + "/folder.shx"}) {
    SCOPED_TRACE(path);
    clsIndexFile fresh(platform::NativeFileSystem());
    EXPECT_FALSE(fresh.Init(path));
    EXPECT_FALSE(fresh.FileRead());
    EXPECT_FALSE(fresh.FileWrite());

    // An index that had already loaded a file: a failed Init drops the loaded data but leaves the
    // accepted path in place, so the next FileRead succeeds.
    clsIndexFile used(platform::NativeFileSystem());
    ASSERT_TRUE(used.Init(file));
    ASSERT_TRUE(used.FileRead());
    EXPECT_FALSE(used.Init(path));
    EXPECT_EQ(used.Header(), nullptr);
    EXPECT_TRUE(used.FileRead()); // the earlier path was kept
  }
  EXPECT_FALSE(testing_support::Exists(dir.path() + "/missing.shx"));
}

TEST(IndexFileEntries, NothingWorksBeforeALoad) {
  clsIndexFile index(platform::NativeFileSystem());
  // A real header is passed so that SetBound's refusal comes from the index being unloaded and not
  // from a null argument.
  clsMainFileHeader main;
  EXPECT_FALSE(index.Add(10));
  EXPECT_FALSE(index.Edit(10, 1));
  EXPECT_FALSE(index.Delete(1));
  EXPECT_FALSE(index.SetOffset());
  EXPECT_FALSE(index.SetBound(&main));
  EXPECT_FALSE(index.FileWrite());
  EXPECT_EQ(index.Header(), nullptr);
}

TEST(IndexFileEntries, AddOnAnEmptyIndexWritesTheEntryBigEndian) {
  LoadedIndex index(IndexBytes(50));
  ASSERT_TRUE(index.ok);
  EXPECT_TRUE(index.file.Add(10));
  // One entry adds 8 bytes, which is 4 words: 50 + 4 = 54, or 0x36 in the bytes checked below. The
  // offset 50 is 0x32 and the length 10 is 0x0A.
  EXPECT_EQ(index.file.Header()->FileLength, 54);
  EXPECT_EQ(index.file.Record(1)->Offset, 0); // until SetOffset
  EXPECT_TRUE(index.file.SetOffset());
  const Bytes saved = index.Saved();
  ASSERT_EQ(saved.size(), 108u);
  EXPECT_EQ(Bytes(saved.begin() + 24, saved.begin() + 28), (Bytes{0, 0, 0, 0x36}));
  EXPECT_EQ(Bytes(saved.begin() + 100, saved.end()), (Bytes{0, 0, 0, 0x32, 0, 0, 0, 0x0A}));
}

TEST(IndexFileEntries, OffsetsFollowAddDeleteAndSetOffset) {
  LoadedIndex index(IndexBytes(50));
  ASSERT_TRUE(index.ok);
  clsIndexFile& f = index.file;
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(f.Add(10));
  ASSERT_TRUE(f.SetOffset());
  // Each record of 10 words takes 14 with its header, hence steps of 14 from 50.
  EXPECT_EQ(Offsets(f), (std::vector<std::int32_t>{50, 64, 78}));
  EXPECT_TRUE(f.Add(6)); // behind the last entry, before any SetOffset
  EXPECT_EQ(f.Record(4)->Offset, 92);

  EXPECT_TRUE(f.Delete(2));
  // Delete takes the entry's 4 words off FileLength, 66 to 62, but leaves the later offsets alone.
  // The gap between 50 and 78 remains until SetOffset closes it.
  EXPECT_EQ(f.Header()->FileLength, 62);
  EXPECT_EQ(Offsets(f), (std::vector<std::int32_t>{50, 78, 92}));
  EXPECT_TRUE(f.Edit(20, 1));
  EXPECT_EQ(f.Record(1)->DataLength, 20);
  EXPECT_EQ(f.Record(2)->Offset, 78); // until SetOffset
  EXPECT_TRUE(f.SetOffset());
  // With lengths 20, 10 and 6 the offsets become 50, then 50 + 24 = 74, then 74 + 14 = 88.
  EXPECT_EQ(Offsets(f), (std::vector<std::int32_t>{50, 74, 88}));
}

TEST(IndexFileEntries, RefusedCallsChangeNothing) {
  LoadedIndex index(ReadBytes(Fixture("points.shx")));
  ASSERT_TRUE(index.ok);
  const Bytes original = ReadBytes(index.path);
  clsIndexFile& f = index.file;
  EXPECT_FALSE(f.Add(0));
  // The fixture has four entries, so 0 and 5 are the nearest numbers out of range. 1 is valid and
  // is there for the zero length, which must be refused even for an existing entry.
  for (const std::int32_t at : {1, 0, -1, 5, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(at);
    EXPECT_FALSE(f.Edit(0, at));
    if (at != 1) {
      EXPECT_FALSE(f.Edit(10, at));
      EXPECT_FALSE(f.Delete(at));
    }
  }
  EXPECT_EQ(index.Saved(), original);
}

TEST(IndexFileEntries, ArithmeticThatWouldOverflowIsRefused) {
  LoadedIndex farOff(IndexBytes(54, {{INT32_MAX - 10, 10}})); // the next offset is past it
  ASSERT_TRUE(farOff.ok);
  // The next offset would be INT32_MAX - 10 + 4 + 10, which is 4 too many. The refusal must come
  // before the entry is appended or FileLength is raised.
  EXPECT_FALSE(farOff.file.Add(10));
  EXPECT_EQ(farOff.file.RecordCount(), 1);
  EXPECT_EQ(farOff.file.Header()->FileLength, 54);

  // Starting at 50, the second offset is INT32_MAX - 46 and still fits; the third, 64 words on,
  // does not. The overflow shows up only after a good value has been worked out, so this catches a
  // SetOffset that stores offsets as it goes.
  LoadedIndex longOnes(IndexBytes(62, {{1, INT32_MAX - 100}, {2, 60}, {3, 2}}));
  ASSERT_TRUE(longOnes.ok);
  EXPECT_FALSE(longOnes.file.SetOffset());
  EXPECT_EQ(Offsets(longOnes.file), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(IndexFileBound, CopiesTheEightBoundsAndNothingElse) {
  LoadedIndex index(IndexBytes(50));
  ASSERT_TRUE(index.ok);
  EXPECT_FALSE(index.file.SetBound(nullptr));
  clsMainFileHeader main;
  // These four differ from the index's own values, so copying any of them along with the box would
  // show.
  main.FileCode = 1;
  main.FileLength = 999;
  main.Version = 2;
  main.ShapeType = 5;
  // Eight different values, so that two swapped fields cannot pass. The array below reads them
  // back in the same order, which makes element i equal to i + 1.
  main.Xmin = 1;
  main.Ymin = 2;
  main.Xmax = 3;
  main.Ymax = 4;
  main.Zmin = 5;
  main.Zmax = 6;
  main.Mmin = 7;
  main.Mmax = 8;
  EXPECT_TRUE(index.file.SetBound(&main));
  const clsMainFileHeader* h = index.file.Header();
  EXPECT_EQ(h->FileCode, 9994);
  EXPECT_EQ(h->FileLength, 50);
  EXPECT_EQ(h->Version, 1000);
  EXPECT_EQ(h->ShapeType, 1);
  const double got[] = {h->Xmin, h->Ymin, h->Xmax, h->Ymax, h->Zmin, h->Zmax, h->Mmin, h->Mmax};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(got[i], i + 1) << i;
}

namespace {

// Forwards each call to the native file system except WriteWholeFile, so a load works as usual and
// only saving fails.
class FailingWrites final : public platform::FileSystem {
public:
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
  // Fails without touching the disk.
  bool WriteWholeFile(const std::string&, std::span<const std::uint8_t>) override { return false; }
  bool Rename(const std::string& a, const std::string& b) override { return posix().Rename(a, b); }

private:
  static platform::FileSystem& posix() { return platform::NativeFileSystem(); }
};

} // namespace

TEST(IndexFileSeam, AFailedWriteLeavesTheOldFile) {
  const Bytes original = ReadBytes(Fixture("lines.shx"));
  FailingWrites files;
  LoadedIndex index(original, files);
  ASSERT_TRUE(index.ok);
  // Memory now differs from the file, so finding the original bytes afterwards shows that nothing
  // was written.
  ASSERT_TRUE(index.file.Add(40));
  EXPECT_FALSE(index.file.FileWrite());
  EXPECT_EQ(ReadBytes(index.path), original);
}

// --- Main and index file kept in step ---------------------------------------------------

namespace {

// What a record should read back as after a save and a fresh load.
struct Expected {
  // The check after a reload looks at raw first, then point, then loaded, and falls back to built.
  // An edit therefore has to clear loaded, or the old geometry would still be expected.
  std::optional<MapPoint> point;           // a point record
  std::optional<clsMainRecordLine> loaded; // a line or polygon as loaded
  std::vector<MapPoint> built;             // a line or polygon built here (written form)
  bool raw = false;                        // no geometry the engine models
};

std::vector<MapPoint> RandomPoints(std::mt19937& rng, std::size_t min) {
  // Both ends are included, so a minimum of 0 can yield an empty list, which the edit step uses as
  // bad input.
  std::uniform_int_distribution<int> count(static_cast<int>(min), 7);
  std::uniform_real_distribution<double> coord(-1000, 1000);
  std::vector<MapPoint> points(static_cast<std::size_t>(count(rng)));
  for (auto& p : points)
    p = {coord(rng), coord(rng)};
  return points;
}

} // namespace

TEST(MainAndIndex, RandomEditsStayConsistentWithAFreshLoad) {
  for (const char* name : {"points", "points_null", "lines", "polygons", "gdal_polygons"}) {
    const std::string layer = name;
    SCOPED_TRACE(layer);
    TempFolder dir;
    const std::string shp = dir.path() + "/l.shp";
    const std::string shx = dir.path() + "/l.shx";
    // Working on copies keeps the repeated saves away from the fixtures.
    WriteBytes(shp, ReadBytes(Fixture(layer + ".shp")));
    WriteBytes(shx, ReadBytes(Fixture(layer + ".shx")));
    clsMainFile main(platform::NativeFileSystem());
    clsIndexFile index(platform::NativeFileSystem());
    ASSERT_TRUE(main.Init(shp) && main.FileRead());
    ASSERT_TRUE(index.Init(shx) && index.FileRead());
    const std::int32_t type = main.FileHeader()->ShapeType;

    std::vector<Expected> model;
    for (std::int32_t n = 1; n <= main.RecordCount(); ++n) {
      Expected e;
      if (auto p = main.PointRecord(n)) {
        e.point = MapPoint{p->X, p->Y};
      } else if (auto l = main.LineRecord(n)) {
        e.loaded = *l;
      } else {
        e.raw = true;
      }
      model.push_back(e);
    }

    // A fixed seed repeats the same run for a given standard library, so a failing step can be
    // reproduced.
    std::mt19937 rng(20240613);
    for (int step = 0; step < 300; ++step) {
      const auto count = static_cast<std::int32_t>(model.size());
      // The range runs one past each end, so 0 and count + 1 turn up as invalid record numbers.
      const std::int32_t at = std::uniform_int_distribution<std::int32_t>(0, count + 1)(rng);
      const int action = std::uniform_int_distribution<int>(0, 3)(rng);
      if (action == 0 || action == 3) { // add, or add and take back
        std::int32_t length = 0;
        Expected e;
        const auto points = RandomPoints(rng, 1);
        if (type == 1) {
          length = main.AddPoint(points[0]);
          e.point = points[0];
        } else {
          length = type == 3 ? main.AddLine(points) : main.AddPolygon(points);
          e.built = points;
          // A polygon gets its first vertex repeated at the end when written, so the model holds
          // the closed form.
          if (type == 5)
            e.built.push_back(points[0]);
        }
        ASSERT_GT(length, 0);
        // The length returned by the main file is what the index entry must store; passing it on
        // is what keeps the two in step.
        ASSERT_TRUE(index.Add(length));
        model.push_back(e);
        if (action == 3) {
          ASSERT_TRUE(main.RemoveLastRecord());
          // The model already includes the new record, so its size is the number of the last
          // entry.
          ASSERT_TRUE(index.Delete(static_cast<std::int32_t>(model.size())));
          model.pop_back();
        }
      } else if (action == 1) { // edit, sometimes empty or out of range
        const auto points = RandomPoints(rng, type == 1 ? 1 : 0);
        std::int32_t length = 0;
        if (type == 1) {
          length = main.EditPoint(points[0], at);
        } else {
          length = type == 3 ? main.EditLine(points, at) : main.EditPolygon(points, at);
        }
        // The range test comes first because it guards model[at - 1]. Records without geometry
        // cannot be edited, though they can be deleted.
        const bool valid = at >= 1 && at <= count && !model[at - 1].raw && !points.empty();
        ASSERT_EQ(length != 0, valid) << "step " << step;
        if (valid) {
          // The index is touched only after the main file accepted the edit, or the two would
          // drift apart.
          ASSERT_TRUE(index.Edit(length, at));
          Expected& e = model[at - 1];
          if (type == 1) {
            e.point = points[0];
          } else {
            e.loaded.reset();
            e.built = points;
            if (type == 5)
              e.built.push_back(points[0]);
          }
        }
      } else { // delete, sometimes out of range
        const bool deleted = main.Delete(at);
        ASSERT_EQ(deleted, at >= 1 && at <= count) << "step " << step;
        ASSERT_EQ(index.Delete(at), deleted);
        if (deleted)
          model.erase(model.begin() + (at - 1));
      }

      // Saves after steps 24, 49 and so on up to 299, 12 times per layer. Editing goes on with the
      // same objects, so a save must leave them usable.
      if (step % 25 != 24)
        continue;
      // Save as the edit does, then check the files against a fresh load.
      bool anyGeometry = false;
      for (const auto& e : model)
        anyGeometry = anyGeometry || !e.raw;
      // GetBound throws when no record has geometry to start from. The save goes on regardless
      // with the box already in the header.
      if (anyGeometry) {
        ASSERT_TRUE(main.GetBound());
      } else {
        ASSERT_THROW(main.GetBound(), std::runtime_error);
      }
      ASSERT_TRUE(main.FileWrite());
      // Offsets and box are brought up to date before the index is written. SetBound has to follow
      // GetBound, since it copies the box from the main file's header.
      ASSERT_TRUE(index.SetOffset());
      ASSERT_TRUE(index.SetBound(main.FileHeader()));
      ASSERT_TRUE(index.FileWrite());

      const Bytes shpBytes = ReadBytes(shp);
      const Bytes shxBytes = ReadBytes(shx);
      clsMainFile mainAgain(platform::NativeFileSystem());
      clsIndexFile indexAgain(platform::NativeFileSystem());
      ASSERT_TRUE(mainAgain.Init(shp) && mainAgain.FileRead());
      ASSERT_TRUE(indexAgain.Init(shx) && indexAgain.FileRead());
      ASSERT_EQ(2u * static_cast<std::size_t>(mainAgain.FileHeader()->FileLength), shpBytes.size());
      ASSERT_EQ(2u * static_cast<std::size_t>(indexAgain.Header()->FileLength), shxBytes.size());
      ASSERT_EQ(mainAgain.RecordCount(), static_cast<std::int32_t>(model.size()));
      ASSERT_EQ(indexAgain.RecordCount(), mainAgain.RecordCount());
      EXPECT_EQ(indexAgain.Header()->Xmax, mainAgain.FileHeader()->Xmax);
      EXPECT_EQ(indexAgain.Header()->Ymin, mainAgain.FileHeader()->Ymin);

      // Walks the saved bytes apart from the loader. A record of 40 words at byte 100 moves the
      // position to 188, so the next index offset must be 94 words.
      std::size_t position = 100; // of each record header in the main file
      for (std::int32_t n = 1; n <= mainAgain.RecordCount(); ++n) {
        SCOPED_TRACE("record " + std::to_string(n) + " at step " + std::to_string(step));
        const auto header = mainAgain.RecordHeader(n);
        const auto entry = indexAgain.Record(n);
        ASSERT_EQ(header->RecordNo, n);
        ASSERT_EQ(GetBE(shpBytes, position), n);
        ASSERT_EQ(entry->Offset, static_cast<std::int32_t>(position / 2));
        ASSERT_EQ(entry->DataLength, header->DataLength);
        position += 8 + 2 * static_cast<std::size_t>(header->DataLength);

        const Expected& e = model[static_cast<std::size_t>(n - 1)];
        if (e.raw) {
          EXPECT_FALSE(mainAgain.PointRecord(n) || mainAgain.LineRecord(n));
        } else if (e.point) {
          ASSERT_TRUE(mainAgain.PointRecord(n));
          EXPECT_EQ(mainAgain.PointRecord(n)->X, e.point->X);
          EXPECT_EQ(mainAgain.PointRecord(n)->Y, e.point->Y);
        } else {
          const auto got = mainAgain.LineRecord(n);
          ASSERT_TRUE(got);
          std::vector<MapPoint> want = e.built;
          if (e.loaded) {
            want.clear();
            for (const auto& p : e.loaded->Points)
              want.push_back({p.X, p.Y});
            // An untouched record keeps its part starts; one built here has a single part starting
            // at 0.
            EXPECT_EQ(got->Parts, e.loaded->Parts);
          } else {
            EXPECT_EQ(got->Parts, std::vector<std::int32_t>{0});
          }
          ASSERT_EQ(got->Points.size(), want.size());
          for (std::size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(got->Points[k].X, want[k].X);
            EXPECT_EQ(got->Points[k].Y, want[k].Y);
          }
        }
      }
      // Ending exactly at the file size shows that the records leave no gap and no tail.
      ASSERT_EQ(position, shpBytes.size());
    }
  }
}
