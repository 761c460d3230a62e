// The user's layer as GIS software reads it: no index file beside it describes an older layer,
// it always says the encoding of its table, its memo file travels with its table, and a
// template that cannot be one is refused for what it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/LayerSwap.h"
#include "driver/RegisterPoints.h"
#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/PointTemplate.h"
#include "support/TempFolder.h"
#include "support/TemplateWorkspace.h"

namespace fs = std::filesystem;
using testing_support::Exists;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes AsBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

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

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct Workspace : testing_support::TemplateWorkspace {
  std::string user() const { return path() + "/u/"; }
  // register-points with `args`; what it wrote to standard error and showed goes to `said`.
  int Points(const std::vector<std::string>& args, std::string* said = nullptr,
             platform::FileSystem& files = platform::NativeFileSystem()) {
    return Capture([&] { return registration::RegisterPointsMain(files, path(), args); }, said);
  }
  int Point(const std::vector<std::string>& words, std::string* said = nullptr) {
    return Capture([&] { return basMain::Main(platform::NativeFileSystem(), path(), words); },
                   said);
  }
  std::string Book(const std::string& name, const std::string& lines) const {
    return Write(name, lines);
  }

private:
  int Capture(const std::function<int()>& run, std::string* said) {
    messages.clear();
    testing::internal::CaptureStderr();
    const int status = run();
    std::string text = testing::internal::GetCapturedStderr();
    for (const auto& m : messages)
      text += m.text + "\n";
    if (said)
      *said = text;
    return status;
  }
};

// The names of the features GDAL finds in the box (longitude, latitude) of `shp`.
std::string FoundInBox(const std::string& shp, const char* box) {
  return RunAndCapture(std::string("ogrinfo -ro -al -q -spat ") + box + " '" + shp + "' 2>&1");
}

constexpr const char* kBoxOfC = "137.6 35.5 137.7 35.6"; // holds C alone of A, B, C and D

