#include "driver/UserSpelling.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace registration {
namespace {

// The next character of `text` as a code point, or nothing when the bytes there are not UTF-8.
std::optional<char32_t> NextCharacter(std::string_view& text) {
  const auto byte = static_cast<unsigned char>(text[0]);
  const std::size_t length = byte < 0x80    ? 1
                             : byte >= 0xF0 ? 4
                             : byte >= 0xE0 ? 3
                             : byte >= 0xC2 ? 2
                                            : 0;
  if (length == 0 || length > text.size())
    return std::nullopt;
  char32_t c = length == 1 ? byte : byte & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80)
      return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  text.remove_prefix(length);
  return c;
}

// The small letter of `c`, for the letters named in the header.
char32_t Folded(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
      (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F) ||
      (c >= 0xFF21 && c <= 0xFF3A))
    return c + 32;
  if (c >= 0x400 && c <= 0x40F)
    return c + 80;
  // Latin Extended-A pairs each capital with the small letter after it; the dotted and dotless
  // i (U+0130, U+0131) and kra (U+0138) stand alone.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return c | 1;
  if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && (c & 1) != 0)
    return c + 1;
  if (c == 0x178)
    return 0xFF;
  return c;
}

} // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    std::string_view restA = a, restB = b;
    const auto x = NextCharacter(restA);
    const auto y = NextCharacter(restB);
    if (!x || !y) {
      if (a.front() != b.front())
        return false;
      a.remove_prefix(1);
      b.remove_prefix(1);
      continue;
    }
    if (Folded(*x) != Folded(*y))
      return false;
    a = restA;
    b = restB;
  }
  return a.empty() && b.empty();
}

std::string OtherSpelling(platform::FileSystem& fs, const std::string& root,
                          const std::string& user) {
  const auto names = fs.ListFolder(root);
  if (!names)
    return {};
  for (const auto& name : *names) {
    if (name == user)
      return {};
  }
  for (const auto& name : *names) {
    if (SameIgnoringCase(name, user))
      return name;
  }
  // No entry has this spelling, yet the name reaches one: a short alias such as SURVEY~1, or a
  // letter whose case the system folds beyond those above.
  const std::string path = root + "/" + user;
  if (fs.Kind(path) == platform::EntryKind::Missing)
    return {};
  for (const auto& name : *names) {
    if (fs.SameFolder(path, root + "/" + name))
      return name;
  }
  return {};
}

} // namespace registration
