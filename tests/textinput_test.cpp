// The shared reader of text input: lines of bounded length from a stream, whatever the sizes of
// the pieces it arrives in; UTF-8 recognised across pieces; the names of header rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "textinput/BookEncoding.h"
#include "textinput/ColumnNames.h"
#include "textinput/Encoding.h"
#include "textinput/LineReader.h"

namespace {

using textinput::LineReader;

// Reads `text` in pieces of at most `piece` bytes, counting what was handed out.
struct PieceSource {
  std::string text;
  std::size_t piece;
  std::size_t given = 0;
  std::ptrdiff_t operator()(char* data, std::size_t size) {
    // At the end of the text n is 0, which the reader takes as the end of input. Seven bytes in
    // pieces of three come as 3, 3, 1 and then 0, given room for three.
    const std::size_t n = std::min({size, piece, text.size() - given});
    std::memcpy(data, text.data() + given, n);
    given += n;
    return static_cast<std::ptrdiff_t>(n);
  }
};

// The lines as "N:text", a line too long as "N:TOO LONG".
std::vector<std::string> ReadAll(PieceSource& source, std::size_t maxLine) {
  LineReader reader([&source](char* d, std::size_t n) { return source(d, n); }, maxLine);
  std::vector<std::string> out;
  std::string_view line;
  // A line too long does not stop the loop; a status other than Line and TooLong does, be it the
  // end or a read error.
  for (;;) {
    const auto status = reader.Next(line);
    if (status == LineReader::Status::Line)
      out.push_back(std::to_string(reader.number()) + ":" + std::string(line));
    else if (status == LineReader::Status::TooLong)
      out.push_back(std::to_string(reader.number()) + ":TOO LONG");
    else
      return out;
  }
}

TEST(LineReader, SplitsLinesWhateverThePiecesTheyComeIn) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"plain lines", "a\nbb\n", {"1:a", "2:bb"}},
      {"no newline at the end", "a\nbb", {"1:a", "2:bb"}},
      {"CRLF", "a\r\nbb\r\n", {"1:a", "2:bb"}},
      {"a lone CR ends a line", "a\rb\n", {"1:a", "2:b"}},
      {"line ends mixed", "a\r\nb\rc\nd\r\re", {"1:a", "2:b", "3:c", "4:d", "5:", "6:e"}},
      {"empty lines count", "\n\na\n", {"1:", "2:", "3:a"}},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "a\n",
       {"1:a"}},
      {"byte order mark alone", "\xEF\xBB\xBF", {}},
      {"only the first byte order mark goes",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "a",
       {"1:\xEF\xBB\xBF"
        "a"}},
      {"nothing", "", {}},
      {"at the limit, and with its CR", "12345\n12345\r\n", {"1:12345", "2:12345"}},
      {"past the limit, then on",
       "123456\nab\n1234567\r\ncd",
       {"1:TOO LONG", "2:ab", "3:TOO LONG", "4:cd"}},
      {"past the limit at the end", "ab\n123456789", {"1:ab", "2:TOO LONG"}},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {1u, 2u, 3u, 5u, 1u << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      PieceSource source{c.text, piece};
      EXPECT_EQ(ReadAll(source, 5), c.lines);
    }
  }
}

// A line too long is refused once it passes the limit: the rest of it has not been read then.
TEST(LineReader, RefusesALongLineBeforeReadingItWhole) {
  PieceSource source{std::string(64 << 20, 'x') + "\nafter\n", 4096};
  LineReader reader([&source](char* d, std::size_t n) { return source(d, n); }, 1000);
  std::string_view line;
  ASSERT_EQ(reader.Next(line), LineReader::Status::TooLong);
  // Refusing may cost up to 2 MiB of reading, far more than the limit of 1000 but a small part of
  // the 64 MiB line.
  EXPECT_LE(source.given, std::size_t{2} << 20) << "read before refusing";
  ASSERT_EQ(reader.Next(line), LineReader::Status::Line);
  EXPECT_EQ(line, "after");
  EXPECT_EQ(reader.number(), 2);
}

