#include "textinput/Encoding.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/CodePage932.h"

namespace textinput {
namespace {

// The length of the character a byte starts, 0 for a byte that starts none.
std::size_t SequenceLength(unsigned char lead) noexcept {
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether `text` is valid UTF-8, stepping over ASCII eight bytes at a time: a field book is
// nearly all ASCII. No character of more than one byte holds an ASCII byte, so each stretch of
// other bytes between ASCII ones is valid or not on its own.
bool IsValidUtf8Quickly(std::string_view text) noexcept {
  const char* p = text.data();
  const char* const end = p + text.size();
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  while (p != end) {
    for (std::uint64_t word = 0; end - p >= 8; p += 8) {
      std::memcpy(&word, p, sizeof word);
      if ((word & 0x8080808080808080ull) != 0)
        break;
    }
    while (p != end && ascii(*p))
      ++p;
    const char* const stretch = p;
    while (p != end && !ascii(*p))
      ++p;
    if (!platform::IsValidUtf8(std::string_view(stretch, static_cast<std::size_t>(p - stretch))))
      return false;
  }
  return true;
}

} // namespace

std::optional<Encoding> EncodingNamed(std::string_view name) noexcept {
  try {
    const std::string lower = Lower(name);
    if (lower == "utf-8" || lower == "utf8")
      return Encoding::Utf8;
    for (const char* cp932 :
         {"cp932", "932", "shift_jis", "shift-jis", "sjis", "ms932", "windows-31j"}) {
      if (lower == cp932)
        return Encoding::Cp932;
    }
  } catch (...) {
  }
  return std::nullopt;
}

void Utf8Check::Feed(std::string_view bytes) noexcept {
  if (!valid_)
    return;
  // First complete the character the last piece ended inside.
  if (pendingSize_ > 0) {
    const std::size_t need = SequenceLength(static_cast<unsigned char>(pending_[0])) - pendingSize_;
    const std::size_t take = std::min(need, bytes.size());
    std::copy_n(bytes.data(), take, pending_ + pendingSize_);
    pendingSize_ += take;
    bytes.remove_prefix(take);
    if (take < need)
      return;
    valid_ = platform::IsValidUtf8(std::string_view(pending_, pendingSize_));
    pendingSize_ = 0;
    if (!valid_)
      return;
  }
  // Keep back a character the piece ends inside.
  std::size_t cut = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if (byte < 0x80)
      break;
    if (byte >= 0xC0) {
      if (SequenceLength(byte) > back)
        cut = bytes.size() - back;
      break;
    }
  }
  valid_ = IsValidUtf8Quickly(bytes.substr(0, cut));
  pendingSize_ = bytes.size() - cut;
  std::copy_n(bytes.data() + cut, pendingSize_, pending_);
}

bool ToUtf8(std::string_view text, Encoding encoding, std::string& out) {
  if (encoding == Encoding::Utf8) {
    if (!platform::IsValidUtf8(text))
      return false;
    out.assign(text);
    return true;
  }
  // Every byte of code page 932 text that is no character becomes U+FFFD: such text was not
  // in code page 932 at all.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (platform::IsCp932LeadByte(byte)) {
      ++i;
      continue;
    }
    if (byte >= 0x80 && !(byte >= 0xA1 && byte <= 0xDF))
      return false;
  }
  out = platform::Cp932ToUtf8(text);
  return out.find("\xEF\xBF\xBD") == std::string::npos;
}

} // namespace textinput
