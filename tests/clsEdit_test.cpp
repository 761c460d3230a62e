// The layer editor: opening and closing an edit on disk, and the feature operations that keep
// the main file, the index and the attribute table in step.
#include "edit/clsEdit.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "platform/Today.h"
#include "support/EditLayerFiles.h"
#include "support/FaultInjectingFileSystem.h"

namespace {

using shapefile::MapPoint;
using testsupport::LayerBytes;
using testsupport::ReadLayer;

// The trailing slash matters: a fixture or file name is appended to this directly, as in "line" or
// "line.dbf".
const std::string kFixtures = std::string(FIXTURE_DIR) + "/edit/";

// The step that puts a copy in place (its path2 is the copy), whether made as a copy or as a
// second name of the file.
bool IsCopy(const testsupport::FileOperation& op) {
  // Matching the Rename alone makes a fault hit the moment the copy gets its final name. The
  // policy test leaves out renames that belong to other work, such as writing a whole file.
  return (op.policy == "CopyFile" || op.policy == "LinkOrCopy") && op.name == "Rename";
}

// Strips blanks from both ends, so that a padded table value can be compared with the plain text
// that was put in. A value of blanks only becomes the empty string.
std::string Trim(std::string s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos)
    return {};
  // A non-blank character is known to exist here, so find_last_not_of cannot return npos. For "  Q
  // " both searches give 2, and the length is 2 - 2 + 1 = 1.
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A layer loaded through the file classes, to look at what an edit left on disk.
struct LoadedLayer {
  clsMainFile main{platform::NativeFileSystem()};
  clsIndexFile index{platform::NativeFileSystem()};
  clsDbfFile dbf{platform::NativeFileSystem()};

  std::string Attribute(std::int32_t n, const char* field) const {
    // The marker keeps a record that holds no value apart from one whose field is blank, which
    // comes back as "". FailedOperationChangesNothing relies on it for a record marked deleted.
    return Trim(dbf.Value(n, field).value_or("<none>"));
  }
};

std::unique_ptr<LoadedLayer> Load(const std::string& base) {
  auto layer = std::make_unique<LoadedLayer>();
  // The chain stops at the first file that cannot be opened or read, so a partly loaded layer is
  // never handed out.
  const bool ok = layer->main.Init(base + ".shp") && layer->main.FileRead() &&
                  layer->index.Init(base + ".shx") && layer->index.FileRead() &&
                  layer->dbf.Init(base + ".dbf") && layer->dbf.FileRead();
  // ASSERT_TRUE cannot be used in a function that returns a value. The failure is recorded here
  // and null is returned, so callers assert the pointer before they use it.
  EXPECT_TRUE(ok) << "cannot load " << base;
  return ok ? std::move(layer) : nullptr;
}

struct ExpectedPoint {
  double x, y;
  std::string name; // TENNAME
};

// The three files hold exactly `points`, in order, and agree with each other: record numbers,
// index offsets and lengths, file lengths and the bounding box in both headers.
void ExpectPointLayer(const std::string& base, const std::vector<ExpectedPoint>& points) {
  // `points` must not be empty, because the bounding box starts from points[0]. An ASSERT that
  // fails in here leaves only this function; the calling test goes on.
  SCOPED_TRACE(base);
  const auto layer = Load(base);
  ASSERT_TRUE(layer);
  const auto n = static_cast<std::int32_t>(points.size());
  ASSERT_EQ(layer->main.RecordCount(), n);
  ASSERT_EQ(layer->index.RecordCount(), n);
  ASSERT_EQ(layer->dbf.RecordCount(), n);
  // Shapefile lengths count 16-bit words. The file header is 100 bytes, or 50 words, and a point
  // record is 8 + 20 bytes, or 14 words. An index entry is 8 bytes, or 4 words. Four points
  // therefore give 106 for the main file and 66 for the index.
  EXPECT_EQ(layer->main.FileHeader()->FileLength, 50 + 14 * n);
  EXPECT_EQ(layer->index.Header()->FileLength, 50 + 4 * n);
  double xmin = points[0].x, xmax = points[0].x, ymin = points[0].y, ymax = points[0].y;
  for (std::int32_t i = 1; i <= n; ++i) {
    const auto& want = points[static_cast<size_t>(i - 1)];
    SCOPED_TRACE("feature " + std::to_string(i));
    const auto point = layer->main.PointRecord(i);
    ASSERT_TRUE(point);
    // Exact comparison is right here: the coordinates are stored as doubles, so a round trip
    // through the file must not change a bit.
    EXPECT_EQ(point->X, want.x);
    EXPECT_EQ(point->Y, want.y);
    EXPECT_EQ(layer->main.RecordHeader(i)->RecordNo, i);
    // The content length leaves out the 8-byte record header: a 4-byte shape type and two 8-byte
    // doubles make 20 bytes, or 10 words.
    EXPECT_EQ(layer->main.RecordHeader(i)->DataLength, 10);
    // The offset points at the record header, in words from the start of the file: 50 for the
    // first point, 64 for the second, 78 for the third.
    EXPECT_EQ(layer->index.Record(i)->Offset, 50 + 14 * (i - 1));
    EXPECT_EQ(layer->index.Record(i)->DataLength, 10);
    EXPECT_EQ(layer->Attribute(i, "TENNAME"), want.name);
    xmin = std::min(xmin, want.x);
    xmax = std::max(xmax, want.x);
    ymin = std::min(ymin, want.y);
    ymax = std::max(ymax, want.y);
  }
  // The main file and the index each carry their own copy of the box, so both are compared with
  // the extremes gathered from the expected points.
  const clsMainFileHeader* headers[] = {layer->main.FileHeader(), layer->index.Header()};
  for (const clsMainFileHeader* header : headers) {
    EXPECT_EQ(header->Xmin, xmin);
    EXPECT_EQ(header->Xmax, xmax);
    EXPECT_EQ(header->Ymin, ymin);
    EXPECT_EQ(header->Ymax, ymax);
  }
}

// Must match the "point" fixture record for record. P2 alone sets the smallest x and P3 the
// largest x and smallest y, so removing or moving P2 also shows whether the box is worked out
// afresh.
const std::vector<ExpectedPoint> kOriginalPoints = {
    {10.5, 20.25, "P1"}, {-3, 7, "P2"}, {42, -1.5, "P3"}};

class EditTest : public ::testing::Test {
public:
  // The date is pinned so that nothing written depends on the day the tests run. The override is
  // not held by the fixture object, so TearDown has to clear it or it would carry over into later
  // tests.
  void SetUp() override {
    platform::SetTodayOverride(platform::CivilDate{2005, 3, 7});
    Fresh();
  }
  // New, empty layer and work folders holding the point layer; earlier ones stay behind.
  void Fresh() {
    // The counter goes up on each call, giving "layer1" and "work1", then "layer2" and "work2", so
    // a case cannot find files left by the one before it.
    const std::string n = std::to_string(++folders);
    layerFolder = scratch.Subfolder("layer" + n);
    workFolder = scratch.Subfolder("work" + n);
    // A Lifecycle case may leave its failure predicate armed when it returns. Both ways of
    // injecting a fault are switched off here, before the next case starts.
    twin.FailIf({});
    twin.FailAt(0);
    twin.ResetCount();
    messages.clear();
    UseLayer("point");
  }
  void TearDown() override { platform::SetTodayOverride(std::nullopt); }