TEST(LineReader, AReadErrorIsReported) {
  int calls = 0;
  LineReader reader(
      [&calls](char* d, std::size_t) -> std::ptrdiff_t {
        if (calls++ > 0)
          return -1;
        std::memcpy(d, "a\nb", 3);
        return 3;
      },
      100);
  std::string_view line;
  ASSERT_EQ(reader.Next(line), LineReader::Status::Line);
  // The b after the newline is not handed out as a last line, as it would be at a plain end of
  // input.
  EXPECT_EQ(reader.Next(line), LineReader::Status::ReadError);
}

TEST(Utf8Check, JudgesTheWholeWhereverItIsCut) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // E7 82 lacks its third byte, which shows only once the input is over, so Valid must also refuse
  // a character left unfinished. C0 AF is a slash spread over two bytes, and ED A0 80 would be
  // U+D800.
  const Case cases[] = {
      {"ASCII only", true},
      {"点名,X,Y", true},
      {"\xF0\x9F\x98\x80 four bytes", true},
      {"\x93\x5f\x96\xbc (code page 932)", false},
      {"cut short at the end \xE7\x82", false},
      {"\xC0\xAF overlong", false},
      {"\xED\xA0\x80 surrogate", false},
  };
  for (const auto& c : cases) {
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      // Two cuts give three pieces, some of them empty. The 11 bytes of the overlong case are cut
      // in 78 ways.
      for (std::size_t cut2 = cut; cut2 <= c.bytes.size(); ++cut2) {
        textinput::Utf8Check check;
        check.Feed(std::string_view(c.bytes).substr(0, cut));
        check.Feed(std::string_view(c.bytes).substr(cut, cut2 - cut));
        check.Feed(std::string_view(c.bytes).substr(cut2));
        EXPECT_EQ(check.Valid(), c.valid) << c.bytes << " cut at " << cut << ", " << cut2;
      }
    }
  }
}

// The verdict on a book's encoding, and where its lines end, do not depend on how its bytes are
// cut into pieces: a character, a CRLF or a byte order mark split between two pieces counts
// whole.
TEST(EncodingJudge, JudgesTheWholeBookWhereverItIsCut) {
  using Kind = textinput::EncodingVerdict::Kind;
  struct Case {
    const char* what;
    std::string bytes;
    Kind kind;
    std::int64_t line;
  };
  const Case cases[] = {
      {"ASCII", "P1,1,2\r\nP2,3,4", Kind::Utf8, 0},
      {"kanji", "\xE6\x9D\xB1\xE4\xBA\xAC,1,2\n", Kind::Utf8, 0},
      {"katakana pairs only",
       "\xCE\xBC"
       "1\r\n\xCE\xBC"
       "2\r\n",
       Kind::Cp932, 0},
      {"a pair no katakana make", "\xC2\x80\n", Kind::Utf8, 0},
      {"not UTF-8", "\x93\x5F\x96\xBC\n", Kind::Cp932, 0},
      {"kanji, then a line of code page 932 after CRLF", "\xE6\x9D\xB1\r\n\x93\x5F\r\n",
       Kind::Mixed, 2},
      {"code page 932, then kanji after lone CRs", "\x93\x5F\r\ra\r\xE6\x9D\xB1", Kind::Mixed, 4},
      {"a character cut by a line end", "\xE6\x9D\n\xB1\n\xE6\x9D\xB1", Kind::Mixed, 3},
      {"a byte order mark, then a line not UTF-8",
       "\xEF\xBB\xBF"
       "a\n\x93\x5F",
       Kind::NotUtf8, 2},
      {"a byte order mark before katakana pairs", "\xEF\xBB\xBF\xCE\xBC", Kind::Utf8, 0},
      {"a zero byte", std::string("a\nb\0c", 5), Kind::NullByte, 2},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {1u, 2u, 3u, 1u << 20}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      textinput::EncodingJudge judge(100);
      for (std::size_t at = 0; at < c.bytes.size(); at += piece)
        ASSERT_TRUE(judge.Feed(std::string_view(c.bytes).substr(at, piece)));
      const auto verdict = judge.Verdict(false);
      EXPECT_EQ(verdict.kind, c.kind);
      EXPECT_EQ(verdict.line, c.line);
    }
  }
}

