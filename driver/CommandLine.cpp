#include "driver/CommandLine.h"
#include "driver/Texts.h"

#include "driver/Workspace.h"
#include "platform/CodePage932.h"
#include "shapefile/DecimalText.h"

namespace basMain {
namespace {

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F)
      return true;
  }
  return false;
}

} // namespace

std::string UserNameProblem(const std::string& user) {
  if (user.empty())
    return texts::Say(texts::Key::UserNameEmpty);
  if (user == "." || user == "..")
    return texts::Say(texts::Key::UserNameDots);
  // The template's folder sits beside the users' folders; its name is no user's.
  if (registration::IsReservedUserName(user))
    return texts::Say(texts::Key::UserNameTemplate, {user});
  if (user.find_first_of("/\\") != std::string::npos)
    return texts::Say(texts::Key::UserNameSlash);
  // "=" would break the USER=... pair of the attribute string and lose the user's name.
  if (user.find('=') != std::string::npos)
    return texts::Say(texts::Key::UserNameEquals);
  // The user's folder is named after the user, and a folder name holds at most 255 bytes.
  if (user.size() > 255)
    return texts::Say(texts::Key::UserNameTooLong);
  if (HasControlCharacter(user))
    return texts::Say(texts::Key::UserNameControl);
  if (!platform::IsCp932Representable(user))
    return texts::Say(texts::Key::UserNameNotCp932);
  return {};
}

// A tab or "=" would split or forge name=value pairs of the attribute string.
std::string PointNameProblem(const std::string& name) {
  if (name.empty())
    return texts::Say(texts::Key::PointNameEmpty);
  if (name.find('=') != std::string::npos)
    return texts::Say(texts::Key::PointNameEquals);
  if (HasControlCharacter(name))
    return texts::Say(texts::Key::PointNameControl);
  if (!platform::IsCp932Representable(name))
    return texts::Say(texts::Key::PointNameNotCp932);
  return {};
}

std::optional<Registration> CheckWords(const std::vector<std::string>& words, std::string& why) {
  if (words.size() < 4) {
    why = texts::Say(texts::Key::FourWordsNeeded);
    return std::nullopt;
  }
  Registration r{words[0], words[1], words[2], words[3]};
  if (why = UserNameProblem(r.user); !why.empty())
    return std::nullopt;
  if (why = PointNameProblem(r.pointName); !why.empty())
    return std::nullopt;
  const auto x = shapefile::ParsePlainDecimal(r.xText);
  if (!x) {
    why = texts::Say(texts::Key::NotPlainDecimal, {"X", r.xText});
    return std::nullopt;
  }
  const auto y = shapefile::ParsePlainDecimal(r.yText);
  if (!y) {
    why = texts::Say(texts::Key::NotPlainDecimal, {"Y", r.yText});
    return std::nullopt;
  }
  r.x = *x;
  r.y = *y;
  return r;
}

} // namespace basMain
