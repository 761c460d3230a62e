#include "driver/CommandLine.h"

#include <cctype>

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

} // namespace

std::string UserNameProblem(const std::string& user) {
  if (user.empty())
    return "the user name is empty";
  if (user == "." || user == "..")
    return "the user name may not be \".\" or \"..\"";
  // The template's folder sits beside the users' folders; its name is no user's.
  if (registration::IsReservedUserName(user))
    return "the user name \"" + user + "\" names the template folder";
  if (user.find_first_of("/\\") != std::string::npos)
    return "the user name may not contain \"/\" or \"\\\"";
  // A layer made on one platform can be copied to the other: the user's folder must be a name
  // that Windows can hold as well as Linux.
  if (user.find_first_of("<>:\"|?*") != std::string::npos)
    return "the user name may not contain any of < > : \" | ? *";
  if (user.back() == '.' || user.back() == ' ')
    return "the user name may not end with \".\" or a blank";
  if (IsWindowsDeviceName(user))
    return "the user name \"" + user + "\" is the name of a Windows device";
  // "=" would break the USER=... pair of the attribute string and lose the user's name.
  if (user.find('=') != std::string::npos)
    return "the user name may not contain \"=\"";
  // The user's folder is named after the user, and a folder name holds at most 255 bytes.
  if (user.size() > 255)
    return "the user name is longer than 255 bytes";
  if (HasControlCharacter(user))
    return "the user name contains a control character";
  if (!platform::IsCp932Representable(user))
    return "the user name is not text that code page 932 can hold";
  return {};
}

// A tab or "=" would split or forge name=value pairs of the attribute string.
std::string PointNameProblem(const std::string& name) {
  if (name.empty())
    return "the point name is empty";
  if (name.find('=') != std::string::npos)
    return "the point name may not contain \"=\"";
  if (HasControlCharacter(name))
    return "the point name contains a tab or control character";
  if (!platform::IsCp932Representable(name))
    return "the point name is not text that code page 932 can hold";
  return {};
}

std::optional<Registration> CheckWords(const std::vector<std::string>& words, std::string& why) {
  if (words.size() < 4) {
    why = "four words are needed";
    return std::nullopt;
  }
  Registration r{words[0], words[1], words[2], words[3]};
  if (why = UserNameProblem(r.user); !why.empty())
    return std::nullopt;
  if (why = PointNameProblem(r.pointName); !why.empty())
    return std::nullopt;
  const auto x = shapefile::ParsePlainDecimal(r.xText);
  if (!x) {
    why = "X \"" + r.xText + "\" is not a plain decimal number";
    return std::nullopt;
  }
  const auto y = shapefile::ParsePlainDecimal(r.yText);
  if (!y) {
    why = "Y \"" + r.yText + "\" is not a plain decimal number";
    return std::nullopt;
  }
  r.x = *x;
  r.y = *y;
  return r;
}

} // namespace basMain
