/*
 * Turns UTF-16 input into UTF-8 as it is read, and judges from UTF-8 bytes which encoding a whole
 * book is in. The wrapped read function pulls raw bytes, decodes them into a buffer and hands that
 * out in whatever sizes are asked for. A broken UTF-16 unit travels on as the byte 0xFF, which the
 * judge counts as an invalid line like any other. Both decoder and judge carry their state from
 * piece to piece, so pieces must arrive in order and the decoder's Finish must follow the last
 * one.
 */
#include "textinput/BookEncoding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace textinput {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Surrogates are not checked for here: Unit pairs or replaces them first. For example U+00E9 takes
// the second branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

constexpr char kNoCharacter = '\xFF';

} // namespace

Utf16Order Utf16OrderOf(std::string_view start) noexcept {
  if (start.starts_with("\xFF\xFE"))
    return Utf16Order::LittleEndian;
  if (start.starts_with("\xFE\xFF"))
    return Utf16Order::BigEndian;
  return Utf16Order::None;
}

void Utf16Decoder::Unit(std::uint16_t unit, std::string& out) {
  // Only the very first unit can be the mark; a later 0xFEFF is kept as a character.
  if (!bomSkipped_) {
    bomSkipped_ = true;
    if (unit == 0xFEFF)
      return;
  }
  // Zero can mean "none waiting" because a high surrogate is at least 0xD800.
  if (highSurrogate_ != 0) {
    const std::uint16_t high = highSurrogate_;
    highSurrogate_ = 0;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(0x10000 + ((char32_t{high} - 0xD800) << 10) + (unit - 0xDC00), out);
      return;
    }
    // The lone high half is reported, then the current unit is still handled below, as it may be a
    // character or a new high half.
    out += kNoCharacter;
  }
  if (unit >= 0xD800 && unit <= 0xDBFF)
    highSurrogate_ = unit;
  else if (unit >= 0xDC00 && unit <= 0xDFFF)
    out += kNoCharacter;
  else
    AppendUtf8(unit, out);
}

void Utf16Decoder::Feed(std::string_view bytes, std::string& out) {
  std::size_t i = 0;
  // An empty piece must leave the pending byte waiting.
  if (pendingByte_ >= 0 && !bytes.empty()) {
    const auto first = static_cast<unsigned char>(pendingByte_);
    const auto second = static_cast<unsigned char>(bytes[0]);
    pendingByte_ = -1;
    Unit(static_cast<std::uint16_t>(big_ ? (first << 8) | second : (second << 8) | first), out);
    i = 1;
  }
  for (; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    Unit(static_cast<std::uint16_t>(big_ ? (a << 8) | b : (b << 8) | a), out);
  }
  if (i < bytes.size())
    pendingByte_ = static_cast<unsigned char>(bytes[i]);
}

void Utf16Decoder::Finish(std::string& out) {
  // A half unit after a waiting high surrogate still yields a single 0xFF.
  if (pendingByte_ >= 0 || highSurrogate_ != 0)
    out += kNoCharacter;
  pendingByte_ = -1;
  highSurrogate_ = 0;
}

LineReader::ReadFunction Utf8Reading(LineReader::ReadFunction raw, Utf16Order order) {
  if (order == Utf16Order::None)
    return raw;
  struct State {
    State(LineReader::ReadFunction r, Utf16Order o) : raw(std::move(r)), decoder(o) {}
    LineReader::ReadFunction raw;
    Utf16Decoder decoder;
    std::vector<char> in = std::vector<char>(std::size_t{1} << 16);
    std::string out;
    std::size_t at = 0;
    bool ended = false;
  };
  // Copies of the returned function share this state, and so one reading position.
  auto state = std::make_shared<State>(std::move(raw), order);
  return [state](char* data, std::size_t size) -> std::ptrdiff_t {
    State& s = *state;
    // A read may decode to nothing, such as the mark alone or a single byte. Returning 0 then
    // would look like the end, so reading goes on until there is output or the input ends.
    while (s.at == s.out.size()) {
      if (s.ended)
        return 0;
      s.out.clear();
      s.at = 0;
      const std::ptrdiff_t n = s.raw(s.in.data(), s.in.size());
      if (n < 0)
        return n;
      if (n == 0) {
        // Finish may still append a byte, so the loop condition is tested again before the end is
        // reported.
        s.ended = true;
        s.decoder.Finish(s.out);
      } else {
        s.decoder.Feed(std::string_view(s.in.data(), static_cast<std::size_t>(n)), s.out);
      }
    }
    // The output can exceed the request: 65536 bytes in are 32768 units, up to 98304 bytes out.
    // The rest waits for later calls.
    const std::size_t n = std::min(size, s.out.size() - s.at);
    std::memcpy(data, s.out.data() + s.at, n);
    s.at += n;
    return static_cast<std::ptrdiff_t>(n);
  };
}