// A spatial index GDAL wrote of the old layer (its shapes 0 and 1 are A and B, far from C) is
// trusted by GDAL's and QGIS's spatial filters: left beside the new layer it hides C.
TEST(GisReaders, AStaleSpatialIndexNeverHidesANewPoint) {
  if (!Have("ogrinfo"))
    GTEST_SKIP() << "ogrinfo not installed";
  struct Case {
    const char* what;
    std::vector<std::string> options;
  };
  const Case cases[] = {{"afresh from the template", {}}, {"added to the layer", {"--append"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    const auto first = w.Book("first.txt", "A -54395.672 30965.011\nB -54000 31000\n");
    const auto second = w.Book("second.txt", "C -50000 40000\nD -60000 20000\n");
    ASSERT_EQ(w.Points({"-q", "u", first}), 0);
    const std::string shp = w.user() + "point.shp";
    RunAndCapture("ogrinfo '" + shp + "' -sql 'CREATE SPATIAL INDEX ON point' 2>&1");
    ASSERT_TRUE(Exists(w.user() + "point.qix")) << "GDAL wrote no index";

    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-q", "u", second});
    std::string said;
    ASSERT_EQ(w.Points(args, &said), 0) << said;
    EXPECT_FALSE(Exists(w.user() + "point.qix"));
    EXPECT_NE(FoundInBox(shp, kBoxOfC).find("TENNAME (String) = C"), std::string::npos)
        << FoundInBox(shp, kBoxOfC);
  }
}

// Every index file another program keeps beside a layer goes with the old layer, and a run
// that fails brings it back with it; one beside the template never reaches the user's layer.
TEST(GisReaders, IndexFilesGoAndComeBackWithTheOldLayer) {
  for (const char* ext :
       {".qix", ".sbn", ".sbx", ".fbn", ".fbx", ".ain", ".aih", ".atx", ".ind", ".idm", ".mdx"}) {
    SCOPED_TRACE(ext);
    Workspace w;
    ASSERT_EQ(w.Point({"u", "P1", "-54000", "31000"}), 0);
    const std::string index = w.user() + "point" + ext;
    const Bytes stale = AsBytes(std::string("index of the old layer ") + ext);
    WriteBytes(index, stale);
    WriteBytes(w.templateFile(ext), AsBytes("index of the template"));

    // Failing after the old files moved aside: the way back brings the index back too.
    testsupport::FaultInjectingFileSystem failing;
    failing.FailIf([&](const testsupport::FileOperation& op) {
      return (op.name == "Rename" || op.name == "RenameToNew") &&
             op.path.find("/Temp/staged/point.shx") != std::string::npos &&
             op.path2 == w.user() + "point.shx";
    });
    std::string said;
    ASSERT_EQ(w.Points({"-q", "u", w.Book("b.txt", "P2 -54001 31001\n")}, &said, failing), 1)
        << said;
    ASSERT_TRUE(failing.Injected());
    ASSERT_TRUE(Exists(index));
    EXPECT_EQ(ReadBytes(index), stale);

    ASSERT_EQ(w.Point({"u", "P3", "-54002", "31002"}, &said), 0) << said;
    EXPECT_FALSE(Exists(index));
    // Nothing of the old layer is left aside either.
    for (const auto& entry : fs::directory_iterator(w.user()))
      EXPECT_EQ(entry.path().string().find("-old"), std::string::npos) << entry.path();
  }
}

// A way back killed after it had put the old layer back but not yet its index, and GIS
// software that indexed the layer again before the next run: that run settles the change and
// registers, instead of refusing for good because the index's name is taken.
TEST(GisReaders, AnIndexMadeWhileAChangeWasBeingTakenBackDoesNotStopTheNextRun) {
  Workspace w;
  ASSERT_EQ(w.Point({"u", "P1", "-54000", "31000"}), 0);
  const std::string index = w.user() + "point.qix";
  WriteBytes(index + "-old", AsBytes("index of the old layer, set aside"));
  WriteBytes(index, AsBytes("index of the old layer, made again"));
  WriteBytes(w.user() + registration::LayerSwap::MarkerNames()[0], AsBytes("point.shp\n"));
  std::string said;
  ASSERT_EQ(w.Point({"u", "P2", "-54001", "31001"}, &said), 0) << said;
  EXPECT_FALSE(Exists(index));
  EXPECT_FALSE(Exists(index + "-old"));
}

// A GIS showing an indexed layer (on Windows) holds its .qix open so that it cannot be removed,
// only written: the index is then emptied in place, which readers take for no index, and a run
// that fails after that brings its content back.
TEST(GisReaders, AnIndexHeldOpenIsEmptiedInPlace) {
  struct Case {
    const char* what;
    bool layerHeld; // the layer's own files held too
    bool failsAfter;
  };
  const Case cases[] = {
      {"the index alone held", false, false},
      {"the layer and its index held", true, false},
      {"a step after the emptying fails", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    ASSERT_EQ(
        w.Points({"-q", "u", w.Book("first.txt", "A -54395.672 30965.011\nB -54000 31000\n")}), 0);
    const std::string index = w.user() + "point.qix";
    const Bytes stale = AsBytes("index of the old layer");
    WriteBytes(index, stale);
    testsupport::FaultInjectingFileSystem holding;
    holding.HoldOpen(index, testsupport::Holder::ShareReadWrite);
    if (c.layerHeld) {
      for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
        holding.HoldOpen(w.user() + "point" + ext, testsupport::Holder::ShareReadWrite);
    }
    bool emptied = false, failed = false;
    holding.FailIf([&](const testsupport::FileOperation& op) {
      if (emptied && !failed && c.failsAfter)
        return failed = true;
      if (op.policy == "RewriteInPlace" && op.policyPath == index && op.name == "CloseFile")
        emptied = true;
      return false;
    });
    std::string said;
    const auto second = w.Book("second.txt", "C -50000 40000\nD -60000 20000\n");
    EXPECT_EQ(w.Points({"-q", "u", second}, &said, holding), c.failsAfter ? 1 : 0) << said;
    EXPECT_TRUE(emptied);
    ASSERT_TRUE(Exists(index));
    EXPECT_EQ(ReadBytes(index), c.failsAfter ? stale : Bytes{});
    if (!c.failsAfter && Have("ogrinfo")) {
      const std::string found = FoundInBox(w.user() + "point.shp", kBoxOfC);
      EXPECT_NE(found.find("TENNAME (String) = C"), std::string::npos) << found;
    }
  }
}

// Whatever the template says of its encoding, the user's layer names it in the .cpg and the
// table's language byte, in the forms GDAL (and so QGIS) reads.
TEST(GisReaders, TheLayerAlwaysSaysItsEncoding) {
  struct Case {
    const char* what;
    std::optional<std::string> cpg; // the template's; nullopt: none
    std::uint8_t languageByte;      // the template's
    const char* layerCpg;
    std::uint8_t layerLanguageByte;
  };
  const Case cases[] = {
      {"QGIS's System encoding: no .cpg, no language byte", std::nullopt, 0x00, "932", 0x13},
      {"no .cpg, the ANSI language byte", std::nullopt, 0x57, "932", 0x13},
      {".cpg windows-31j, which GDAL does not know", "windows-31j", 0x00, "932", 0x13},
      {".cpg SJIS", "SJIS", 0x13, "932", 0x13},
      {"UTF-8 as QGIS writes it", "UTF-8", 0x00, "UTF-8", 0x00},
      {".cpg utf8 beside the byte of code page 932", "utf8", 0x13, "UTF-8", 0x00},
  };
  const bool gdal = Have("ogrinfo");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    std::remove(w.templateFile(".cpg").c_str());
    if (c.cpg)
      WriteBytes(w.templateFile(".cpg"), AsBytes(*c.cpg));
    auto dbf = ReadBytes(w.templateFile(".dbf"));
    dbf[29] = c.languageByte;
    WriteBytes(w.templateFile(".dbf"), dbf);

    std::string said;
    ASSERT_EQ(w.Point({"u", "新点", "-54000", "31000"}, &said), 0) << said;
    ASSERT_TRUE(Exists(w.user() + "point.cpg"));
    EXPECT_EQ(ReadBytes(w.user() + "point.cpg"), AsBytes(c.layerCpg));
    EXPECT_EQ(ReadBytes(w.user() + "point.dbf")[29], c.layerLanguageByte);
    if (gdal) {
      const std::string out = RunAndCapture("ogrinfo -ro -al -q '" + w.user() + "point.shp' 2>&1");
      EXPECT_NE(out.find("TENNAME (String) = 新点"), std::string::npos) << out;
    }
  }
}

// A table with a memo field: the records point into blocks of its .dbt.
Bytes WithMemoField(const Bytes& dbf) {
  const std::size_t headerLength = dbf[8] | (dbf[9] << 8);
  const std::size_t recordLength = dbf[10] | (dbf[11] << 8);
  Bytes descriptor(32, 0);
  const std::string name = "NOTE";
  std::copy(name.begin(), name.end(), descriptor.begin());
  descriptor[11] = 'M';
  descriptor[16] = 10;
  Bytes out(dbf.begin(), dbf.begin() + static_cast<long>(headerLength - 1)); // before 0x0D
  out.insert(out.end(), descriptor.begin(), descriptor.end());
  out.insert(out.end(), dbf.begin() + static_cast<long>(headerLength - 1), dbf.end());
  out[0] = 0x83; // dBASE III with a memo file
  out[8] = static_cast<std::uint8_t>((headerLength + 32) & 0xFF);
  out[9] = static_cast<std::uint8_t>((headerLength + 32) >> 8);
  out[10] = static_cast<std::uint8_t>((recordLength + 10) & 0xFF);
  out[11] = static_cast<std::uint8_t>((recordLength + 10) >> 8);
  return out;
}

// The .dbt goes to the user's layer with the .dbf whose records point into it, and goes again
// when the layer starts from a template that has none.
TEST(GisReaders, AMemoFileTravelsWithItsTable) {
  Workspace w;
  const auto plain = ReadBytes(w.templateFile(".dbf"));
  Bytes memo(512, 0);
  memo[0] = 1; // the next free block
  WriteBytes(w.templateFile(".dbf"), WithMemoField(plain));
  WriteBytes(w.templateFile(".dbt"), memo);
  std::string said;
  ASSERT_EQ(w.Point({"u", "P1", "-54000", "31000"}, &said), 0) << said;
  ASSERT_TRUE(Exists(w.user() + "point.dbt"));
  EXPECT_EQ(ReadBytes(w.user() + "point.dbt"), memo);

  WriteBytes(w.templateFile(".dbf"), plain);
  std::remove(w.templateFile(".dbt").c_str());
  ASSERT_EQ(w.Point({"u", "P2", "-54000", "31000"}, &said), 0) << said;
  EXPECT_FALSE(Exists(w.user() + "point.dbt"));
}

// Writes a layer of two features of `geometry` (GeoJSON) with the template's fields.
bool MakeLayerWithGdal(const std::string& folder, const std::string& geometry) {
  const std::string json = folder + "/in.geojson";
  std::string features;
  for (int id = 1; id <= 2; ++id) {
    features += std::string(id > 1 ? "," : "") + R"({"type":"Feature","properties":{"ID":)" +
                std::to_string(id) + R"(,"TENNAME":"P","X":1.5,"Y":2.5,"USER":"u"},"geometry":)" +
                geometry + "}";
  }
  WriteBytes(json, AsBytes(R"({"type":"FeatureCollection","features":[)" + features + "]}"));
  const std::string command = "ogr2ogr -f 'ESRI Shapefile' '" + folder + "/NewData/point.shp' '" +
                              json + "' -nln point -overwrite >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// A template of another shape type says it is no point layer, whatever its sizes; one whose
// last record is deleted says so.
TEST(GisReaders, RefusalsNameTheRealCause) {
  struct Case {
    const char* what;
    std::function<bool(Workspace&)> make; // false: cannot be made here
    const char* says;
  };
  const auto gdal = [](const char* geometry) {
    return [geometry](Workspace& w) {
      return Have("ogr2ogr") && MakeLayerWithGdal(w.path(), geometry);
    };
  };
  const Case cases[] = {
      {"PointZ", gdal(R"({"type":"Point","coordinates":[137.5,35.5,12.3]})"),
       "is not a point layer: it holds PointZ shapes (shape type 11,"},
      {"MultiPoint", gdal(R"({"type":"MultiPoint","coordinates":[[137.5,35.5],[137.6,35.6]]})"),
       "is not a point layer: it holds MultiPoint shapes (shape type 8,"},
      {"lines", gdal(R"({"type":"LineString","coordinates":[[137.5,35.5],[137.6,35.6]]})"),
       "is not a point layer: it holds PolyLine shapes (shape type 3,"},
      {"the last record deleted",
       [](Workspace& w) {
         const std::string base = w.path() + "/NewData/point";
         testsupport::WritePointTemplate(base, 3, std::string(BIN_DIR) + "/NewData/point.dbf");
         auto dbf = ReadBytes(base + ".dbf");
         const std::size_t headerLength = dbf[8] | (dbf[9] << 8);
         const std::size_t recordLength = dbf[10] | (dbf[11] << 8);
         dbf[headerLength + 2 * recordLength] = '*';
         WriteBytes(base + ".dbf", dbf);
         return true;
       },
       "is marked deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    if (!c.make(w))
      continue; // no ogr2ogr here (the Windows build's run under Wine)
    std::string said;
    EXPECT_EQ(w.Point({"u", "P1", "-54000", "31000"}, &said), 1) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_FALSE(Exists(w.user() + "point.shp"));
  }
}

} // namespace
