// Points added to a copy of a layer without loading it: the files come out byte for byte as an
// edit that loads the whole layer writes them, whatever the layer's layout, however many points;
// layers whose files disagree are refused; and memory does not grow with the points.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "edit/clsEdit.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "shapefile/PointLayerAppend.h"
#include "support/BigEndian.h"
#include "support/EditLayerFiles.h"
#include "support/FaultInjectingFileSystem.h"

namespace {

using testsupport::Bytes;

const std::string kFixtures = std::string(FIXTURE_DIR) + "/";

using testing_support::GetBE32;
using testing_support::PutBE32;

struct Layer {
  Bytes shp, shx, dbf;
  std::optional<Bytes> cpg;
};

Layer ReadLayer(const std::string& base) {
  return {*testsupport::ReadBytes(base + ".shp"), *testsupport::ReadBytes(base + ".shx"),
          *testsupport::ReadBytes(base + ".dbf"), testsupport::ReadBytes(base + ".cpg")};
}
void WriteLayer(const std::string& base, const Layer& layer) {
  testsupport::WriteBytes(base + ".shp", layer.shp);
  testsupport::WriteBytes(base + ".shx", layer.shx);
  testsupport::WriteBytes(base + ".dbf", layer.dbf);
  // A .cpg already at `base` is not removed, so a layer without one has to go to a folder that
  // holds none.
  if (layer.cpg)
    testsupport::WriteBytes(base + ".cpg", *layer.cpg);
}

// Point i of a run: spread over a few degrees, every seventh named in kanji.
shapefile::MapPoint PointAt(std::int64_t i) {
  // The remainders run out of step, so in a long run the extremes fall between its ends: x goes
  // down to 133.8 (i % 997 = 0, i % 13 = 12) and up to 135.996. A bounding box taken from the
  // first and last points would be wrong.
  return {135.0 + static_cast<double>(i % 997) * 0.001 - static_cast<double>(i % 13) * 0.1,
          35.0 + static_cast<double>(i % 991) * 0.002 - static_cast<double>(i % 7) * 0.3};
}
// The text depends on i alone, so the edit and the append are given the same values for the same
// point.
std::string AttributesOf(std::int64_t i) {
  const std::string name = i % 7 == 0 ? "基準点" + std::to_string(i) : "P" + std::to_string(i);
  return "TENNAME=" + name + "\tX=" + std::to_string(1000 + i) + ".125\tY=-" +
         std::to_string(2000 + i) + ".5\tUSER=tester";
}

class Generated final : public shapefile::PointSource {
public:
  explicit Generated(std::int64_t count) : count_(count) {}
  // The span handed out points into `pairs_`, so it holds until the next call replaces them.
  // Running out returns false and leaves `given_` as it is.
  bool Next(shapefile::MapPoint& at,
            std::span<const shapefile::AttributePair>& values) noexcept override {
    if (given_ == count_)
      return false;
    at = PointAt(given_);
    attributes_ = AttributesOf(given_);
    pairs_ = shapefile::ParseAttributeString(attributes_);
    values = pairs_;
    ++given_;
    return true;
  }
  std::int64_t given() const { return given_; }

private:
  std::int64_t count_;
  std::int64_t given_ = 0;
  std::string attributes_;
  std::vector<shapefile::AttributePair> pairs_;
};

// What an edit that loads the whole layer at `base` writes once it has added `count` points.
std::optional<Layer> EditedLayer(const testsupport::ScratchFolder& scratch, const std::string& base,
                                 std::int64_t count) {
  // The edit gets a copy of its own because ending it writes into the layer, and the append still
  // has to read the one at `base` unchanged.
  const std::string folder = scratch.Subfolder("edited");
  const std::string work = scratch.Subfolder("work");
  WriteLayer(folder + "point", ReadLayer(base));
  clsEdit edit(platform::NativeFileSystem(), work);
  if (!edit.BeginEdit("point", folder))
    return std::nullopt;
  for (std::int64_t i = 0; i < count; ++i) {
    if (!edit.AddPoint(PointAt(i), AttributesOf(i)))
      return std::nullopt;
  }
  if (!edit.EndEdit(true))
    return std::nullopt;
  return ReadLayer(folder + "point");
}

TEST(PointLayerAppend, WritesWhatAnEditOfTheLoadedLayerWrites) {
  struct Case {
    const char* name;
    std::string base;
    std::function<void(Layer&)> patch;
    std::int64_t count;
  };
  const std::string shipped = std::string(BIN_DIR) + "/NewData/point";
  const std::string gdal = kFixtures + "layouts/gdal_cp932";
  const Case cases[] = {
      {"the shipped empty template, one point", shipped, {}, 1},
      {"GDAL's layer, one point", gdal, {}, 1},
      {"a UTF-8 table", kFixtures + "layouts/gdal_utf8", {}, 3},
      {"shapelib's layer, no .cpg", kFixtures + "edit/point", {}, 2},
      {"bytes after the last .shp record", gdal,
       [](Layer& l) {
         l.shp.insert(l.shp.end(), {0, 0, 0, 0});
       },
       2},
      {"the same, counted in its FileLength", gdal,
       [](Layer& l) {
         l.shp.insert(l.shp.end(), {0, 0, 0, 0});
         PutBE32(l.shp, 24, static_cast<std::uint32_t>(l.shp.size() / 2));
       },
       2},
      {"a record marked deleted", gdal,
       [](Layer& l) {
         const std::size_t headerLength = l.dbf[8] | (l.dbf[9] << 8);
         l.dbf[headerLength] = '*';
       },
       2},
      {"bytes after the table's last record", gdal,
       [](Layer& l) {
         l.dbf.insert(l.dbf.end(), {'x', 'y', 0x1A});
       },
       1},
      // Longer than what the new records put in their place.
      {"a long stretch after the table's last record", gdal,
       [](Layer& l) { l.dbf.insert(l.dbf.end(), 4096, 'z'); }, 1},
      // More points than one block of any file and than are kept in memory between passes.
      {"seventy thousand points", gdal, {}, 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScratchFolder scratch;
    const std::string from = scratch.Subfolder("from") + "point";
    Layer layer = ReadLayer(c.base);
    if (c.patch)
      c.patch(layer);
    WriteLayer(from, layer);
    const auto edited = EditedLayer(scratch, from, c.count);
    ASSERT_TRUE(edited);

    const std::string to = scratch.Subfolder("to") + "point";
    Generated points(c.count);
    std::string why;
    ASSERT_TRUE(
        shapefile::AppendPoints(platform::NativeFileSystem(), from, to, c.count, points, why))
        << why;
    EXPECT_EQ(points.given(), c.count);
    const Layer appended = ReadLayer(to);
    EXPECT_TRUE(appended.shp == edited->shp) << ".shp differs";
    EXPECT_TRUE(appended.shx == edited->shx) << ".shx differs";
    EXPECT_TRUE(appended.dbf == edited->dbf) << ".dbf differs";
    // The layer the points were added to is only read.
    EXPECT_TRUE(ReadLayer(from).shp == layer.shp);
  }
}

// A point that cannot be made fails the append, whether it comes first, in the first block of
// records or in the last, and whether the records are made on the writing thread (few) or
// ahead of it on another (many).
TEST(PointLayerAppend, APointThatCannotBeMadeFailsTheAppend) {
  struct Case {
    std::int64_t count;
    std::int64_t made; // points the source gives before it fails
  };
  // In {3, 2} points 0 and 1 are given and the third call returns false with one still owed.
  // {70000, 69999} fails at the very last point, after all the others have been given.
  const Case cases[] = {{1, 0}, {3, 2}, {70000, 0}, {70000, 10}, {70000, 69999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.made) + " of " + std::to_string(c.count));
    testsupport::ScratchFolder scratch;
    const std::string from = scratch.Subfolder("from") + "point";
    WriteLayer(from, ReadLayer(kFixtures + "layouts/gdal_cp932"));
    const std::string to = scratch.Subfolder("to") + "point";
    // The source is built with `made` while the append is told `count`, and that gap is the
    // failure; the layer itself is unaltered.
    Generated points(c.made);
    std::string why;
    EXPECT_FALSE(
        shapefile::AppendPoints(platform::NativeFileSystem(), from, to, c.count, points, why));
    EXPECT_NE(why.find(".dbf"), std::string::npos) << why;
    // A failing call does not count, so this shows that the points before it were all taken.
    EXPECT_EQ(points.given(), c.made);
  }
}

// A layer whose .shp and .shx were checked already is appended to without reading its .shx
// again, as long as its table still has the records they were checked for; a table of other
// records (another layer's, as after the layer was replaced since) has its layer checked afresh.
TEST(PointLayerAppend, ALayerCheckedAlreadyIsNotCheckedAgain) {
  struct Case {
    const char* name;
    bool otherTable; // the append is from a layer of five records, not the checked one of three
    bool readAgain;
  };
  const Case cases[] = {
      {"the layer as checked", false, false},
      {"a table of other records than were checked", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScratchFolder scratch;
    auto& native = platform::NativeFileSystem();
    const std::string from = scratch.Subfolder("from") + "point";
    WriteLayer(from, ReadLayer(kFixtures + "layouts/gdal_cp932"));
    shapefile::CheckedPointLayer checked;
    checked.shp = native.OpenForReading(from + ".shp");
    checked.shx = native.OpenForReading(from + ".shx");
    ASSERT_TRUE(checked.shp && checked.shx);
    checked.records = 3;
    ASSERT_EQ(shapefile::CheckPointLayer(*checked.shp, *checked.shx, 3, checked.facts),
              shapefile::LayerFault::None);
    std::string why;
    std::string source = from;
    if (c.otherTable) {
      source = scratch.Subfolder("other") + "point";
      Generated two(2);
      ASSERT_TRUE(shapefile::AppendPoints(native, from, source, 2, two, why)) << why;
    }
    const std::string expected = scratch.Subfolder("expected") + "point";
    Generated some(4);
    ASSERT_TRUE(shapefile::AppendPoints(native, source, expected, 4, some, why)) << why;

    testsupport::FaultInjectingFileSystem twin;
    twin.RecordLog(true);
    const std::string to = scratch.Subfolder("to") + "point";
    Generated again(4);
    ASSERT_TRUE(shapefile::AppendPoints(twin, source, to, 4, again, why, &checked)) << why;
    const Layer appended = ReadLayer(to);
    const Layer wanted = ReadLayer(expected);
    EXPECT_TRUE(appended.shp == wanted.shp) << ".shp differs";
    EXPECT_TRUE(appended.shx == wanted.shx) << ".shx differs";
    EXPECT_TRUE(appended.dbf == wanted.dbf) << ".dbf differs";
    const bool readAgain = std::any_of(twin.Log().begin(), twin.Log().end(), [&](const auto& op) {
      return op.name == "OpenForReading" && op.path == source + ".shx";
    });
    EXPECT_EQ(readAgain, c.readAgain) << twin.LogText();
  }
}

TEST(PointLayerAppend, LayersWhoseFilesDisagreeAreRefused) {
  using shapefile::LayerFault;
  const auto entry = [](Layer& l, std::size_t n, std::size_t field, std::int32_t delta) {
    const std::size_t at = 100 + 8 * (n - 1) + 4 * field;
    PutBE32(l.shx, at, GetBE32(l.shx, at) + static_cast<std::uint32_t>(delta));
  };
  struct Case {
    const char* name;
    std::function<void(Layer&)> patch;
    LayerFault fault;
  };
  const Case cases[] = {
      {"an entry's offset off by a word", [&](Layer& l) { entry(l, 2, 0, 1); },
       LayerFault::IndexEntries},
      {"an entry's length off by a word", [&](Layer& l) { entry(l, 3, 1, -1); },
       LayerFault::IndexEntries},
      {"an entry's length off by a word, the next entry where a point would be",
       [&](Layer& l) { entry(l, 2, 1, -1); }, LayerFault::IndexEntries},
      {"the last entry's length past the .shp", [&](Layer& l) { entry(l, 3, 1, 4); },
       LayerFault::IndexEntries},
      {"the last entry missing",
       [](Layer& l) {
         l.shx.resize(l.shx.size() - 8);
         PutBE32(l.shx, 24, static_cast<std::uint32_t>(l.shx.size() / 2));
       },
       LayerFault::IndexCount},
      {"a record more in the .shp than entries",
       [](Layer& l) {
         const Bytes last(l.shp.end() - 28, l.shp.end());
         l.shp.insert(l.shp.end(), last.begin(), last.end());
         PutBE32(l.shp, 24, static_cast<std::uint32_t>(l.shp.size() / 2));
       },
       LayerFault::IndexCount},
      {".shx FileLength past its entries",
       [](Layer& l) { PutBE32(l.shx, 24, GetBE32(l.shx, 24) - 1); }, LayerFault::IndexLength},
      {".shp FileLength not its size", [](Layer& l) { PutBE32(l.shp, 24, GetBE32(l.shp, 24) + 4); },
       LayerFault::MainLength},
      {".shx of another shape type", [](Layer& l) { l.shx[32] = 3; }, LayerFault::ShapeTypes},
      {".shp shorter than its header", [](Layer& l) { l.shp.resize(60); }, LayerFault::NotLoaded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScratchFolder scratch;
    const std::string from = scratch.Subfolder("from") + "point";
    Layer layer = ReadLayer(kFixtures + "layouts/gdal_cp932");
    c.patch(layer);
    WriteLayer(from, layer);
    auto& files = platform::NativeFileSystem();
    const auto shp = files.OpenForReading(from + ".shp");
    const auto shx = files.OpenForReading(from + ".shx");
    ASSERT_TRUE(shp && shx);
    shapefile::PointLayerFacts facts;
    EXPECT_EQ(shapefile::CheckPointLayer(*shp, *shx, 3, facts), c.fault);

    const std::string to = scratch.Subfolder("to") + "point";
    Generated points(1);
    std::string why;
    EXPECT_FALSE(shapefile::AppendPoints(files, from, to, 1, points, why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(testsupport::Exists(to + ".shp"));
  }
}

// A file of `size` bytes, zeros but for `head` at its start: a layer file too large to write.
class SparseFile final : public platform::ReadableFile {
public:
  SparseFile(std::uint64_t size, testsupport::Bytes head) : size_(size), head_(std::move(head)) {}
  std::uint64_t Size() const noexcept override { return size_; }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const noexcept override {
    if (offset > size_ || out.size() > size_ - offset)
      return false;
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    for (std::uint64_t i = offset; i < head_.size() && i - offset < out.size(); ++i)
      out[i - offset] = head_[i];
    return true;
  }

private:
  std::uint64_t size_;
  testsupport::Bytes head_; // (Bytes alone names the member function here)
};

TEST(PointLayerAppend, EntriesPastTheLastOffsetAnEntryCanHoldAreRefused) {
  // One record of nearly 2^31 words, then many points: the last of them would lie past the
  // largest offset a .shx entry holds, and their entries hold that offset cut to 32 bits.
  constexpr std::int64_t kPoints = 100000;
  constexpr std::int64_t kPastFrom = 99990; // the first point whose offset does not fit
  const std::int64_t firstPoint =
      std::int64_t{std::numeric_limits<std::int32_t>::max()} + 7 - 14 * kPastFrom;
  Bytes head(100, 0);
  head[32] = 1; // points
  Bytes shx = head;
  shx.resize(100 + 8 * (kPoints + 1));
  PutBE32(shx, 100, 50);
  PutBE32(shx, 104, static_cast<std::uint32_t>(firstPoint - 50 - 4));
  for (std::int64_t k = 0; k < kPoints; ++k) {
    const auto at = static_cast<std::size_t>(108 + 8 * k);
    PutBE32(shx, at, static_cast<std::uint32_t>(firstPoint + 14 * k));
    PutBE32(shx, at + 4, 10);
  }
  const std::uint64_t end = 2 * static_cast<std::uint64_t>(firstPoint + 14 * kPoints);
  const SparseFile shp(end, head);
  const SparseFile index(shx.size(), shx);
  shapefile::PointLayerFacts facts;
  EXPECT_EQ(shapefile::CheckPointLayer(shp, index, kPoints + 1, facts),
            shapefile::LayerFault::IndexEntries);
}

} // namespace
