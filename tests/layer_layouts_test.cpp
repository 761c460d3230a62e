// Layers as other programs write them, opened with BeginEdit: every layout the engine can hold
// comes through an edit byte for byte but for the records the edit changes, and GDAL reads the
// result; every other layout, and every layer whose files disagree, is refused with a reason
// before anything is touched.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "edit/clsEdit.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "platform/Today.h"
#include "support/BigEndian.h"
#include "support/EditLayerFiles.h"

namespace {

using testsupport::Bytes;

// Ends in a slash because a case's fixture path is appended to it directly.
const std::string kFixtures = std::string(FIXTURE_DIR) + "/";

using testing_support::GetBE32;
using testing_support::PutBE32;
std::uint32_t GetLE16(const Bytes& b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8);
}
// Stores only the low 16 bits, so a length over 65535 would lose its upper part.
void PutLE16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Returns standard output only and drops the exit status, so a caller that wants error text must
// add 2>&1 to the command. If the pipe cannot be opened the result is empty.
std::string RunAndCapture(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// The shell's "command -v" exits with 0 only when it finds the program.
bool HaveOgrinfo() {
  return std::system("command -v ogrinfo >/dev/null 2>&1") == 0;
}

// The files of a layer as bytes, with its .cpg text (std::nullopt: no .cpg).
struct Files {
  Bytes shp, shx, dbf;
  std::optional<std::string> cpg;
};

// Reads the fixtures and also the edited layer, so both sides of a comparison come from the same
// code. The .shp, .shx and .dbf must exist; a missing .cpg leaves cpg unset.
Files ReadFixture(const std::string& base) {
  Files f;
  f.shp = *testsupport::ReadBytes(base + ".shp");
  f.shx = *testsupport::ReadBytes(base + ".shx");
  f.dbf = *testsupport::ReadBytes(base + ".dbf");
  if (const auto cpg = testsupport::ReadBytes(base + ".cpg"))
    f.cpg.emplace(cpg->begin(), cpg->end());
  return f;
}

// Table patches that no installed tool writes.
void InsertAfterTerminator(Files& f, const Bytes& bytes) {
  // HeaderLength counts the terminator, so this offset is where the first record begins. The
  // stored length has to grow by the inserted bytes, or the records would be looked for too early.
  const std::size_t headerLength = GetLE16(f.dbf, 8);
  f.dbf.insert(f.dbf.begin() + static_cast<long>(headerLength), bytes.begin(), bytes.end());
  PutLE16(f.dbf, 8, static_cast<std::uint32_t>(headerLength + bytes.size()));
}
// Rebuilds the table with pad after each record and one end byte. With records of 5 bytes and a
// pad of 2, RecordLength becomes 7 and record i starts at HeaderLength + 7 * i.
void PadRecords(Files& f, const std::string& pad) {
  const std::size_t headerLength = GetLE16(f.dbf, 8), recordLength = GetLE16(f.dbf, 10);
  // Takes just the lowest byte of the record count, so the table must hold fewer than 256 records.
  const std::size_t count = f.dbf[4];
  Bytes padded(f.dbf.begin(), f.dbf.begin() + static_cast<long>(headerLength));
  for (std::size_t i = 0; i < count; ++i) {
    const auto record = f.dbf.begin() + static_cast<long>(headerLength + i * recordLength);
    padded.insert(padded.end(), record, record + static_cast<long>(recordLength));
    padded.insert(padded.end(), pad.begin(), pad.end());
  }
  padded.push_back(0x1A);
  PutLE16(padded, 10, static_cast<std::uint32_t>(recordLength + pad.size()));
  f.dbf = padded;
}
// Records count from 1, and the first byte of each is its deletion flag. With a header of 97 bytes
// and records of 5, record 2 is marked at byte 97 + 5 = 102.
void MarkDeleted(Files& f, std::size_t record) {
  f.dbf[GetLE16(f.dbf, 8) + (record - 1) * GetLE16(f.dbf, 10)] = '*';
}
// Main and index patches.
std::size_t RecordAt(const Bytes& shp, std::size_t record) {
  // Walks the records from the end of the 100-byte header. Each has an 8-byte header whose second
  // number is the content length in 16-bit words: a point's 10 words make 8 + 20 = 28 bytes, so
  // record 3 starts at 156. Asking for one past the last record gives the end of the records.
  std::size_t at = 100;
  for (std::size_t i = 1; i < record; ++i)
    at += 8 + 2 * GetBE32(shp, at + 4);
  return at;
}

// The two GDAL expectations count only when opens is true, since Run returns after a refusal
// before it calls ogrinfo.
struct Case {
  const char* label;
  const char* fixture;               // path without extension under tests/fixtures
  std::function<void(Files&)> patch; // may be empty
  bool opens;
  std::size_t gdalFeatures; // what GDAL lists after the added point
  bool gdalReadsJapanese;   // the layer tells GDAL its encoding
};

class LayerLayouts : public ::testing::Test {
protected:
  void SetUp() override {
    platform::SetTodayOverride(platform::CivilDate{2005, 3, 7});
    layerFolder = scratch.Subfolder("layer");
    workFolder = scratch.Subfolder("work");
  }
  void TearDown() override { platform::SetTodayOverride(std::nullopt); }

  void Put(const Files& f) {
    const std::string base = layerFolder + "point";
    testsupport::WriteBytes(base + ".shp", f.shp);
    testsupport::WriteBytes(base + ".shx", f.shx);
    testsupport::WriteBytes(base + ".dbf", f.dbf);
    // Cases of one test share the folder, so a .cpg left by the case before would otherwise set
    // the encoding of this one.
    std::remove((base + ".cpg").c_str());
    if (f.cpg)
      testsupport::WriteBytes(base + ".cpg", Bytes(f.cpg->begin(), f.cpg->end()));
  }

  void Run(const Case& c) {
    SCOPED_TRACE(c.label);
    Files before = ReadFixture(kFixtures + c.fixture);
    if (c.patch)
      c.patch(before);
    // The patched bytes, not the fixture's, are what the edited layer is compared with below.
    Put(before);
    const std::string base = layerFolder + "point";

    clsEdit edit(platform::NativeFileSystem(), workFolder);
    const bool opened = edit.BeginEdit("point", layerFolder);
    ASSERT_EQ(opened, c.opens) << edit.LoadError();
    // The list is not cleared between cases, so a message from one case also fails this check in
    // the cases after it in the same test.
    EXPECT_TRUE(messages.empty());
    if (!opened) {
      EXPECT_FALSE(edit.LoadError().empty());
      const Files after = ReadFixture(base);
      EXPECT_EQ(after.shp, before.shp);
      EXPECT_EQ(after.shx, before.shx);
      EXPECT_EQ(after.dbf, before.dbf);
      return;
    }
    ASSERT_TRUE(edit.AddPoint({137.625, 35.625}, "TENNAME=新点\tX=-1.5\tY=2.25\tUSER=b"));
    ASSERT_TRUE(edit.EndEdit(true));

    // Byte for byte: the records read, and the bytes before them but for the header fields
    // a save changes (the box and lengths of .shp and .shx, the date and count of the .dbf).
    const Files after = ReadFixture(base);
    // The index has a 100-byte header and 8 bytes per entry: 124 bytes mean 3 features.
    const std::size_t features = (before.shx.size() - 100) / 8;
    // Found by walking the records rather than from the file size, because one case has stray
    // bytes after the last record that need not survive the save.
    const std::size_t shpEnd = RecordAt(before.shp, features + 1);
    ASSERT_GE(after.shp.size(), shpEnd);
    EXPECT_TRUE(std::equal(before.shp.begin() + 100, before.shp.begin() + static_cast<long>(shpEnd),
                           after.shp.begin() + 100))
        << "the records of the .shp changed";
    // FileLength counts 16-bit words, hence the doubling.
    EXPECT_EQ(GetBE32(after.shp, 24) * 2, after.shp.size());
    ASSERT_EQ(after.shx.size(), before.shx.size() + 8);
    EXPECT_TRUE(std::equal(before.shx.begin() + 100, before.shx.end(), after.shx.begin() + 100))
        << "the entries of the .shx changed";
    const std::size_t dbfEnd =
        GetLE16(before.dbf, 8) + std::size_t{before.dbf[4]} * GetLE16(before.dbf, 10);
    // One new record plus the end byte. RecordLength comes from the patched table, so in a padded
    // table the new record must be padded too.
    ASSERT_EQ(after.dbf.size(), dbfEnd + GetLE16(before.dbf, 10) + 1);
    // Starts at byte 8, past the date and count, so the header length, record length, language
    // driver and field descriptors are compared along with the records.
    EXPECT_TRUE(std::equal(before.dbf.begin() + 8, before.dbf.begin() + static_cast<long>(dbfEnd),
                           after.dbf.begin() + 8))
        << "the table changed before its new record";
    EXPECT_EQ(after.dbf[4], before.dbf[4] + 1);

    // Without ogrinfo the case rests on the byte checks above.
    if (!HaveOgrinfo())
      return;
    const std::string out = RunAndCapture("ogrinfo -ro -al -q '" + base + ".shp' 2>&1");
    std::size_t listed = 0;
    // Each listed feature starts with this text. A record marked deleted is not listed, so three
    // records with one deleted, plus the new point, give 3.
    for (std::size_t at = out.find("OGRFeature("); at != std::string::npos;
         at = out.find("OGRFeature(", at + 1)) {
      ++listed;
    }
    EXPECT_EQ(listed, c.gdalFeatures) << out;
    EXPECT_NE(out.find("POINT (137.625 35.625)"), std::string::npos) << out;
    // Checked only where the table has X as a real field, which not every layout does.
    if (out.find("  X (Real)") != std::string::npos) {
      EXPECT_NE(out.find("X (Real) = -1.5"), std::string::npos) << out;
    }
    if (c.gdalReadsJapanese) {
      EXPECT_NE(out.find("TENNAME (String) = 新点"), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  }

  testsupport::ScratchFolder scratch;
  std::string layerFolder, workFolder;
  std::vector<platform::Message> messages;
  // Declared after messages, so the list exists before the sink can write to it and outlives the
  // sink.
  platform::ScopedMessageSink sink{[this](const platform::Message& m) { messages.push_back(m); }};
};

TEST_F(LayerLayouts, TableLayoutsAndEncodings) {
  const auto cpg = [](const char* text) { return [text](Files& f) { f.cpg = text; }; };
  const auto noCpgWithDriver = [](std::uint8_t driver) {
    return [driver](Files& f) {
      f.cpg.reset();
      // Byte 29 of the table header is the language driver. With the .cpg gone it alone can tell
      // the encoding.
      f.dbf[29] = driver;
    };
  };
  const Case cases[] = {
      {"GDAL, code page 932", "layouts/gdal_cp932", {}, true, 4, true},
      {"GDAL, UTF-8 as QGIS writes it", "layouts/gdal_utf8", {}, true, 4, true},
      {"shapelib, no .cpg, language driver 0x57", "edit/point", {}, true, 4, false},
      {"a byte after the field terminator", "layouts/gdal_cp932",
       [](Files& f) { InsertAfterTerminator(f, {0x00}); }, true, 4, true},
      {"records padded", "layouts/gdal_cp932", [](Files& f) { PadRecords(f, "  "); }, true, 4,
       true},
      {"a record marked deleted", "layouts/gdal_cp932", [](Files& f) { MarkDeleted(f, 2); }, true,
       3, true},
      {"over a thousand fields", "layouts/wide", {}, true, 3, false},
      {".cpg SJIS", "layouts/gdal_cp932", cpg("SJIS"), true, 4, true},
      {".cpg shift_jis with a line end", "layouts/gdal_cp932", cpg("shift_jis\r\n"), true, 4, true},
      {".cpg windows-31j", "layouts/gdal_cp932", cpg("windows-31j"), true, 4, false},
      {".cpg 932", "layouts/gdal_cp932", cpg("932"), true, 4, true},
      {".cpg utf8", "layouts/gdal_utf8", cpg("utf8"), true, 4, true},
      {"language driver 0x13, no .cpg", "layouts/gdal_cp932", noCpgWithDriver(0x13), true, 4, true},
      {"no .cpg, no language driver", "layouts/gdal_cp932", noCpgWithDriver(0x00), true, 4, false},
      {".cpg ISO-8859-1", "layouts/gdal_cp932", cpg("ISO-8859-1"), false, 0, false},
      {".cpg 1252", "layouts/gdal_cp932", cpg("1252"), false, 0, false},
      {"language driver 0x4D (code page 936), no .cpg", "layouts/gdal_cp932", noCpgWithDriver(0x4D),
       false, 0, false},
      {"language driver 0x4D under a .cpg 932", "layouts/gdal_cp932",
       [](Files& f) {
         f.cpg = "932";
         // The same driver without a .cpg is refused above; here the .cpg decides and the layer
         // opens.
         f.dbf[29] = 0x4D;
       },
       true, 4, true},
  };
  // A failed ASSERT leaves only Run, so the remaining cases still run.
  for (const Case& c : cases)
    Run(c);
}

TEST_F(LayerLayouts, FilesThatDisagree) {
  // Shifts one number of an index entry, with entries counted from 1; field 0 is the offset and
  // field 1 the content length. Entry 3, field 1 lies at 100 + 16 + 4 = 120. A delta of -1 works
  // through unsigned wraparound.
  const auto index = [](Files& f, std::size_t entry, std::size_t field, std::int32_t delta) {
    const std::size_t at = 100 + 8 * (entry - 1) + 4 * field;
    PutBE32(f.shx, at, GetBE32(f.shx, at) + static_cast<std::uint32_t>(delta));
  };
  const Case cases[] = {
      {"four bytes after the last .shp record", "layouts/gdal_cp932",
       [](Files& f) {
         // FileLength is left as it was, so the extra bytes lie outside the length the header
         // states. This is the one case here that opens.
         f.shp.insert(f.shp.end(), {0, 0, 0, 0});
       },
       true, 4, true},
      {"an entry's offset off by a word", "layouts/gdal_cp932",
       [&](Files& f) { index(f, 2, 0, 1); }, false, 0, false},
      {"an entry's length off by a word", "layouts/gdal_cp932",
       [&](Files& f) { index(f, 3, 1, -1); }, false, 0, false},
      {"the last entry missing", "layouts/gdal_cp932",
       [](Files& f) {
         f.shx.resize(f.shx.size() - 8);
         // Corrected so that the index agrees with itself and differs from the other files only by
         // the missing entry.
         PutBE32(f.shx, 24, static_cast<std::uint32_t>(f.shx.size() / 2));
       },
       false, 0, false},
      {".shx FileLength past its entries", "layouts/gdal_cp932",
       [](Files& f) { PutBE32(f.shx, 24, GetBE32(f.shx, 24) - 1); }, false, 0, false},
      {".shp FileLength not its size", "layouts/gdal_cp932",
       [](Files& f) { PutBE32(f.shp, 24, GetBE32(f.shp, 24) + 4); }, false, 0, false},
      {".shx of another shape type", "layouts/gdal_cp932", [](Files& f) { f.shx[32] = 3; }, false,
       0, false},
      {"a table record more than features", "layouts/gdal_cp932",
       [](Files& f) {
         PadRecords(f, ""); // no padding: only the table rebuilt
         const std::size_t recordLength = GetLE16(f.dbf, 10);
         f.dbf.pop_back();
         // Copied out first, because inserting a vector's own range into itself is not allowed.
         const Bytes last(f.dbf.end() - static_cast<long>(recordLength), f.dbf.end());
         f.dbf.insert(f.dbf.end(), last.begin(), last.end());
         f.dbf.push_back(0x1A);
         // The count is raised with the record, so the table is consistent in itself and only its
         // disagreement with the features can cause the refusal.
         f.dbf[4] += 1;
       },
       false, 0, false},
  };
  for (const Case& c : cases)
    Run(c);
}

} // namespace
