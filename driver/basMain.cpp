#include "driver/basMain.h"

#include <cmath>
#include <cstdio>

#include "convert/basConvert.h"
#include "driver/CommandLine.h"
#include "driver/TemplateLayer.h"
#include "driver/Workspace.h"
#include "edit/WorkFolder.h"
#include "edit/clsEdit.h"
#include "platform/Message.h"
#include "shapefile/MapPoint.h"

namespace basMain {

std::string gstrUserName;

namespace {

constexpr std::int32_t kZone = 7;
constexpr const char* kEditTitle = "図形編集";

void Complain(const std::string& text) {
  std::string line = "register-point: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string AttributeString(const Registration& r) {
  return "TENNAME=" + r.pointName + "\tX=" + r.yText + "\tY=" + r.xText + "\tUSER=" + r.user;
}

int Register(const std::string& programFolder, const Registration& r) {
  gstrUserName = r.user;
  std::string why;

  const std::string root = registration::Workspace::Locate(programFolder, why);
  if (root.empty()) {
    Complain(why + "; nothing was registered");
    return kNotRegistered;
  }
  registration::Workspace workspace(root);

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

  // The template must be able to take the point before the user's layer is touched.
  registration::TemplateLayer templateLayer;
  if (const auto missing = templateLayer.FirstMissingFile(workspace.TemplateBase());
      !missing.empty()) {
    platform::ShowMessage("ファイルが存在しません。[" + missing + "]", kEditTitle,
                          platform::MessageIcon::Warning);
    return kNotRegistered;
  }
  if (!templateLayer.Load(workspace.TemplateBase(), why) || !templateLayer.IdsFit(1, why)) {
    Complain(why + "; nothing was registered");
    return kNotRegistered;
  }
  for (const registration::FieldValue& value :
       {registration::FieldValue{"TENNAME", r.pointName}, {"X", r.yText}, {"Y", r.xText},
        {"USER", r.user}}) {
    if (!templateLayer.Fits(value, why)) {
      Complain(why);
      return kBadCommandLine;
    }
  }

  if (!workspace.OpenUser(gstrUserName, why)) {
    Complain(why + "; nothing was registered");
    return kNotRegistered;
  }
  if (const auto readOnly = workspace.FirstReadOnlyLayerFile(); !readOnly.empty()) {
    platform::ShowMessage("ファイルが読取専用になっています。[" + readOnly + "]", kEditTitle,
                          platform::MessageIcon::Warning);
    return kNotRegistered;
  }
  if (const auto unusable = workspace.FirstUnusableLayerFile(); !unusable.empty()) {
    Complain(unusable + " is not a plain file; nothing was registered");
    return kNotRegistered;
  }

  // The new layer is built whole beside the old one and put in its place only at the end.
  if (!workspace.Stage(workspace.TemplateBase(), why)) {
    Complain(why + "; nothing was registered");
    return kNotRegistered;
  }
  gstrWorkFolder = workspace.WorkFolder();
  const shapefile::MapPoint converted{L, B};
  clsEdit edit;
  if (!edit.BeginEdit(std::string(registration::kLayerName), workspace.StagingFolder())) {
    Complain("the template copied to " + workspace.StagingFolder() +
             " could not be opened; nothing was registered");
    return kNotRegistered;
  }
  if (!edit.AddPoint(converted, AttributeString(r)) || !edit.EndEdit(true)) {
    Complain("the point could not be written to " + workspace.StagingFolder() +
             "; nothing was registered");
    return kNotRegistered;
  }
  if (!workspace.PutInPlace(why)) {
    Complain(why + "; nothing was registered");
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