TEST(EncodingJudge, MeasuresLinesAsTheLineReaderEndsThem) {
  for (const char* end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(end);
    textinput::EncodingJudge judge(5);
    EXPECT_TRUE(judge.Feed("\xEF\xBB\xBF"
                           "12345" +
                           std::string(end) + "12345" + end));
    EXPECT_FALSE(judge.Feed("123456"));
    EXPECT_EQ(judge.tooLongLine(), 3);
  }
}

TEST(Utf16Decoder, GivesUtf8WhereverTheUnitsAreCut) {
  // "A東😀" and a lone low surrogate, little- and big-endian, with their marks.
  const std::string little("\xFF\xFE"
                           "A\x00\x71\x67\x3D\xD8\x00\xDE\x00\xDC",
                           12);
  const std::string big("\xFE\xFF\x00"
                        "A\x67\x71\xD8\x3D\xDE\x00\xDC\x00",
                        12);
  const std::string utf8 = "A\xE6\x9D\xB1\xF0\x9F\x98\x80\xFF";
  for (const auto& [bytes, order] : {std::pair{little, textinput::Utf16Order::LittleEndian},
                                     std::pair{big, textinput::Utf16Order::BigEndian}}) {
    ASSERT_EQ(textinput::Utf16OrderOf(bytes), order);
    for (const std::size_t piece : {1u, 3u, 64u}) {
      textinput::Utf16Decoder decoder(order);
      std::string out;
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        decoder.Feed(std::string_view(bytes).substr(at, piece), out);
      decoder.Finish(out);
      EXPECT_EQ(out, utf8) << piece;
    }
    textinput::Utf16Decoder odd(order);
    std::string out;
    odd.Feed(bytes.substr(0, 3), out);
    odd.Finish(out);
    EXPECT_EQ(out, "\xFF") << "an odd byte at the end is no character";
  }
  EXPECT_EQ(textinput::Utf16OrderOf("ab"), textinput::Utf16Order::None);
}

TEST(ColumnNames, KnowsTheCommonSpellings) {
  using textinput::Column;
  struct Case {
    const char* field;
    Column column;
  };
  // X is the northing and Y the easting, so 東 (east) is Y. Letter case, full-width letters, quotes
  // and a unit in brackets make no difference, but XY is neither X nor Y.
  const Case cases[] = {
      {"NAME", Column::Name},     {"name", Column::Name},     {"点名", Column::Name},
      {"測点", Column::Name},     {"\"No.\"", Column::Name},  {"X", Column::X},
      {"x", Column::X},           {"Ｘ", Column::X},          {"X座標", Column::X},
      {"X(m)", Column::X},        {"Ｘ（ｍ）", Column::X},    {"Northing", Column::X},
      {"Y", Column::Y},           {"Y [m]", Column::Y},       {"東", Column::Y},
      {"緯度", Column::Latitude}, {"lon", Column::Longitude}, {"系", Column::Zone},
      {"標高", Column::Other},    {"XY", Column::Other},      {"-54395.672", Column::Other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(textinput::ColumnNamed(c.field), c.column) << c.field;
}

TEST(ColumnNames, AHeaderRowNamesNoNumbers) {
  using V = std::vector<std::string_view>;
  EXPECT_TRUE(textinput::IsHeaderRow(V{"NAME", "X", "Y"}));
  EXPECT_TRUE(textinput::IsHeaderRow(V{"zone", "B", "L", "note"}));
  EXPECT_FALSE(textinput::IsHeaderRow(V{"P1", "-1", "2"}));
  // One number among known names is enough to make it no header.
  EXPECT_FALSE(textinput::IsHeaderRow(V{"NAME", "X", "7"}));
  // No number here, yet words alone do not make a header either.
  EXPECT_FALSE(textinput::IsHeaderRow(V{"foo", "bar"}));
}

} // namespace
