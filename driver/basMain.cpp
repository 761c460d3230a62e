#include "driver/basMain.h"
#include "messages/Texts.h"

#include <cmath>
#include <cstdio>

#include "convert/basConvert.h"
#include "driver/CommandLine.h"
#include "driver/Registrar.h"
#include "driver/Version.h"
#include "driver/Workspace.h"
#include "driver/ZoneSetting.h"
#include "platform/StandardStreams.h"
#include "shapefile/MapPoint.h"

namespace basMain {

std::string gstrUserName;

namespace {

void Complain(const std::string& text) {
  std::string line = "register-point: " + text + "\n";
  platform::WriteStandardError(line);
}

// The help, with the zone a registration would use now.
std::string Help(platform::FileSystem& fs, const std::string& programFolder) {
  return texts::Say(texts::Key::RegisterHelp,
                    {registration::DescribeZoneInForce(fs, programFolder)});
}

int Register(platform::FileSystem& fs, const std::string& programFolder, const Registration& r) {
  gstrUserName = r.user;
  std::string why;

  const std::string root = registration::Workspace::Locate(fs, programFolder, why);
  if (root.empty()) {
    Complain(texts::Say(texts::Key::NothingRegistered, {why}));
    return kNotRegistered;
  }
  registration::Workspace workspace(fs, root);
  registration::ZoneInForce zone;
  if (!registration::FindZone(fs, root, zone, why)) {
    Complain(texts::Say(texts::Key::NothingRegistered, {why}));
    return kNotRegistered;
  }

  // Convert before the workspace is touched, so a point that cannot be converted changes
  // nothing anywhere. The typed point: easting horizontal, northing vertical.
  const shapefile::MapPoint typed{r.y, r.x};
  double B = 0, L = 0, Gamma = 0;
  const auto status = basConvert::SD0_TKXY2BL(typed.Y, typed.X, B, L, Gamma, zone.zone);
  if (status != basConvert::ConversionStatus::Converted) {
    Complain(texts::Say(texts::Key::NothingRegistered, {texts::Say(texts::Key::NotConverted)}));
    return kNotRegistered;
  }
  if (!basConvert::IsOnTheGlobe(B, L)) {
    Complain(texts::Say(texts::Key::NothingRegistered, {texts::Say(texts::Key::OffTheGlobe)}));
    return kNotRegistered;
  }
  const registration::SurveyedPoint point{r.pointName, r.xText, r.yText, B, L};

  // The template must be able to take the point before the user's layer is touched.
  registration::Registrar registrar(workspace, gstrUserName, false);
  const auto fits = [&](const registration::TemplateLayer& base) {
    std::string misfit;
    if (registration::ValuesFit(base, point, gstrUserName, misfit))
      return true;
    Complain(misfit);
    return false;
  };
  switch (registrar.Prepare(fits, why)) {
  case registration::Outcome::Registered:
    break;
  case registration::Outcome::DoesNotFit:
    return kBadCommandLine;
  case registration::Outcome::NotRegistered:
    if (!why.empty())
      Complain(texts::Say(texts::Key::NothingRegistered, {why}));
    return kNotRegistered;
  }
  if (registrar.Register({&point, 1}, why) != registration::Outcome::Registered) {
    if (!why.empty())
      Complain(texts::Say(texts::Key::NothingRegistered, {why}));
    return kNotRegistered;
  }
  return kRegistered;
}

} // namespace

// Empty text gives one empty word, and a trailing blank gives an empty last word: "A 1 " becomes
// "A", "1", "".
std::vector<std::string> SplitWords(std::string_view argumentText) {
  std::vector<std::string> words;
  for (;;) {
    const auto blank = argumentText.find(' ');
    words.emplace_back(argumentText.substr(0, blank));
    if (blank == std::string_view::npos)
      break;
    argumentText.remove_prefix(blank + 1);
  }
  return words;
}

int Main(platform::FileSystem& fs, const std::string& programFolder,
         const std::vector<std::string>& words) noexcept {
  try {
    // Only a single word can be an option: four words are always a registration.
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
      std::fputs(Help(fs, programFolder).c_str(), stdout);
      return std::fflush(stdout) == 0 ? kRegistered : kNotRegistered;
    }
    if (words.size() == 1 && words[0] == "--version") {
      const std::string line = "register-point " + std::string(registration::Version()) + "\n";
      std::fputs(line.c_str(), stdout);
      return std::fflush(stdout) == 0 ? kRegistered : kNotRegistered;
    }
    // A first word starting with "-" is a caller's guess at an option (a zone, say), not a
    // user. The words that are options when alone stay users in four words, as ever.
    if (!words.empty() && words[0].starts_with('-') && words[0] != "--help" && words[0] != "-h" &&
        words[0] != "--version") {
      Complain(texts::Say(texts::Key::TakesNoOptions,
                          {texts::Quote(words[0]), std::string(registration::kSettingsFileName),
                           registration::kZoneVariable}));
      return kBadCommandLine;
    }
    std::string why;
    const auto registration = CheckWords(words, why);
    if (!registration) {
      Complain(why);
      Complain(texts::Say(texts::Key::RegisterUsage));
      Complain(texts::Say(texts::Key::SeeHelp, {"register-point"}));
      return kBadCommandLine;
    }
    return Register(fs, programFolder, *registration);
  } catch (...) {
    Complain(texts::Say(texts::Key::NothingRegistered, {texts::Say(texts::Key::Unexpected)}));
    return kNotRegistered;
  }
}

} // namespace basMain