  // Puts fixture layer `fixture` into the layer folder as `name` and remembers its bytes.
  void UseLayer(const std::string& fixture, const std::string& name = "point") {
    // A fixture of another kind is still stored as "point" by default, so tests on lines and
    // polygons also call BeginEdit with "point". Calling this after Fresh replaces the point layer
    // and the remembered bytes together.
    testsupport::CopyLayer(kFixtures + fixture, layerFolder + name);
    original = ReadLayer(layerFolder + name);
  }
  std::string Layer(const std::string& name = "point") const { return layerFolder + name; }
  std::string Backup(const std::string& name = "point") const { return layerFolder + name + "@"; }
  std::string Work(const std::string& name = "point") const { return workFolder + name; }
  // Equals what ReadLayer gives for a base name under which none of the files exist, so comparing
  // with it checks that nothing was made there.
  static LayerBytes None() { return {}; }

  testsupport::ScratchFolder scratch;
  int folders = 0;
  std::string layerFolder, workFolder;
  LayerBytes original;
  // The file system of the edits the Lifecycle cases make: every call goes through, but for
  // those a case makes fail.
  testsupport::FaultInjectingFileSystem twin;
  std::vector<platform::Message> messages;
  // Declared after `messages`, so it is destroyed first and the callback cannot write to a vector
  // that is already gone.
  platform::ScopedMessageSink sink{[this](const platform::Message& m) { messages.push_back(m); }};
};

// ---------------------------------------------------------------------------------------------
// Lifecycle

enum class LayerAfter { Original, WorkingCopies };

struct LifecycleCase {
  const char* name;
  // Before the edit is made: the layer, and the work folder the edit is given.
  std::function<void(EditTest&, std::string& workFolder)> arrange; // may be empty
  std::function<bool(clsEdit&)> steps; // returns the final EndEdit's result
  // True does not mean that anything was saved: EndEdit also returns true when BeginEdit was
  // refused and no edit is open.
  bool endResult;
  LayerAfter layer;
  // Whether the files named with "@" are still there afterwards. They are then compared with the
  // bytes the layer had before the edit.
  bool backupsKept;
};

class Lifecycle : public EditTest {
public:
  // Runs one case and checks the disk afterwards. `arrange` comes before the editor is built,
  // because it may change the work folder the constructor is given, and before `before` is read,
  // because it may change the layer itself.
  void Run(const LifecycleCase& c) {
    SCOPED_TRACE(c.name);
    std::string editFolder = workFolder;
    if (c.arrange)
      c.arrange(*this, editFolder);
    clsEdit edit(twin, editFolder);
    const LayerBytes before = ReadLayer(Layer());
    EXPECT_EQ(c.steps(edit), c.endResult);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(edit.WorkName(), "");
    const LayerBytes after = ReadLayer(Layer());
    if (c.layer == LayerAfter::Original) {
      EXPECT_TRUE(after == before) << "layer files changed";
    } else {
      // The working copies outlive EndEdit, so they can serve as the expected bytes of a saved
      // layer.
      EXPECT_TRUE(after == ReadLayer(Work())) << "layer files differ from the working copies";
    }
    EXPECT_TRUE(ReadLayer(Backup()) == (c.backupsKept ? before : None()));
  }
};

// Working copies in the layer's own folder would be the layer files: BeginEdit would delete
// them. However the folder is spelt, the edit is refused before anything is touched.
TEST_F(EditTest, RefusesAWorkFolderThatIsTheLayersFolder) {
  // Leaves just the last folder name with its slash, so the same folder can be reached again
  // through "../".
  const std::string layerName = layerFolder.substr(scratch.Path().size()); // "layer1/"
  // As text only the first spelling equals the layer folder, so comparing strings would let the
  // others through. The last one goes by way of the work folder, which exists.
  std::vector<std::string> spellings = {
      layerFolder,
      layerFolder + "./",
      layerFolder + "../" + layerName,
      workFolder + "../" + layerName,
  };
#if !defined(_WIN32) // no symbolic links under Wine
  // No tidying of the path text can show that this is the layer's folder; the link has to be
  // followed on disk.
  const std::string link = scratch.Path() + "link-to-layer";
  ASSERT_EQ(::symlink(layerFolder.c_str(), link.c_str()), 0);
  spellings.push_back(link + "/");
#endif
  for (const std::string& folder : spellings) {
    SCOPED_TRACE(folder);
    clsEdit edit(platform::NativeFileSystem(), folder);
    EXPECT_FALSE(edit.BeginEdit("point", layerFolder));
    // This refusal is told through LoadError alone, with no message shown, unlike the warnings for
    // missing and read-only files.
    EXPECT_FALSE(edit.LoadError().empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(ReadLayer(Layer()) == original) << "the layer files changed";
    EXPECT_TRUE(ReadLayer(Backup()) == None()) << "backups were made";
  }
  // Another folder is no such case.
  clsEdit edit(platform::NativeFileSystem(), workFolder);
  EXPECT_TRUE(edit.BeginEdit("point", layerFolder)) << edit.LoadError();
  EXPECT_TRUE(edit.EndEdit(false));
}

// Touching the layer's files during an edit (a backup program, a file browser) changes their
// times, not their bytes: the save goes through. Changing their bytes in place still stops it.
// (POSIX only: the Windows file seam takes a new write time for a change, and refuses.)
#if !defined(_WIN32)
TEST_F(EditTest, SavesALayerWhoseFilesWereOnlyTouched) {
  for (const bool changeBytes : {false, true}) {
    SCOPED_TRACE(changeBytes ? "bytes changed in place" : "touched");
    Fresh();
    clsEdit edit(platform::NativeFileSystem(), workFolder);
    ASSERT_TRUE(edit.BeginEdit("point", layerFolder));
    ASSERT_TRUE(edit.AddPoint({100, -50}, "TENNAME=P4"));
    for (const char* x : {".shp", ".dbf"}) {
      // A working copy may be a second name of the layer file, so a change made in place through
      // this path can reach the layer file too. That is why `before` is read only after this loop.
      const std::string path = Work() + x;
      if (changeBytes) {
        // Mode "r+b" neither truncates nor replaces the file: its length and identity stay the
        // same and just one byte differs. In the .shp, byte 120 is the lowest byte of the first
        // point's y; for 20.25 it is zero, so '~' does change it.
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 120, SEEK_SET); // the first .shp record, the .dbf field descriptors
        std::fputc('~', f);
        std::fclose(f);
      }
      // The access time is left alone and the write time is put 100 seconds ahead, so it differs
      // from the time seen at BeginEdit however coarse the file system's clock is.
      struct timespec times[2] = {{0, UTIME_OMIT}, {}};
      ::clock_gettime(CLOCK_REALTIME, &times[1]);
      times[1].tv_sec += 100;
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    const LayerBytes before = ReadLayer(Layer());
    EXPECT_EQ(edit.EndEdit(true), !changeBytes);
    if (changeBytes) {
      EXPECT_TRUE(ReadLayer(Layer()) == before) << "a layer changed by another program was saved";
    } else {
      auto points = kOriginalPoints;
      points.push_back({100, -50, "P4"});
      ExpectPointLayer(Layer(), points);
    }
  }
}
#endif

TEST_F(Lifecycle, EndsAsTheEditLeftTheLayer) {
  // Captures `this` and not the folder name. The table below is built once, before the loop calls
  // Fresh for each case, so the folder has to be looked up when the step runs.
  auto begin = [this](clsEdit& e) { return e.BeginEdit("point", layerFolder); };
  // Lies outside the box of the original points (x up to 42, y down to -1.5), so adding it has to
  // change the headers as well as append a record.
  const MapPoint p{100, -50};
  const LifecycleCase cases[] = {
      {"unchanged edit leaves everything, backups included",
       {},
       [&](clsEdit& e) {
         EXPECT_TRUE(begin(e));
         return e.EndEdit(true);
       },
       true,
       LayerAfter::Original,
       true},
      {"added point written",
       {},
       [&](clsEdit& e) {
         EXPECT_TRUE(begin(e));
         EXPECT_TRUE(e.AddPoint(p, "TENNAME=P4\tUSER=dave"));
         return e.EndEdit(true);
       },
       true,
       LayerAfter::WorkingCopies,
       false},
      {"added point not written puts the copies made at BeginEdit back",
       {},
       [&](clsEdit& e) {
         EXPECT_TRUE(begin(e));
         EXPECT_TRUE(e.AddPoint(p, "TENNAME=P4"));
         // AddPoint changed only the memory, so the working copies still hold the original bytes.
         // The call counts as a success and the backups go, unlike in the unchanged edit above,
         // where they stay.
         return e.EndEdit(false);
       },
       true,
       LayerAfter::Original,
       false},
      {"every feature deleted cannot be written",
       {},
       [&](clsEdit& e) {
         // Delete uses up the selection, so each feature is selected by name just before it is
         // deleted. The third Delete still succeeds; it is EndEdit that refuses to write a layer
         // without features and keeps the backups.
         EXPECT_TRUE(begin(e));
         for (const char* name : {"P1", "P2", "P3"}) {
           EXPECT_TRUE(e.SelectFeature("TENNAME", name));
           EXPECT_TRUE(e.Delete());
         }
         return e.EndEdit(true);
       },
       false,
       LayerAfter::Original,
       true},
      {"second BeginEdit drops the first edit's changes",
       {},
       [&](clsEdit& e) {
         EXPECT_TRUE(begin(e));
         EXPECT_TRUE(e.AddPoint(p, "TENNAME=P4"));
         // Begins again without an EndEdit in between. The point added before lives only in the
         // first edit's memory, so the EndEdit that follows sees an unchanged edit and leaves the
         // backups.
         EXPECT_TRUE(begin(e));
         return e.EndEdit(true);
       },
       true,
       LayerAfter::Original,
       true},
      {"missing work folder",
       [](EditTest& t, std::string& folder) { folder = t.layerFolder + "absent/"; },
       [&](clsEdit& e) {
         // The load is refused, yet the backups are expected to be there afterwards. The EndEdit
         // below has no open edit to close and returns true.
         EXPECT_FALSE(begin(e));
         EXPECT_FALSE(e.AddPoint(p, "TENNAME=P4"));
         return e.EndEdit(true);
       },
       true, LayerAfter::Original, true},
      {"feature counts that differ refuse the load",
       [](EditTest& t, std::string&) {
         // Puts a table of two records beside three points. The main file and the index still
         // agree with each other, so only a comparison with the table can reveal the mismatch.
         testsupport::WriteBytes(t.Layer() + ".dbf",
                                 *testsupport::ReadBytes(kFixtures + "line.dbf"));
       },
       [&](clsEdit& e) {
         EXPECT_FALSE(begin(e));
         return e.EndEdit(true);
       },
       true, LayerAfter::Original, true},
      {"working copies that cannot be made never let stale ones load",
       [](EditTest& t, std::string&) { testsupport::CopyLayer(kFixtures + "line", t.Work()); },
       [&](clsEdit& e) {
         // Copied into a local and captured by value, because the predicate stays armed in `twin`
         // after this step function has returned.
         const std::string work = workFolder;
         twin.FailIf([work](const testsupport::FileOperation& op) {
           // rfind(work, 0) == 0 asks whether the path starts with the work folder. Both kinds of
           // step must fail: if only the delete did, the copy's rename would still replace the
           // stale line layer, and the load would be correct.
           return (op.name == "DeleteFile" && op.path.rfind(work, 0) == 0) ||
                  (IsCopy(op) && op.path2.rfind(work, 0) == 0);
         });
         EXPECT_FALSE(begin(e));
         return e.EndEdit(true);
       },
       true, LayerAfter::Original, true},
      {"an edit without backups is refused",
       {},
       [&](clsEdit& e) {
         // Backups are named like "point@.shp", so "@." picks them out and lets the working copies
         // succeed. The edit must be refused even though everything needed to load it is there.
         twin.FailIf([](const testsupport::FileOperation& op) {
           return IsCopy(op) && op.path2.find("@.") != std::string::npos;
         });
         EXPECT_FALSE(begin(e));
         return e.EndEdit(true);
       },
       true,
       LayerAfter::Original,
       false},
      {"empty layer name touches nothing",
       {},
       [&](clsEdit& e) {
         EXPECT_FALSE(e.BeginEdit("", layerFolder));
         return e.EndEdit(true);
       },
       true,
       LayerAfter::Original,
       false},
  };
  for (const auto& c : cases) {
    Fresh();
    Run(c);
  }
}

TEST_F(EditTest, AfterEndEditWorkNameIsEmptyAndWorkPathStays) {
  clsEdit edit(platform::NativeFileSystem(), workFolder);
  ASSERT_TRUE(edit.BeginEdit("point", layerFolder));
  EXPECT_EQ(edit.WorkName(), "point");
  // The work path is the folder and layer name without an extension. It still leads to the working
  // copies after EndEdit, whereas an empty WorkName is the sign that no edit is open.
  EXPECT_EQ(edit.WorkPath(), workFolder + "point");
  EXPECT_TRUE(edit.EndEdit(true));
  EXPECT_EQ(edit.WorkName(), "");
  EXPECT_EQ(edit.WorkPath(), workFolder + "point");
  EXPECT_TRUE(ReadLayer(Work()) == original) << "working copies are kept";
}

TEST_F(EditTest, AttributeOnlyLayerNeverTouchesShapeFiles) {
  std::filesystem::remove(Layer() + ".shp");
  std::filesystem::remove(Layer() + ".shx");
  clsEdit edit(platform::NativeFileSystem(), workFolder);
  // Must be set before BeginEdit, which would otherwise look for the .shp and .shx just removed
  // and refuse the layer.
  edit.DbfFlg(true);
  ASSERT_TRUE(edit.BeginEdit("point", layerFolder));
  // Adding a feature needs the main file and is refused, while editing record 2 below succeeds:
  // its attributes are replaced and the point passed along has nowhere to go.
  EXPECT_FALSE(edit.AddPoint({1, 2}, "TENNAME=Q"));
  EXPECT_TRUE(edit.EditPoint({1, 2}, "TENNAME=Q", 2));
  EXPECT_TRUE(edit.SelectFeature("TENNAME", "P3"));
  EXPECT_FALSE(edit.Delete()) << "there is no main file to delete from";
  EXPECT_TRUE(edit.EndEdit(true));

  for (const std::string& base : {Layer(), Backup(), Work()}) {
    EXPECT_FALSE(testsupport::Exists(base + ".shp")) << base;
    EXPECT_FALSE(testsupport::Exists(base + ".shx")) << base;
  }
  EXPECT_FALSE(testsupport::Exists(Backup() + ".dbf"));
  EXPECT_EQ(testsupport::ReadBytes(Layer() + ".dbf"), testsupport::ReadBytes(Work() + ".dbf"));
  // The table is opened by itself because Load needs all three files. The ID of record 2 is still
  // "2", although the attribute string of the edit did not name that field.
  clsDbfFile dbf(platform::NativeFileSystem());
  ASSERT_TRUE(dbf.Init(Layer() + ".dbf") && dbf.FileRead());
  ASSERT_EQ(dbf.RecordCount(), 3);
  EXPECT_EQ(Trim(*dbf.Value(2, "TENNAME")), "Q");
  EXPECT_EQ(Trim(*dbf.Value(2, "ID")), "2");
  EXPECT_EQ(Trim(*dbf.Value(3, "TENNAME")), "P3");
}

// ---------------------------------------------------------------------------------------------
// Warnings when a layer file is missing or read-only

TEST_F(EditTest, MissingOrReadOnlyLayerFileIsReportedAndNothingIsCopied) {
  // These texts end with an open bracket; the folder and the case's `text` complete them, for
  // example the folder followed by "point.shp]". They must match the editor's messages byte for
  // byte.
  const std::string missing = "ファイルが存在しません。[";
  const std::string readOnly = "ファイルが読取専用になっています。[";
  namespace fs = std::filesystem;
  const auto remove = [](const std::string& p) { fs::remove(p); };
  const auto lock = [](const std::string& p) { ::chmod(p.c_str(), 0444); };
  struct Case {
    const char* name;
    bool dbfOnly;
    std::function<void(const std::string& base)> arrange;
    bool readOnly;    // which of the two warnings
    std::string text; // the message's text after the folder
  };
  const Case cases[] = {
    {"no .shp", false, [&](auto& b) { remove(b + ".shp"); }, false, "point.shp]"},
    {"no .shx", false, [&](auto& b) { remove(b + ".shx"); }, false, "point.shx]"},
    {"no .dbf", false, [&](auto& b) { remove(b + ".dbf"); }, false, "point.dbf]"},
    {".shp is a folder", false,
     [&](auto& b) {
       // The path exists but is not a plain file, so it is reported as missing. Testing for mere
       // existence would let it pass.
       remove(b + ".shp");
       fs::create_directory(b + ".shp");
     },
     false, "point.shp]"},
#if !defined(_WIN32) // no symbolic links under Wine
    {".shx is a symbolic link", false,
     [&](auto& b) {
       // The real file stays intact and the link leads to it, so opening the link would work. It
       // is still reported as missing, because a layer file must itself be a plain file.
       fs::rename(b + ".shx", b + "-real.shx");
       fs::create_symlink(b + "-real.shx", b + ".shx");
     },
     false, "point.shx]"},
#endif
    {"read-only .dbf", false, [&](auto& b) { lock(b + ".dbf"); }, true, "point.dbf]"},
    {"read-only .shp and .dbf: the first is named", false,
     [&](auto& b) {
       lock(b + ".shp");
       lock(b + ".dbf");
     },
     true, "point.shp]"},
    {"existence is checked before writability", false,
     [&](auto& b) {
       // The locked .shp comes first in file order, yet the missing .dbf is the one named: all
       // existence checks are done before the first check for writability.
       lock(b + ".shp");
       remove(b + ".dbf");
     },
     false, "point.dbf]"},
    {"attribute-only layer looks at the .dbf alone", true,
     [&](auto& b) {
       // In a full layer the missing .shp would be reported first. With the attribute-only flag,
       // neither it nor the locked .shx may have any effect.
       remove(b + ".shp");
       lock(b + ".shx");
       lock(b + ".dbf");
     },
     true, "point.dbf]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    c.arrange(Layer());
    const LayerBytes before = ReadLayer(Layer());
    clsEdit edit(platform::NativeFileSystem(), workFolder);
    edit.DbfFlg(c.dbfOnly);
    EXPECT_FALSE(edit.BeginEdit("point", layerFolder));
    // Asserted because messages[0] is read next. Exactly one also means that the checks stop at
    // the first problem, even in the cases with several bad files.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, (c.readOnly ? readOnly : missing) + layerFolder + c.text);
    EXPECT_EQ(messages[0].title, "図形編集");
    EXPECT_EQ(messages[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(edit.WorkName(), "");
    EXPECT_TRUE(ReadLayer(Layer()) == before);
    EXPECT_TRUE(ReadLayer(Backup()) == None());
    EXPECT_TRUE(ReadLayer(Work()) == None());
    EXPECT_FALSE(edit.AddPoint({1, 1}, "TENNAME=X"));
  }
}

// ---------------------------------------------------------------------------------------------
// File steps and their order

TEST_F(EditTest, FileStepsFollowTheLayerOrder) {
  testsupport::FaultInjectingFileSystem files;
  files.RecordLog(true);
  const std::string L = Layer(), B = Layer() + "@", W = Work();
  // Cuts each base name after its last slash, which gives the folder form in which the SameFolder
  // steps are logged.
  const std::string LF = L.substr(0, L.rfind('/') + 1), WF = W.substr(0, W.rfind('/') + 1);
  using Step = std::tuple<std::string, std::string, std::string>;
  // The log with the primitive steps of each policy call shown as that one call.
  const auto policySteps = [&] {
    std::vector<Step> out;
    std::int64_t lastPolicy = 0;
    // A policyCall of 0 marks a step made by itself; steps sharing another number belong to one
    // call. Numbers 0, 7, 7, 7, 0, 8 thus give four entries: a single step, call 7, a single step,
    // call 8.
    for (const auto& op : files.Log()) {
      if (op.policyCall == 0)
        out.emplace_back(op.name, op.path, op.path2);
      else if (op.policyCall != lastPolicy)
        out.emplace_back(op.policy, op.policyPath, op.policyPath2);
      lastPolicy = op.policyCall;
    }
    return out;
  };
  const auto steps = [&](size_t from, size_t count) {
    const std::vector<Step> all = policySteps();
    std::vector<Step> out;
    // Stops at the end of the log, so a log that is too short fails the comparison instead of
    // being read out of range.
    for (size_t i = from; i < from + count && i < all.size(); ++i)
      out.push_back(all[i]);
    return out;
  };
  {
    clsEdit edit(files, workFolder);
    ASSERT_TRUE(edit.BeginEdit("point", layerFolder));
    // Each check comes before the first DeleteFile, so a refused layer leaves disk and old working
    // copies untouched. Old copies are deleted before new ones are made, and the backups come
    // last.
    const std::vector<Step> begin = {
        {"PlainFileExists", L + ".shp", ""},
        {"PlainFileExists", L + ".shx", ""},
        {"PlainFileExists", L + ".dbf", ""},
        {"IsReadOnly", L + ".shp", ""},
        {"IsReadOnly", L + ".shx", ""},
        {"IsReadOnly", L + ".dbf", ""},
        // Each working copy's folder against its layer file's: never one and the same.
        {"SameFolder", LF, WF},
        {"SameFolder", LF, WF},
        {"SameFolder", LF, WF},
        {"PlainFileExists", L + ".cpg", ""},
        {"DeleteFile", W + ".shp", ""},
        {"DeleteFile", W + ".shx", ""},
        {"DeleteFile", W + ".dbf", ""},
        {"LinkOrCopy", L + ".shp", W + ".shp"},
        {"LinkOrCopy", L + ".shx", W + ".shx"},
        {"LinkOrCopy", L + ".dbf", W + ".dbf"},
        {"LinkOrCopy", L + ".shp", B + ".shp"},
        {"LinkOrCopy", L + ".shx", B + ".shx"},
        {"LinkOrCopy", L + ".dbf", B + ".dbf"},
    };
    EXPECT_EQ(steps(0, begin.size()), begin) << files.LogText();
    // Nothing but the working copies is read to load the layer.
    const std::vector<Step> all = policySteps();
    for (size_t i = begin.size(); i < all.size(); ++i) {
      EXPECT_EQ(std::get<1>(all[i]).rfind(W, 0), 0u) << files.LogText();
    }

    ASSERT_TRUE(edit.AddPoint({1, 2}, "TENNAME=P4"));
    files.ResetCount();
    ASSERT_TRUE(edit.EndEdit(true));
  }
  // The working copies are written .shp, .shx, .dbf; then put in place; then the backups go.
  std::vector<std::string> written;
  // Gathers the paths of the steps that write the working copies. Renames inside LinkOrCopy are
  // folded into that call and do not count here. Only the start of the path is compared, since a
  // write may go through a temporary name beside its target.
  for (const auto& [name, path, path2] : policySteps()) {
    if (name == "WriteWholeFile" || name == "WriteWholeFilePieces" || name == "Rename")
      written.push_back(path);
  }
  ASSERT_FALSE(written.empty());
  EXPECT_THAT(written.front(), ::testing::StartsWith(W + ".shp"));
  EXPECT_THAT(written.back(), ::testing::StartsWith(W + ".dbf"));
  // No backup may go before all three files are in place; until then the backups are what a failed
  // replacement can be restored from.
  const std::vector<Step> end = {
      {"LinkOrCopy", W + ".shp", L + ".shp"}, {"LinkOrCopy", W + ".shx", L + ".shx"},
      {"LinkOrCopy", W + ".dbf", L + ".dbf"}, {"DeleteFile", B + ".shp", ""},
      {"DeleteFile", B + ".shx", ""},         {"DeleteFile", B + ".dbf", ""},
  };
  ASSERT_GE(policySteps().size(), end.size());
  // The comparison is with the very end of the log, and `edit` has already been destroyed. File
  // steps made after the backups are deleted, its destructor's included, would therefore fail the
  // test.
  EXPECT_EQ(steps(policySteps().size() - end.size(), end.size()), end) << files.LogText();
  for (const auto& op : files.Log()) {
    // Looks at the primitive steps, including those inside policy calls. A layer file must be
    // replaced by a rename and not deleted first, or a failure in between would leave no file. The
    // "." in the prefix keeps "point@.shp" from matching.
    if (op.name == "DeleteFile") {
      EXPECT_NE(op.path.rfind(L + ".", 0), 0u) << "deleted " << op.path;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Feature operations

TEST_F(EditTest, OperationsNeedAnOpenEdit) {
  const MapPoint pts[] = {{0, 0}, {1, 1}};
  const std::function<bool(clsEdit&)> ops[] = {
      [](clsEdit& e) {
        return e.AddPoint({1, 1}, "TENNAME=X");
      },
      [](clsEdit& e) {
        return e.EditPoint({1, 1}, "TENNAME=X", 1);
      },
      [&](clsEdit& e) { return e.AddLine(pts, "TENNAME=X"); },
      [&](clsEdit& e) { return e.EditLine(pts, "TENNAME=X", 1); },
      [&](clsEdit& e) { return e.AddPolygon(pts, "TENNAME=X"); },
      [&](clsEdit& e) { return e.EditPolygon(pts, "TENNAME=X", 1); },
      [](clsEdit& e) { return e.SelectFeature("TENNAME", "P1"); },
      [](clsEdit& e) { return e.Delete(); },
      [](clsEdit& e) { return e.FileWrite(); },
  };
  // Two ways of having no open edit: one never begun, the other begun and ended. The second
  // selects a feature before it ends, so the Delete below also shows that EndEdit dropped the
  // selection.
  clsEdit never(platform::NativeFileSystem(), workFolder),
      ended(platform::NativeFileSystem(), workFolder);
  ASSERT_TRUE(ended.BeginEdit("point", layerFolder));
  EXPECT_TRUE(ended.SelectFeature("TENNAME", "P1"));
  EXPECT_TRUE(ended.EndEdit(false));
  for (clsEdit* edit : {&never, &ended}) {
    for (size_t i = 0; i < std::size(ops); ++i)
      EXPECT_FALSE(ops[i](*edit)) << "operation " << i;
    // Features are numbered from 1, so 0 means that none was found. EndEdit, by contrast, counts
    // as a success when there is nothing to end.
    EXPECT_EQ(edit->GetCurrentRec("TENNAME", "P1"), 0);
    EXPECT_TRUE(edit->EndEdit(true));
  }
  EXPECT_TRUE(ReadLayer(Layer()) == original);
}

TEST_F(EditTest, AddedPointLandsInAllThreeFiles) {
  clsEdit edit(platform::NativeFileSystem(), workFolder);
  ASSERT_TRUE(edit.BeginEdit("point", layerFolder));
  ASSERT_TRUE(edit.AddPoint({100, -50}, "TENNAME=P4\tUSER=dave"));
  // The new feature is found by its attributes while it exists only in memory, before anything is
  // written.
  EXPECT_EQ(edit.GetCurrentRec("TENNAME", "P4"), 4);
  ASSERT_TRUE(edit.EndEdit(true));
  auto points = kOriginalPoints;
  points.push_back({100, -50, "P4"});
  ExpectPointLayer(Layer(), points);
  ExpectPointLayer(Work(), points);
  const auto layer = Load(Layer());
  ASSERT_TRUE(layer);
  // The attribute string did not give an ID; the editor filled in the next one, 4 after the three
  // records of the fixture.
  EXPECT_EQ(layer->Attribute(4, "ID"), "4");
  EXPECT_EQ(layer->Attribute(4, "USER"), "dave");
}

TEST_F(EditTest, SelectAndDeleteRemoveTheSameFeatureEverywhere) {
  clsEdit edit(platform::NativeFileSystem(), workFolder);
  ASSERT_TRUE(edit.BeginEdit("point", layerFolder));
  EXPECT_FALSE(edit.Delete()) << "nothing selected";
  EXPECT_FALSE(edit.SelectFeature("TENNAME", "nobody"));
  EXPECT_FALSE(edit.Delete());
  ASSERT_TRUE(edit.SelectFeature("TENNAME", "P2"));
  // A lookup only returns a number. If it moved the selection, the Delete below would remove P3
  // instead of P2.
  EXPECT_EQ(edit.GetCurrentRec("TENNAME", "P3"), 3); // leaves the selection alone
  EXPECT_TRUE(edit.Delete());
  EXPECT_FALSE(edit.Delete()) << "the selection is used up";
  // Features behind the deleted one move up, so P3 goes from 3 to 2. A number kept from before a
  // Delete can therefore name another feature.
  EXPECT_EQ(edit.GetCurrentRec("TENNAME", "P3"), 2);
  ASSERT_TRUE(edit.EndEdit(true));
  // The box is checked too: without P2 the smallest x is 10.5, no longer -3.
  ExpectPointLayer(Layer(), {kOriginalPoints[0], kOriginalPoints[2]});
}

TEST_F(EditTest, EditPointReplacesTheFeatureInPlace) {
  clsEdit edit(platform::NativeFileSystem(), workFolder);
  ASSERT_TRUE(edit.BeginEdit("point", layerFolder));
  EXPECT_FALSE(edit.EditPoint({1, 2}, "TENNAME=Q", 4)) << "past the last feature";
  ASSERT_TRUE(edit.EditPoint({1, 2}, "TENNAME=Q", 2));
  ASSERT_TRUE(edit.EndEdit(true));
  // The moved point also takes P2's old position out of the box, so the smallest x becomes 1. The
  // old extremes must not simply be widened.
  ExpectPointLayer(Layer(), {kOriginalPoints[0], {1, 2, "Q"}, kOriginalPoints[2]});
  const auto layer = Load(Layer());
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->Attribute(2, "ID"), "2");
  EXPECT_EQ(layer->Attribute(2, "USER"), "") << "the record is replaced whole";
}

TEST_F(EditTest, LineOperationsKeepIndexLengthsAndOffsets) {
  UseLayer("line");
  const std::vector<MapPoint> three = {{0, 0}, {1, 1}, {2, 0}};
  const std::vector<MapPoint> two = {{7, 7}, {8, 9}};
  clsEdit edit(platform::NativeFileSystem(), workFolder);
  ASSERT_TRUE(edit.BeginEdit("point", layerFolder));
  EXPECT_FALSE(edit.AddLine({}, "TENNAME=none"));
  // Replaces a line of two vertices by one of three, so record 1 grows by 8 words and the offsets
  // of the records behind it must shift.
  ASSERT_TRUE(edit.EditLine(three, "TENNAME=E1", 1));
  ASSERT_TRUE(edit.AddLine(two, "TENNAME=L3"));
  ASSERT_TRUE(edit.EndEdit(true));

  const auto layer = Load(Layer());
  ASSERT_TRUE(layer);
  ASSERT_EQ(layer->main.RecordCount(), 3);
  ASSERT_EQ(layer->index.RecordCount(), 3);
  ASSERT_EQ(layer->dbf.RecordCount(), 3);
  // Content lengths 24 + 8 x vertices; each offset follows the previous record.
  const std::int32_t lengths[] = {48, 48, 40}, offsets[] = {50, 102, 154};
  // A line with one part has 48 bytes, or 24 words, before its vertices, and each vertex takes 8
  // words. The next offset also passes the 4-word record header: 50 + 48 + 4 = 102, then 102 + 48
  // + 4 = 154.
  for (std::int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(layer->index.Record(i)->DataLength, lengths[i - 1]) << i;
    EXPECT_EQ(layer->index.Record(i)->Offset, offsets[i - 1]) << i;
    EXPECT_EQ(layer->main.RecordHeader(i)->DataLength, lengths[i - 1]) << i;
  }
  // The last 12 is three record headers of 4 words each, which the content lengths leave out. The
  // index below comes to 50 + 3 x 4 = 62.
  EXPECT_EQ(layer->main.FileHeader()->FileLength, 50 + 48 + 48 + 40 + 12);
  EXPECT_EQ(layer->index.Header()->FileLength, 62);
  EXPECT_EQ(layer->main.LineRecord(1)->Points.size(), 3u);
  EXPECT_EQ(layer->Attribute(1, "TENNAME"), "E1");
  EXPECT_EQ(layer->Attribute(3, "TENNAME"), "L3");
}

TEST_F(EditTest, EditPolygonWritesTheWorkingCopiesAtOnce) {
  UseLayer("polygon");
  const std::vector<MapPoint> ring = {{0, 0}, {0, 2}, {2, 0}};
  clsEdit edit(platform::NativeFileSystem(), workFolder);
  ASSERT_TRUE(edit.BeginEdit("point", layerFolder));
  ASSERT_TRUE(edit.EditPolygon(ring, "TENNAME=B1", 1));

  EXPECT_TRUE(ReadLayer(Layer()) == original) << "the layer files wait for EndEdit";
  const auto work = Load(Work());
  ASSERT_TRUE(work);
  ASSERT_EQ(work->main.RecordCount(), 2);
  ASSERT_EQ(work->index.RecordCount(), 2);
  // The ring was given open, with three vertices; the editor closes it by repeating the first.
  // Four vertices make a content length of 24 + 4 x 8 = 56 words.
  EXPECT_EQ(work->main.LineRecord(1)->PointsCount, 4);
  EXPECT_EQ(work->index.Record(1)->DataLength, 56);
  EXPECT_EQ(work->index.Record(2)->Offset, 50 + 56 + 4);
  EXPECT_EQ(work->Attribute(1, "TENNAME"), "B1");

  // False means that memory is not written again; it does not take back what EditPolygon already
  // wrote. The working copies hold the new ring, so they are put in place and the backups go.
  ASSERT_TRUE(edit.EndEdit(false));
  EXPECT_TRUE(ReadLayer(Layer()) == ReadLayer(Work()));
  EXPECT_TRUE(ReadLayer(Backup()) == None());
}

// A failed operation changes nothing: a later write shows the layer as the successful
// operations alone left it.
TEST_F(EditTest, FailedOperationChangesNothing) {
  struct Case {
    const char* name;
    const char* fixture;
    // Runs on the layer files before BeginEdit, so whatever it changes is what the editor loads.
    // It is empty in most cases.
    std::function<void(EditTest&)> arrange;
    std::function<bool(clsEdit&)> succeeding;
    std::function<bool(clsEdit&)> failing;
    std::function<void(EditTest&)> check;
  };
  const std::vector<MapPoint> two = {{7, 7}, {8, 9}};
  const std::vector<MapPoint> three = {{0, 0}, {5, 5}, {9, 0}};
  const Case cases[] = {
      {"add whose attribute step fails on a last record read as deleted", "point",
       [](EditTest& t) {
         // Mark record 3 deleted: it loads without values, so no next ID can be made.
         auto dbf = *testsupport::ReadBytes(t.Layer() + ".dbf");
         // In a .dbf header, bytes 8 and 9 hold the header's length and bytes 10 and 11 the length
         // of a record, low byte first. Record 3 thus starts at header + 2 x record, and its first
         // byte is the deletion flag, where '*' means deleted.
         const auto header = dbf[8] | (dbf[9] << 8), record = dbf[10] | (dbf[11] << 8);
         dbf[static_cast<size_t>(header + 2 * record)] = '*';
         testsupport::WriteBytes(t.Layer() + ".dbf", dbf);
       },
       [](clsEdit& e) {
         return e.EditPoint({5, 5}, "TENNAME=E1", 1);
       },
       [](clsEdit& e) {
         return e.AddPoint({9, 9}, "TENNAME=N");
       },
       [](EditTest& t) {
         // The record read as deleted is written back still deleted: it holds no value.
         ExpectPointLayer(t.Layer(), {{5, 5, "E1"}, kOriginalPoints[1], {42, -1.5, "<none>"}});
       }},
      {"point edit whose attribute step fails on a field named twice",
       "point",
       {},
       [](clsEdit& e) {
         return e.AddPoint({100, -50}, "TENNAME=P4");
       },
       [](clsEdit& e) {
         // Feature 2 exists and the point itself is fine, so it is the field named twice that
         // makes the edit fail. The shape must then stay as it was, too.
         return e.EditPoint({0, 0}, "USER=a\tUSER=b", 2);
       },
       [](EditTest& t) {
         auto points = kOriginalPoints;
         points.push_back({100, -50, "P4"});
         ExpectPointLayer(t.Layer(), points);
       }},
      {"line edit whose attribute step fails",
       "line",
       {},
       [&](clsEdit& e) { return e.AddLine(two, "TENNAME=L3"); },
       [&](clsEdit& e) { return e.EditLine(three, "TENNAME=x\tTENNAME=y", 1); },
       [](EditTest& t) {
         const auto layer = Load(t.Layer());
         ASSERT_TRUE(layer);
         ASSERT_EQ(layer->index.RecordCount(), 3);
         // The edit that failed had three vertices. The old two, the length 40 and the offset 50 +
         // 40 + 4 = 94 show that neither the record nor the entries behind it kept anything of it.
         EXPECT_EQ(layer->main.LineRecord(1)->Points.size(), 2u);
         EXPECT_EQ(layer->main.RecordHeader(1)->DataLength, 40);
         EXPECT_EQ(layer->index.Record(1)->DataLength, 40);
         EXPECT_EQ(layer->index.Record(2)->Offset, 50 + 40 + 4);
         EXPECT_EQ(layer->main.FileHeader()->FileLength, 50 + 40 + 48 + 40 + 12);
         EXPECT_EQ(layer->Attribute(1, "TENNAME"), "L1");
       }},
      {"polygon edit whose attribute step fails writes nothing",
       "polygon",
       {},
       [&](clsEdit& e) { return e.AddPolygon(two, "TENNAME=A3"); },
       [&](clsEdit& e) { return e.EditPolygon(three, "TENNAME=x\tTENNAME=y", 2); },
       [](EditTest& t) {
         const auto layer = Load(t.Layer());
         ASSERT_TRUE(layer);
         ASSERT_EQ(layer->index.RecordCount(), 3);
         // The rejected ring would also have had four vertices once closed, so the counts alone
         // cannot tell the two apart; the attribute check below adds to them.
         EXPECT_EQ(layer->main.LineRecord(2)->Points.size(), 4u);
         EXPECT_EQ(layer->index.Record(2)->DataLength, 22 + 2 + 8 * 4);
         EXPECT_EQ(layer->Attribute(2, "TENNAME"), "A2");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    UseLayer(c.fixture);
    if (c.arrange)
      c.arrange(*this);
    // Taken from the layer before BeginEdit, since the working copies start out with the same
    // bytes. They must still match after the successful operation as well, which shows that it
    // changed only the memory.
    const LayerBytes workBefore = ReadLayer(Layer());
    clsEdit edit(platform::NativeFileSystem(), workFolder);
    ASSERT_TRUE(edit.BeginEdit("point", layerFolder));
    ASSERT_TRUE(c.succeeding(edit));
    EXPECT_FALSE(c.failing(edit));
    EXPECT_TRUE(ReadLayer(Work()) == workBefore) << "a failed operation wrote the working copies";
    // Writes the memory out, so that anything the failed operation left behind there would show up
    // in the files checked next.
    ASSERT_TRUE(edit.EndEdit(true));
    c.check(*this);
  }
}

// EditPolygon writes the working copies; when that write fails the edit is undone in memory,
// and working copies left part-written are never put in place as they stand.
TEST_F(EditTest, EditPolygonWhoseWriteFailsIsUndone) {
  const std::vector<MapPoint> added = {{20, 20}, {20, 21}, {21, 20}};
  const std::vector<MapPoint> ring = {{0, 0}, {0, 2}, {2, 0}};
  testsupport::FaultInjectingFileSystem files;

  // How many file steps the write inside EditPolygon takes.
  std::int64_t steps = 0;
  {
    // A trial run without faults finds how many steps there are to fail. The count is reset after
    // BeginEdit, so only the steps of EditPolygon are included.
    UseLayer("polygon");
    clsEdit edit(files, workFolder);
    ASSERT_TRUE(edit.BeginEdit("point", layerFolder));
    files.ResetCount();
    ASSERT_TRUE(edit.EditPolygon(ring, "TENNAME=B1", 1));
    steps = files.Calls();
  }
  ASSERT_GE(steps, 3);

  // FailBefore leaves the step undone, while FailAfter carries it out and still reports failure.
  // The second can leave a new file on disk although the editor is told that the write failed.
  for (const auto mode : {testsupport::FaultMode::FailBefore, testsupport::FaultMode::FailAfter}) {
    for (std::int64_t k = 1; k <= steps; ++k) {
      for (const bool write : {true, false}) {
        SCOPED_TRACE("step " + std::to_string(k) + (write ? ", written" : ", not written") +
                     (mode == testsupport::FaultMode::FailAfter ? ", after" : ", before"));
        Fresh();
        UseLayer("polygon");
        clsEdit edit(files, workFolder);
        ASSERT_TRUE(edit.BeginEdit("point", layerFolder));
        // A change made in memory beforehand. Undoing the failed edit must return to this state,
        // with A3 present, and not to the layer as it was loaded.
        ASSERT_TRUE(edit.AddPolygon(added, "TENNAME=A3"));
        {
          // Resetting the count makes k = 1 the first file step of EditPolygon. The fault is
          // switched off right after the call, so EndEdit below runs without one.
          files.ResetCount();
          files.FailAt(k, mode);
          EXPECT_FALSE(edit.EditPolygon(ring, "TENNAME=B1", 1));
          files.FailAt(0);
        }
        if (write) {
          // All three files are written again from memory, which replaces any working copies left
          // part-written by the failed call.
          ASSERT_TRUE(edit.EndEdit(true));
          const auto layer = Load(Layer());
          ASSERT_TRUE(layer);
          ASSERT_EQ(layer->main.RecordCount(), 3);
          ASSERT_EQ(layer->index.RecordCount(), 3);
          ASSERT_EQ(layer->dbf.RecordCount(), 3);
          // Tells the old ring from the new one, which would have four vertices once closed.
          EXPECT_EQ(layer->main.LineRecord(1)->Points.size(), 5u) << "polygon 1 as it was";
          EXPECT_EQ(layer->Attribute(1, "TENNAME"), "A1");
          EXPECT_EQ(layer->Attribute(3, "TENNAME"), "A3");
        } else {
          // Nothing rewrites the working copies this time, so they cannot be trusted to belong
          // together. EndEdit must refuse them, leave the layer as it was and keep the backups.
          EXPECT_FALSE(edit.EndEdit(false));
          EXPECT_TRUE(ReadLayer(Layer()) == original);
          EXPECT_TRUE(ReadLayer(Backup()) == original);
        }
      }
    }
  }
}

} // namespace
