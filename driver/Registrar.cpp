#include "driver/Registrar.h"

#include <array>
#include <vector>

#include "messages/Texts.h"

#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "shapefile/MapPoint.h"
#include "shapefile/PointLayerAppend.h"

namespace registration {
namespace {

constexpr const char* kEditTitle = "図形編集";

} // namespace

// A warning may be a box that waits for a person: the user's folder is let go first.
void Registrar::ShowWarning(const std::string& text) {
  workspace_.CloseUser();
  userOpen_ = false;
  platform::ShowMessage(text, kEditTitle, platform::MessageIcon::Warning);
}

std::array<shapefile::AttributePair, 4> PointAttributes(const SurveyedPoint& point,
                                                        std::string_view user) {
  return {{{"TENNAME", point.name}, {"X", point.yText}, {"Y", point.xText}, {"USER", user}}};
}

Registrar::Registrar(Workspace& workspace, std::string user, bool append)
    : workspace_(workspace), user_(std::move(user)), append_(append), base_(workspace.Files()),
      failures_(workspace.Files()) {}

bool ValuesFit(const TemplateLayer& base, const SurveyedPoint& point, const std::string& user,
               std::string& why) {
  for (const auto& pair : PointAttributes(point, user)) {
    if (!base.Fits(FieldValue{std::string(pair.name), std::string(pair.value)}, why))
      return false;
  }
  for (const auto& pair : point.other) {
    if (!base.Fits(FieldValue{std::string(pair.name), std::string(pair.value)}, why))
      return false;
  }
  return true;
}

Outcome Registrar::UseBase(const std::string& base, bool isTemplate, const FitCheck& fits,
                           std::string& why) {
  baseFiles_ = base;
  if (isTemplate) {
    if (const auto missing = TemplateLayer::FirstMissingFile(workspace_.Files(), base);
        !missing.empty()) {
      ShowWarning("ファイルが存在しません。[" + missing + "]");
      return Outcome::NotRegistered;
    }
  }
  if (!base_.Load(base, isTemplate, why))
    return Outcome::NotRegistered;
  return fits(base_) ? Outcome::Registered : Outcome::DoesNotFit;
}

Outcome Registrar::Prepare(const FitCheck& fits, std::string& why) {
  const Outcome outcome = PrepareBase(fits, why);
  if (outcome == Outcome::NotRegistered)
    why = failures_.Explain(why, workspace_.UserFolder(user_));
  return outcome;
}

Outcome Registrar::PrepareBase(const FitCheck& fits, std::string& why) {
  // The template is read from the folder the run holds, never again by its path.
  if (!workspace_.HoldTemplate(why))
    return Outcome::NotRegistered;
  // A new user gets a folder only once the template and the values are known to be good.
  const std::string folder = workspace_.UserFolder(user_);
  const bool hadFolder = append_ && workspace_.Files().Kind(folder.substr(0, folder.size() - 1)) !=
                                        platform::EntryKind::Missing;
  if (!hadFolder) {
    if (const auto outcome = UseBase(workspace_.TemplateBase(), true, fits, why);
        outcome != Outcome::Registered || !append_)
      return outcome;
  }
  // Whether the points start from the template or go on the user's layer is decided under the
  // lock, from what is on the disk then: another run may have made the layer meanwhile.
  if (!workspace_.OpenUser(user_, why))
    return Outcome::NotRegistered;
  userOpen_ = true;
  // The layer is read next: a file another program holds without letting it be written (or
  // read) is waited on first, and named if it stays held.
  if (!workspace_.WaitForLayer(why))
    return Outcome::NotRegistered;
  const std::string layer = workspace_.LayerBase();
  const std::string missing = TemplateLayer::FirstMissingFile(workspace_.Files(), layer);
  if (missing.empty())
    return UseBase(layer, false, fits, why);
  // Some of the layer's files there and some not: its points would be lost by starting again.
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    if (workspace_.Files().Kind(layer + ext) != platform::EntryKind::Missing) {
      why = texts::Say(texts::Key::LayerIncomplete, {texts::Say(texts::Key::LayerFile, {missing})});
      return Outcome::NotRegistered;
    }
  }
  return hadFolder ? UseBase(workspace_.TemplateBase(), true, fits, why) : Outcome::Registered;
}

