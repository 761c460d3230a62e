// The shared reader of text input: lines of bounded length from a stream, whatever the sizes of
// the pieces it arrives in; UTF-8 recognised across pieces; the names of header rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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
  EXPECT_EQ(reader.Next(line), LineReader::Status::ReadError);
}

TEST(Utf8Check, JudgesTheWholeWhereverItIsCut) {
  struct Case {
    std::string bytes;
    bool valid;
  };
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

TEST(ColumnNames, KnowsTheCommonSpellings) {
  using textinput::Column;
  struct Case {
    const char* field;
    Column column;
  };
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
  EXPECT_FALSE(textinput::IsHeaderRow(V{"NAME", "X", "7"}));
  EXPECT_FALSE(textinput::IsHeaderRow(V{"foo", "bar"}));
}

} // namespace