void EncodingJudge::EndLine() noexcept {
  if (need_ > 0) {
    lineInvalid_ = true;
    need_ = 0;
  }
  if (lineInvalid_ && firstInvalid_ == 0)
    firstInvalid_ = line_;
  // A line with any invalid byte is never sure, so firstSure_ and firstInvalid_ cannot name the
  // same line.
  if (lineSure_ && !lineInvalid_ && firstSure_ == 0)
    firstSure_ = line_;
  if (lineNull_ && firstNull_ == 0)
    firstNull_ = line_;
  lineInvalid_ = lineSure_ = lineNull_ = false;
  ++line_;
  length_ = 0;
}

bool EncodingJudge::Feed(std::string_view bytes) noexcept {
  if (tooLong_ != 0)
    return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (atStart_) {
      // A UTF-8 byte order mark is no part of the first line.
      if (byte == static_cast<unsigned char>(kUtf8Mark[startSeen_])) {
        if (++startSeen_ == kUtf8Mark.size()) {
          atStart_ = false;
          byteOrderMark_ = true;
        }
        continue;
      }
      atStart_ = false;
      // The bytes of a mark begun and not finished are the line's.
      const std::size_t seen = startSeen_;
      startSeen_ = 0;
      // The matched bytes may lie in an earlier piece, so they are replayed from the constant.
      // atStart_ is already false, or the replay would match the mark again. With EF BB 41, EF BB
      // is replayed and 41 then breaks off the character.
      if (seen > 0 && !Feed(kUtf8Mark.substr(0, seen)))
        return false;
    }
    if (afterCr_) {
      afterCr_ = false;
      if (byte == '\n')
        continue;
    }
    // With a character unfinished, an ASCII byte must take the slow path, which marks the line
    // invalid.
    if (need_ == 0 && byte >= 0x20 && byte < 0x80) {
      // Nearly every byte of a book: a run of printable ASCII says nothing of the encoding.
      std::size_t end = i + 1;
      while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
             static_cast<unsigned char>(bytes[end]) < 0x80)
        ++end;
      length_ += end - i;
      if (length_ > maxLine_) {
        tooLong_ = line_;
        return false;
      }
      i = end - 1;
      continue;
    }
    if (byte == '\n' || byte == '\r') {
      EndLine();
      // Remembered across pieces, so that a CR LF split between two counts as one line end.
      afterCr_ = byte == '\r';
      continue;
    }
    if (++length_ > maxLine_) {
      tooLong_ = line_;
      return false;
    }
    if (need_ > 0) {
      if (byte >= low_ && byte <= high_) {
        // Only the first continuation byte can have a narrowed range.
        low_ = 0x80;
        high_ = 0xBF;
        if (--need_ == 0) {
          if (length8_ >= 3)
            lineSure_ = true;
          else if (byte < 0xA1)
            twoByteNotKatakana_ = true; // no pair of half-width katakana ends so
          if (length8_ == 2)
            twoByte_ = true;
        }
        continue;
      }
      // The byte that broke the character off is not swallowed: it goes on below as a possible
      // start of the next one.
      lineInvalid_ = true;
      need_ = 0;
      low_ = 0x80;
      high_ = 0xBF;
    }
    if (byte < 0x80) {
      lineNull_ = lineNull_ || byte == 0;
      continue;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
      need_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      need_ = 2;
      // The narrowed ranges here and for F0 and F4 refuse overlong forms, surrogates and values
      // above 0x10FFFF.
      if (byte == 0xE0)
        low_ = 0xA0;
      else if (byte == 0xED)
        high_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      need_ = 3;
      if (byte == 0xF0)
        low_ = 0x90;
      else if (byte == 0xF4)
        high_ = 0x8F;
    } else {
      lineInvalid_ = true;
      continue;
    }
    length8_ = need_ + 1;
  }
  return true;
}

EncodingVerdict EncodingJudge::Verdict(bool utf16) const noexcept {
  // The last line, when the book does not end with a line end.
  EncodingJudge last = *this;
  if (last.atStart_ && last.startSeen_ > 0) {
    last.atStart_ = false;
    last.Feed(kUtf8Mark.substr(0, last.startSeen_));
  }
  // Working on a copy leaves the judge able to take more bytes. After a final line end this closes
  // an empty line, which sets nothing.
  last.EndLine();
  using Kind = EncodingVerdict::Kind;
  if (last.firstNull_ != 0)
    return {Kind::NullByte, last.firstNull_};
  if (utf16)
    return last.firstInvalid_ != 0 ? EncodingVerdict{Kind::NotUtf16, last.firstInvalid_}
                                   : EncodingVerdict{Kind::Utf8, 0};
  if (last.byteOrderMark_)
    return last.firstInvalid_ != 0 ? EncodingVerdict{Kind::NotUtf8, last.firstInvalid_}
                                   : EncodingVerdict{Kind::Utf8, 0};
  if (last.firstInvalid_ != 0 && last.firstSure_ != 0)
    return {Kind::Mixed, std::max(last.firstInvalid_, last.firstSure_)};
  if (last.firstInvalid_ != 0)
    return {Kind::Cp932, 0};
  // Pure ASCII has no two-byte character and lands here. C3 81 does too, since 81 is below A1,
  // while a book with only C3 B1 falls through to code page 932.
  if (last.firstSure_ != 0 || last.twoByteNotKatakana_ || !last.twoByte_)
    return {Kind::Utf8, 0};
  return {Kind::Cp932, 0};
}

} // namespace textinput
