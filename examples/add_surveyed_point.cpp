// add-surveyed-point LAYER_FOLDER NAME X Y [TEMPLATE_FOLDER]
//
// Converts a point typed in plane rectangular coordinates of zone 7 (X metres north, Y metres
// east) to latitude and longitude, and adds it with its name to the point layer
// LAYER_FOLDER/point.shp (.shx, .dbf). A folder without a layer gets a copy of the template
// first: TEMPLATE_FOLDER, or the one installed with the programs. Prints the latitude and
// longitude in degrees.
//
// Build it against an installed register-point with CMake (CMakeLists.txt here) or with
// pkg-config:
//   c++ -std=c++20 add_surveyed_point.cpp $(pkg-config --cflags register-point) \
//       -DTEMPLATE_DIR="\"$(pkg-config --variable=templatedir register-point)\"" \
//       $(pkg-config --libs register-point) -o add-surveyed-point

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "convert/basConvert.h"
#include "edit/clsEdit.h"
#include "platform/FileSystem.h"
#include "shapefile/MapPoint.h"

#ifndef TEMPLATE_DIR
#define TEMPLATE_DIR ""
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kLayerFiles[] = {"point.shp", "point.shx", "point.dbf", "point.prj",
                                       "point.cpg"};

// Copies the template's files into `folder` unless it holds a layer already. The .prj and .cpg
// files are optional.
bool StartLayer(const fs::path& folder, const fs::path& templateFolder) {
  std::error_code ec;
  fs::create_directories(folder / "Temp", ec);
  if (ec)
    return false;
  if (fs::exists(folder / "point.shp"))
    return true;
  if (templateFolder.empty())
    return false;
  for (const char* name : kLayerFiles) {
    const fs::path from = templateFolder / name;
    if (!fs::exists(from))
      continue;
    if (!fs::copy_file(from, folder / name, ec))
      return false;
    // The template may be installed read-only; the layer must be writable.
    fs::permissions(folder / name, fs::perms::owner_write, fs::perm_options::add, ec);
  }
  return fs::exists(folder / "point.shp");
}

std::string Degrees(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 8);
  return std::string(text, end.ptr);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fputs("usage: add-surveyed-point LAYER_FOLDER NAME X Y [TEMPLATE_FOLDER]\n", stderr);
    return 2;
  }
  const fs::path folder = fs::absolute(argv[1]);
  const std::string name = argv[2];
  shapefile::MapPoint typed; // easting horizontal, northing vertical
  if (!typed.SetY(argv[3]) || !typed.SetX(argv[4])) {
    std::fputs("add-surveyed-point: X and Y must be plain decimal numbers\n", stderr);
    return 2;
  }
  const fs::path templateFolder = argc == 6 ? fs::path(argv[5]) : fs::path(TEMPLATE_DIR);

  double latitude = 0, longitude = 0, convergence = 0;
  if (basConvert::SD0_TKXY2BL(typed.Y, typed.X, latitude, longitude, convergence, 7) !=
      basConvert::ConversionStatus::Converted) {
    std::fputs("add-surveyed-point: the point could not be converted\n", stderr);
    return 1;
  }
  if (!StartLayer(folder, templateFolder)) {
    std::fprintf(stderr, "add-surveyed-point: no layer in %s and no template in %s\n",
                 folder.c_str(), templateFolder.c_str());
    return 1;
  }

  // The edit keeps its working copies in Temp/ beside the layer; both folders end with "/".
  clsEdit edit(platform::NativeFileSystem(), (folder / "Temp").string() + "/");
  if (!edit.BeginEdit("point", folder.string() + "/"))
    return 1; // it has said why
  // The attribute string: name=value pairs separated by tabs; ID is numbered by the table.
  const std::string attributes = "TENNAME=" + name + "\tX=" + argv[4] + "\tY=" + argv[3];
  if (!edit.AddPoint(shapefile::MapPoint{longitude, latitude}, attributes)) {
    edit.EndEdit(false);
    std::fputs("add-surveyed-point: the point could not be added\n", stderr);
    return 1;
  }
  if (!edit.EndEdit(true)) {
    std::fputs("add-surveyed-point: the layer could not be written\n", stderr);
    return 1;
  }
  std::printf("%s %s\n", Degrees(latitude).c_str(), Degrees(longitude).c_str());
  return 0;
}
