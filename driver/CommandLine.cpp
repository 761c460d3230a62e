#include "driver/CommandLine.h"
#include "messages/Texts.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "driver/Workspace.h"
#include "driver/ZoneSetting.h"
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

// The names Windows keeps for devices, which no file or folder can have: CON, PRN, AUX, NUL,
// COM1 to COM9 and LPT1 to LPT9, in any letter case, also with an extension ("nul.txt").
bool IsWindowsDeviceName(const std::string& name) {
  std::string base = name.substr(0, name.find('.'));
  for (char& c : base)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
    return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

bool SameLettersIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// "U+XXXX" for the one UTF-8 character `c`.
std::string CodePoint(const std::string& c) {
  const auto b = [&](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(c[i]));
  };
  unsigned value = b(0);
  if (c.size() == 2)
    value = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  else if (c.size() == 3)
    value = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  else if (c.size() == 4)
    value = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  std::string text = "U+" + std::string(4 - std::min<std::ptrdiff_t>(4, end - digits), '0');
  for (const char* d = digits; d != end; ++d)
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(*d)));
  return text;
}

} // namespace

std::string UserNameProblem(const std::string& user) {
  if (user.empty())
    return texts::Say(texts::Key::UserNameEmpty);
  if (user == "." || user == "..")
    return texts::Say(texts::Key::UserNameDots);
  // The template's folder sits beside the users' folders; its name is no user's.
  if (registration::IsReservedUserName(user))
    return texts::Say(texts::Key::UserNameTemplate, {texts::Quote(user)});
  // So does the settings file: a user's folder cannot take its name.
  if (SameLettersIgnoringCase(user, registration::kSettingsFileName))
    return texts::Say(texts::Key::UserNameSettings, {texts::Quote(user)});
  if (user.find_first_of("/\\") != std::string::npos)
    return texts::Say(texts::Key::UserNameSlash);
  // A layer made on one platform can be copied to the other: the user's folder must be a name
  // that Windows can hold as well as Linux.
  if (user.find_first_of("<>:\"|?*") != std::string::npos)
    return texts::Say(texts::Key::UserNameWindowsCharacter);
  if (user.back() == '.' || user.back() == ' ')
    return texts::Say(texts::Key::UserNameEnd);
  if (IsWindowsDeviceName(user))
    return texts::Say(texts::Key::UserNameDevice, {texts::Quote(user)});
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
  // The folder is named after the text as typed, the table stores its code page 932 form: both
  // must be the same name. (U+00A5 there is 0x5C, the path separator of Windows.)
  if (const auto c = platform::FirstCharacterNotKept(user, false); !c.empty())
    return texts::Say(texts::Key::UserNameNotKept, {c, CodePoint(c)});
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
  if (const auto c = platform::FirstCharacterNotKept(name, true); !c.empty())
    return texts::Say(texts::Key::PointNameNotKept, {c, CodePoint(c)});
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
    why = texts::Say(texts::Key::NotPlainDecimal, {"X", texts::Quote(r.xText)});
    return std::nullopt;
  }
  const auto y = shapefile::ParsePlainDecimal(r.yText);
  if (!y) {
    why = texts::Say(texts::Key::NotPlainDecimal, {"Y", texts::Quote(r.yText)});
    return std::nullopt;
  }
  r.x = *x;
  r.y = *y;
  return r;
}

} // namespace basMain
