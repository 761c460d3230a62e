#include "platform/CodePage932.h"

#include <cstring>

#include "platform/CodePage932Table.h"

namespace platform {
namespace {

using cp932::kNoCharacter;
using cp932::kNoCode;

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Text up to this many bytes of output is converted in a buffer on the stack and becomes a
// string in one allocation of its exact size: fields of a table are short, and there are many.
constexpr std::size_t kStackBuffer = 512;

bool IsAscii(std::string_view text) noexcept {
  // Eight bytes at a time: this check runs over every field of a table being written.
  const char* p = text.data();
  size_t n = text.size();
  std::uint64_t seen = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    seen |= word;
  }
  for (; n > 0; ++p, --n)
    seen |= static_cast<unsigned char>(*p);
  return (seen & 0x8080808080808080ULL) == 0;
}

// Length of the UTF-8 sequence that starts at text[0] when it is well-formed, otherwise 0.
size_t Utf8SequenceLength(std::string_view text) noexcept {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80)
    return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0)
      low = 0xA0; // overlong
    if (b0 == 0xED)
      high = 0x9F; // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0)
      low = 0x90; // overlong
    if (b0 == 0xF4)
      high = 0x8F; // past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length)
    return 0;
  if (byte(1) < low || byte(1) > high)
    return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF)
      return 0;
  }
  return length;
}

// The character of a well-formed UTF-8 sequence of `length` bytes.
char32_t DecodeUtf8(std::string_view text, size_t length) noexcept {
  const auto byte = [&](size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[i]));
  };
  switch (length) {
  case 1:
    return byte(0);
  case 2:
    return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
  case 3:
    return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  default:
    return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
           (byte(3) & 0x3F);
  }
}

// Writes a character of the Basic Multilingual Plane (no surrogate) as UTF-8; returns the end.
char* PutUtf8(char32_t c, char* out) noexcept {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Writes a code of the table as its one or two bytes; returns the end.
char* PutCode(std::uint16_t code, char* out) noexcept {
  if (code > 0xFF)
    *out++ = static_cast<char>(code >> 8);
  *out++ = static_cast<char>(code & 0xFF);
  return out;
}

// Calls convert(buffer), which writes at most `capacity` bytes and returns how many it wrote,
// or std::nullopt to give up, and returns those bytes as a string.
template <class Convert>
std::optional<std::string> ConvertThroughBuffer(size_t capacity, Convert convert) {
  if (capacity <= kStackBuffer) {
    char buffer[kStackBuffer];
    const std::optional<size_t> written = convert(buffer);
    if (!written)
      return std::nullopt;
    return std::string(buffer, *written);
  }
  std::string out(capacity, '\0');
  const std::optional<size_t> written = convert(out.data());
  if (!written)
    return std::nullopt;
  out.resize(*written);
  return out;
}

// Encodes UTF-8 to code page 932 into `out`, which has room for utf8.size() bytes (no character
// takes more bytes in code page 932 than in UTF-8). A character without a code, and each byte
// of invalid UTF-8, becomes one "?" when `replace` holds and stops the conversion otherwise.
std::optional<size_t> EncodeInto(std::string_view utf8, bool replace, char* out) noexcept {
  char* const begin = out;
  while (!utf8.empty()) {
    const auto b0 = static_cast<unsigned char>(utf8.front());
    if (b0 < 0x80) { // ASCII is the same in both
      *out++ = static_cast<char>(b0);
      utf8.remove_prefix(1);
      continue;
    }
    const size_t length = Utf8SequenceLength(utf8);
    const std::uint16_t code = length == 0 ? kNoCode : cp932::Encode(DecodeUtf8(utf8, length));
    if (code != kNoCode) {
      out = PutCode(code, out);
    } else if (replace) {
      *out++ = '?';
    } else {
      return std::nullopt;
    }
    utf8.remove_prefix(length == 0 ? 1 : length);
  }
  return static_cast<size_t>(out - begin);
}

// Decodes code page 932 to UTF-8 into `out`, which has room for 3 * cp932.size() bytes. A byte
// that does not begin a valid character becomes U+FFFD on its own, and reading goes on with the
// next byte, which may well start a valid character.
size_t DecodeInto(std::string_view cp932, char* out) noexcept {
  char* const begin = out;
  const auto* p = reinterpret_cast<const unsigned char*>(cp932.data());
  const auto* const end = p + cp932.size();
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80) {
      *out++ = static_cast<char>(b);
      ++p;
      continue;
    }
    char32_t c = cp932::DecodeSingle(b);
    size_t used = 1;
    if (c == kNoCharacter && IsCp932LeadByte(b) && end - p >= 2) {
      c = cp932::DecodePair(b, p[1]);
      if (c != kNoCharacter)
        used = 2;
    }
    out = PutUtf8(c == kNoCharacter ? kReplacementCharacter : c, out);
    p += used;
  }
  return static_cast<size_t>(out - begin);
}

} // namespace

