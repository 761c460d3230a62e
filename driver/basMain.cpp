#include "driver/basMain.h"

#include <cmath>
#include <cstdio>

#include "convert/basConvert.h"
#include "driver/CommandLine.h"
#include "edit/WorkFolder.h"
#include "edit/clsEdit.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "shapefile/MapPoint.h"

namespace basMain {

std::string gstrUserName;

namespace {

constexpr std::int32_t kZone = 7;
constexpr const char* kLayerName = "point";
// The three layer files, then the two that tell GIS software the CRS and the encoding.
constexpr const char* kLayerExtensions[] = {".shp", ".shx", ".dbf", ".prj", ".cpg"};

void Complain(const std::string& text) {
  std::string line = "register-point: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Makes the user's folder and its Temp folder when missing. Another run may make them at the
// same moment, so a folder that exists afterwards is as good as one we made.
bool PrepareUserFolder(platform::FileSystem& fs, const std::string& userFolder) {
  const std::string temp = userFolder + "Temp/";
  if (!fs.FolderExists(userFolder) && !fs.CreateFolder(userFolder) && !fs.FolderExists(userFolder))
    return false;
  if (!fs.FolderExists(temp) && !fs.CreateFolder(temp) && !fs.FolderExists(temp)) return false;
  return true;
}

// Starts the user's layer afresh from the template. Failures are not final here: the edit that
// follows finds a missing or read-only layer file and says so.
void ReplaceLayerWithTemplate(platform::FileSystem& fs, const std::string& programFolder,
                              const std::string& userFolder) {
  for (const char* ext : kLayerExtensions) fs.DeleteFile(userFolder + kLayerName + ext);
  for (const char* ext : kLayerExtensions) {
    const std::string source = programFolder + "/NewData/" + kLayerName + ext;
    if (fs.PlainFileExists(source)) fs.CopyFile(source, userFolder + kLayerName + ext);
  }
}

// Removes the three layer files before the edit puts its working copies in their place. The
// edit copies each working copy over its layer file; with the old files still there, a run cut
// short between two of those copies would leave three whole files from two states, which other
// programs would take for a layer. Without them such a layer lacks a file instead. Nothing is
// lost: the old files are the template's copies, and the edit keeps its backups beside them.
bool RemoveLayerFiles(platform::FileSystem& fs, const std::string& userFolder) {
  bool removed = true;
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    const std::string path = userFolder + kLayerName + ext;
    if (!fs.DeleteFile(path) && fs.PlainFileExists(path)) removed = false;
  }
  return removed;
}

std::string AttributeString(const Registration& r) {
  return "TENNAME=" + r.pointName + "\tX=" + r.yText + "\tY=" + r.xText + "\tUSER=" + r.user;
}

int Register(const std::string& programFolder, const Registration& r) {
  gstrUserName = r.user;

  // The typed point: easting horizontal, northing vertical.
  shapefile::MapPoint typed{r.y, r.x};

  // Convert before the workspace is touched, so a point that cannot be converted changes
  // nothing anywhere.
  double B = 0, L = 0, Gamma = 0;
  const auto status = basConvert::SD0_TKXY2BL(typed.Y, typed.X, B, L, Gamma, kZone);
  if (status != basConvert::ConversionStatus::Converted) {
    Complain("the point could not be converted; nothing was registered");
    return kNotRegistered;
  }
  if (!(std::fabs(B) <= 90.0) || !(std::fabs(L) <= 180.0)) {
    Complain("the point converts to a position off the globe; nothing was registered");
    return kNotRegistered;
  }

  platform::FileSystem& fs = platform::Files();
  const std::string userFolder = programFolder + "/" + gstrUserName + "/";
  if (!PrepareUserFolder(fs, userFolder)) {
    Complain("cannot make the folder " + userFolder + "Temp/; nothing was registered");
    return kNotRegistered;
  }
  // Runs for the same user take turns on the same files.
  platform::FolderLock lock(userFolder);
  if (!lock.locked()) {
    Complain("cannot lock the folder " + userFolder + "; nothing was registered");
    return kNotRegistered;
  }

  ReplaceLayerWithTemplate(fs, programFolder, userFolder);
  gstrWorkFolder = programFolder + "/" + gstrUserName + "/Temp/";

  const shapefile::MapPoint converted{L, B};
  clsEdit edit;
  if (!edit.BeginEdit(kLayerName, userFolder)) {
    Complain("the layer " + userFolder + kLayerName + " could not be opened; nothing was registered");
    return kNotRegistered;
  }
  const bool added = edit.AddPoint(converted, AttributeString(r));
  const bool cleared = !added || RemoveLayerFiles(fs, userFolder);
  const bool saved = cleared && edit.EndEdit(true);
  if (!added || !saved) {
    Complain("the point could not be written to " + userFolder + kLayerName +
             ".shp; nothing was registered");
    return kNotRegistered;
  }
  return kRegistered;
}

}  // namespace

std::vector<std::string> SplitWords(std::string_view argumentText) {
  std::vector<std::string> words;
  for (;;) {
    const auto blank = argumentText.find(' ');
    words.emplace_back(argumentText.substr(0, blank));
    if (blank == std::string_view::npos) break;
    argumentText.remove_prefix(blank + 1);
  }
  return words;
}

int Main(const std::string& programFolder, const std::vector<std::string>& words) noexcept {
  try {
    std::string why;
    const auto registration = CheckWords(words, why);
    if (!registration) {
      Complain(why);
      Complain("usage: register-point USER NAME X Y   (X metres north, Y metres east, zone 7)");
      return kBadCommandLine;
    }
    return Register(programFolder, *registration);
  } catch (...) {
    Complain("unexpected failure; nothing was registered");
    return kNotRegistered;
  }
}

}  // namespace basMain
