#pragma once
// Which encoding a book of text is in, judged on the whole of it in one pass over its bytes as
// they are read, and UTF-16 text turned into UTF-8 a piece at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textinput/Encoding.h"
#include "textinput/LineReader.h"

namespace textinput {

/// A byte order mark at the start of UTF-16 text.
enum class Utf16Order { None, LittleEndian, BigEndian };

/// The UTF-16 byte order mark `start` (the first bytes of an input, at least two of them when
/// there are) begins with, Utf16Order::None when it begins with none.
Utf16Order Utf16OrderOf(std::string_view start) noexcept;

/// UTF-16 text, fed in pieces of any size (its byte order mark first), as UTF-8. A unit that is
/// no character (a lone surrogate, an odd byte at the end) becomes the byte 0xFF, which no
/// UTF-8 text holds, so that the line it is on is found not to be text.
class Utf16Decoder {
public:
  explicit Utf16Decoder(Utf16Order order) noexcept : big_(order == Utf16Order::BigEndian) {}
  /// Appends to `out` the UTF-8 of `bytes`, the units split between pieces made whole.
  void Feed(std::string_view bytes, std::string& out);
  /// Appends to `out` what the end of the text leaves unfinished.
  void Finish(std::string& out);

private:
  void Unit(std::uint16_t unit, std::string& out);

  bool big_;
  bool bomSkipped_ = false;
  int pendingByte_ = -1;            // the first byte of a unit split between pieces
  std::uint16_t highSurrogate_ = 0; // waiting for its low half
};

/// Reads through `raw`, turning UTF-16 text in byte `order` into UTF-8 (its byte order mark
/// left out); `raw` itself when `order` is Utf16Order::None.
LineReader::ReadFunction Utf8Reading(LineReader::ReadFunction raw, Utf16Order order);

/// What a book's bytes say of its encoding.
struct EncodingVerdict {
  enum class Kind {
    Utf8,     ///< read it as UTF-8
    Cp932,    ///< read it as code page 932
    Mixed,    ///< lines in UTF-8 and lines in code page 932: `line` is the first that
              ///< disagrees with the lines before
    NotUtf8,  ///< a book that starts with a UTF-8 byte order mark: `line` is not UTF-8
    NotUtf16, ///< a UTF-16 book: `line` holds a unit that is no character
    NullByte, ///< `line` holds a zero byte: UTF-16 without a byte order mark, or no text
  };
  Kind kind = Kind::Utf8;
  std::int64_t line = 0; ///< 1-based
};

/// Judges a book's encoding from its bytes (after a UTF-16 book is turned into UTF-8), fed in
/// pieces of any size, and measures its lines. Lines end as LineReader ends them. The rule:
/// a line is UTF-8 text when it is valid UTF-8; it is surely UTF-8 when it also holds a
/// character of three or four bytes (kana, kanji), which code page 932 text hardly ever forms
/// by chance, while half-width katakana in code page 932 often pair up into valid two-byte
/// UTF-8. So a book is UTF-8 when it starts with a UTF-8 byte order mark, or when every line
/// is UTF-8 text and some line is surely UTF-8 or some two-byte character cannot be a pair of
/// half-width katakana; it is code page 932 when some line is not UTF-8 text and none is
/// surely UTF-8, or when its only characters beyond ASCII are two-byte ones that read as
/// pairs of half-width katakana; and mixed when some lines are surely UTF-8 and others are
/// not UTF-8 text.
class EncodingJudge {
public:
  /// `maxLine`: the longest line taken, in bytes, its line end not counted.
  explicit EncodingJudge(std::size_t maxLine) noexcept : maxLine_(maxLine) {}

  /// Feeds the next bytes. False once a line passed `maxLine` (tooLongLine() says which).
  bool Feed(std::string_view bytes) noexcept;
  /// The line that passed the limit, 0 while none did.
  std::int64_t tooLongLine() const noexcept { return tooLong_; }

  /// The verdict on all the bytes fed. `utf16`: they came from a UTF-16 book.
  EncodingVerdict Verdict(bool utf16) const noexcept;

private:
  void EndLine() noexcept;

  std::size_t maxLine_;
  std::int64_t line_ = 1;
  std::size_t length_ = 0;
  std::int64_t tooLong_ = 0;
  bool atStart_ = true;
  std::size_t startSeen_ = 0; // bytes of a UTF-8 byte order mark seen at the start
  bool byteOrderMark_ = false;
  bool afterCr_ = false;
  // The character being read.
  int need_ = 0; // continuation bytes still to come
  int length8_ = 0;
  unsigned char low_ = 0x80, high_ = 0xBF; // range of the next continuation byte
  // The line being read.
  bool lineInvalid_ = false;
  bool lineSure_ = false;
  bool lineNull_ = false;
  // The book so far.
  std::int64_t firstInvalid_ = 0, firstSure_ = 0, firstNull_ = 0;
  bool twoByteNotKatakana_ = false;
  bool twoByte_ = false;
};

} // namespace textinput