bool IsValidUtf8(std::string_view utf8) noexcept {
  while (!utf8.empty()) {
    const size_t length = Utf8SequenceLength(utf8);
    if (length == 0)
      return false;
    utf8.remove_prefix(length);
  }
  return true;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) noexcept {
  try {
    if (IsAscii(utf8))
      return std::string(utf8);
    return ConvertThroughBuffer(utf8.size(),
                                [&](char* out) { return EncodeInto(utf8, false, out); });
  } catch (...) {
    return std::nullopt;
  }
}

std::string Utf8ToCp932Replacing(std::string_view utf8) {
  if (IsAscii(utf8))
    return std::string(utf8);
  return *ConvertThroughBuffer(utf8.size(), [&](char* out) { return EncodeInto(utf8, true, out); });
}

std::string Cp932ToUtf8(std::string_view cp932) {
  if (IsAscii(cp932))
    return std::string(cp932);
  return *ConvertThroughBuffer(
      cp932.size() * 3, [&](char* out) { return std::optional<size_t>(DecodeInto(cp932, out)); });
}

bool IsCp932Representable(std::string_view utf8) noexcept {
  while (!utf8.empty()) {
    const size_t length = Utf8SequenceLength(utf8);
    if (length == 0 || cp932::Encode(DecodeUtf8(utf8, length)) == kNoCode)
      return false;
    utf8.remove_prefix(length);
  }
  return true;
}

bool IsWindowsCp932Mapping(char32_t c) noexcept {
  switch (c) {
  case 0x301C: // WAVE DASH
  case 0xFF5E: // FULLWIDTH TILDE
  case 0x2212: // MINUS SIGN
  case 0x2014: // EM DASH
  case 0x2016: // DOUBLE VERTICAL LINE
  case 0x00A2: // CENT SIGN
  case 0x00A3: // POUND SIGN
  case 0x00AC: // NOT SIGN
    return true;
  default:
    return false;
  }
}

std::string FirstCharacterNotKept(std::string_view utf8, bool windowsMappings) {
  while (!utf8.empty()) {
    const size_t length = Utf8SequenceLength(utf8);
    if (length == 0)
      return std::string(utf8.substr(0, 1));
    const char32_t c = DecodeUtf8(utf8, length);
    if (c >= 0x80) {
      const std::uint16_t code = cp932::Encode(c);
      const char32_t back = code == kNoCode ? kNoCharacter
                            : code <= 0xFF
                                ? cp932::DecodeSingle(static_cast<std::uint8_t>(code))
                                : cp932::DecodePair(static_cast<std::uint8_t>(code >> 8),
                                                    static_cast<std::uint8_t>(code & 0xFF));
      if (back != c && !(windowsMappings && code != kNoCode && IsWindowsCp932Mapping(c)))
        return std::string(utf8.substr(0, length));
    }
    utf8.remove_prefix(length);
  }
  return {};
}

bool IsCp932RoundTrip(std::string_view cp932) noexcept {
  if (IsAscii(cp932))
    return true;
  const auto* p = reinterpret_cast<const unsigned char*>(cp932.data());
  const auto* const end = p + cp932.size();
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80 || cp932::RoundTripsSingle(b)) {
      ++p;
    } else if (IsCp932LeadByte(b) && end - p >= 2 && cp932::RoundTripsPair(b, p[1])) {
      p += 2;
    } else {
      return false;
    }
  }
  return true;
}

void FitCp932ToWidth(std::string& cp932, std::size_t width) {
  if (cp932.size() < width) {
    cp932.append(width - cp932.size(), ' ');
    return;
  }
  std::size_t i = 0;
  while (i < width) {
    if (IsCp932LeadByte(static_cast<std::uint8_t>(cp932[i]))) {
      if (i + 1 == width) {
        cp932[i] = ' '; // the second byte falls outside the width
        break;
      }
      i += 2;
    } else {
      ++i;
    }
  }
  cp932.resize(width);
}

} // namespace platform