Outcome Registrar::Register(std::span<const SurveyedPoint> points, std::string& why) {
  std::size_t next = 0;
  return Register(
      static_cast<std::int64_t>(points.size()),
      [&](SurveyedPoint& point) {
        if (next == points.size())
          return false;
        point = points[next++];
        return true;
      },
      why);
}

namespace {

// The points of a registration as the layer takes them: where each lies and its attributes.
class RegisteredPoints final : public shapefile::PointSource {
public:
  RegisteredPoints(const std::function<bool(SurveyedPoint&)>& next, const std::string& user)
      : next_(next), user_(user) {}

  bool Next(shapefile::MapPoint& at,
            std::span<const shapefile::AttributePair>& values) noexcept override {
    try {
      if (!next_(point_))
        return false;
      at = shapefile::MapPoint{point_.longitude, point_.latitude};
      // The point's attributes as pairs, not as a tab-separated string to be read back: its
      // texts and the user's name hold no tab and no "=" (refused when checked), so the string
      // would give back these very pairs.
      const auto own = PointAttributes(point_, user_);
      pairs_.assign(own.begin(), own.end());
      pairs_.insert(pairs_.end(), point_.other.begin(), point_.other.end());
      values = pairs_;
      return true;
    } catch (...) {
      return false;
    }
  }

private:
  const std::function<bool(SurveyedPoint&)>& next_;
  const std::string& user_;
  SurveyedPoint point_;
  std::vector<shapefile::AttributePair> pairs_;
};

} // namespace

Outcome Registrar::Register(std::int64_t count, const std::function<bool(SurveyedPoint&)>& next,
                            std::string& why) {
  const Outcome outcome = RegisterPoints(count, next, why);
  if (outcome == Outcome::NotRegistered)
    why = failures_.Explain(why, workspace_.UserFolder(user_));
  return outcome;
}

Outcome Registrar::RegisterPoints(std::int64_t count,
                                  const std::function<bool(SurveyedPoint&)>& next,
                                  std::string& why) {
  if (!base_.IdsFit(count, why) || !base_.WithinFormatLimits(count, why))
    return Outcome::NotRegistered;
  if (!userOpen_ && !workspace_.OpenUser(user_, why))
    return Outcome::NotRegistered;
  userOpen_ = true;
  if (const auto readOnly = workspace_.FirstReadOnlyLayerFile(); !readOnly.empty()) {
    ShowWarning("ファイルが読取専用になっています。[" + readOnly + "]");
    return Outcome::NotRegistered;
  }
  if (const auto unusable = workspace_.FirstUnusableLayerFile(); !unusable.empty()) {
    why = texts::Say(texts::Key::NotAPlainFile, {unusable});
    return Outcome::NotRegistered;
  }

  // The new layer is built whole beside the old one and put in place only at the end: its
  // files are made in the work folder from the base layer's, then given their staged names.
  // A layer file another program will not let be written cannot be replaced either; nor, when
  // it is held without letting it be read, even be read.
  if (!workspace_.WaitForLayer(why))
    return Outcome::NotRegistered;
  if (!workspace_.Stage(baseFiles_, base_.Encoding(), why))
    return Outcome::NotRegistered;
  auto& files = workspace_.Files();
  const std::string work = workspace_.WorkFolder() + std::string(kLayerName);
  const std::string staged = workspace_.StagingFolder() + std::string(kLayerName);
  RegisteredPoints points(next, user_);
  std::string detail;
  // The table's language byte says its encoding too, as the .cpg beside it does.
  const bool appended =
      shapefile::AppendPoints(files, baseFiles_, work, count, points, detail, &base_.Checked(),
                              shapefile::LanguageDriverOf(base_.Encoding()));
  base_.LetGoOfFiles();
  if (!appended) {
    why = texts::Say(texts::Key::LayerCouldNotBeWritten, {workspace_.StagingFolder()});
    return Outcome::NotRegistered;
  }
  // Moved, not given second names: a working copy left in Temp/ as a second name of a layer
  // file would be held with it by a program that opens the layer (on Windows), and the next
  // run could then not write its working copy anew.
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    if (!files.Rename(work + ext, staged + ext)) {
      why = texts::Say(texts::Key::LayerCouldNotBeWritten, {workspace_.StagingFolder()});
      return Outcome::NotRegistered;
    }
  }
  if (!workspace_.PutInPlace(why))
    return Outcome::NotRegistered;
  return Outcome::Registered;
}

} // namespace registration
