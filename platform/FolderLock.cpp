#include "platform/FolderLock.h"
#include "platform/CodePage932.h"

namespace platform {

std::string HolderText(std::string_view holder) {
  constexpr std::size_t kLongest = 200;
  holder = holder.substr(0, holder.find_first_of("\r\n"));
  if (holder.size() > kLongest) {
    std::size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(holder[cut]) & 0xC0) == 0x80)
      --cut; // not inside a character
    holder = holder.substr(0, cut);
  }
  const bool utf8 = IsValidUtf8(holder);
  std::string out;
  for (const char c : holder) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes would disturb a terminal, and bytes that are not UTF-8 a message.
    out += byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !utf8) ? '?' : c;
  }
  return out;
}

} // namespace platform
