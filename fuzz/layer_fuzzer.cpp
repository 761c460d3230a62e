// Arbitrary bytes as the three files of a layer (and its .cpg), opened with BeginEdit. Each file
// may load on its own while they disagree with one another; such a layer must be refused with
// a reason and left as it was. A layer that opens must be one whose files agree, and after a
// feature is added and the edit saved, its files must agree again with one feature more.
//
// Input: byte 0 picks the .cpg (none, "932", "UTF-8", "ISO-8859-1"); bytes 1-2 and 3-4 are the
// sizes of the .shp and the .shx (little-endian), which follow, and the rest is the .dbf.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "edit/clsEdit.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/LayerAgreement.h"
#include "platform/FileSystem.h"
#include "platform/Today.h"

using fuzzsupport::Check;
using fuzzsupport::ReadFile;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Layer {
  Bytes shp, shx, dbf;
  const char* cpg = nullptr;
};

Layer Split(const std::uint8_t* data, std::size_t size) {
  Layer layer;
  if (size < 5)
    return layer;
  static const char* const kCpg[] = {nullptr, "932", "UTF-8", "ISO-8859-1"};
  layer.cpg = kCpg[data[0] % 4];
  std::size_t shpSize = data[1] | (std::size_t{data[2]} << 8);
  std::size_t shxSize = data[3] | (std::size_t{data[4]} << 8);
  const std::uint8_t* p = data + 5;
  const std::uint8_t* end = data + size;
  shpSize = std::min<std::size_t>(shpSize, static_cast<std::size_t>(end - p));
  layer.shp.assign(p, p + shpSize);
  p += shpSize;
  shxSize = std::min<std::size_t>(shxSize, static_cast<std::size_t>(end - p));
  layer.shx.assign(p, p + shxSize);
  p += shxSize;
  layer.dbf.assign(p, end);
  return layer;
}

const std::string& Folder(const char* name) {
  static std::string made[2];
  std::string& folder = made[name[0] == 'w'];
  if (folder.empty()) {
    folder = fuzzsupport::ScratchFolder() + "/" + name + "/";
    ::mkdir(folder.c_str(), 0777);
  }
  return folder;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetTodayOverride(platform::CivilDate{2005, 3, 7});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Layer layer = Split(data, size);
  const std::string base = Folder("layer") + "point";
  // New files, not the old ones rewritten: after a save the layer files share their bytes
  // with the working copies.
  for (const char* x : {".shp", ".shx", ".dbf", ".cpg"})
    ::unlink((base + x).c_str());
  fuzzsupport::WriteFile(base + ".shp", layer.shp.data(), layer.shp.size());
  fuzzsupport::WriteFile(base + ".shx", layer.shx.data(), layer.shx.size());
  fuzzsupport::WriteFile(base + ".dbf", layer.dbf.data(), layer.dbf.size());
  if (layer.cpg != nullptr) {
    const std::string cpg = layer.cpg;
    fuzzsupport::WriteFile(base + ".cpg", reinterpret_cast<const std::uint8_t*>(cpg.data()),
                           cpg.size());
  }

  clsEdit edit(platform::NativeFileSystem(), Folder("work"));
  if (!edit.BeginEdit("point", Folder("layer"))) {
    Check(!edit.LoadError().empty(), "a layer refused without a reason");
    Check(ReadFile(base + ".shp") == layer.shp && ReadFile(base + ".shx") == layer.shx &&
              ReadFile(base + ".dbf") == layer.dbf,
          "a refused layer was changed");
    return 0;
  }
  const std::int64_t features = fuzzsupport::AgreedFeatures(layer.shp, layer.shx, layer.dbf);
  Check(features >= 0, "a layer whose files disagree was opened");

  // One feature of the layer's kind, with a value of each sort; any of them may not fit.
  const shapefile::MapPoint ring[] = {{139.5, 35.25}, {139.75, 35.25}, {139.5, 35.5}};
  const std::string attributes = "TENNAME=1001A\tX=-54395.672\tY=30965.011\tUSER=a";
  const bool added = edit.AddPoint(ring[0], attributes) || edit.AddLine(ring, attributes) ||
                     edit.AddPolygon(ring, attributes);
  if (!edit.EndEdit(true)) {
    Check(ReadFile(base + ".shp") == layer.shp && ReadFile(base + ".shx") == layer.shx &&
              ReadFile(base + ".dbf") == layer.dbf,
          "a layer whose save failed was changed");
    return 0;
  }
  const Bytes shp = ReadFile(base + ".shp"), shx = ReadFile(base + ".shx"),
              dbf = ReadFile(base + ".dbf");
  Check(fuzzsupport::AgreedFeatures(shp, shx, dbf) == features + (added ? 1 : 0),
        "the saved layer's files disagree, or hold the wrong number of features");
  clsEdit again(platform::NativeFileSystem(), Folder("work"));
  if (!again.BeginEdit("point", Folder("layer"))) {
    std::fprintf(stderr, "%s\n", again.LoadError().c_str());
    fuzzsupport::Fail("the saved layer does not open again");
  }
  again.EndEdit(false);
  return 0;
}
