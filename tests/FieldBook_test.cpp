// Reading a field book: which lines are points, which are skipped, which are errors.
#include "driver/FieldBook.h"
#include "textinput/Encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using registration::FieldBookError;
using registration::FieldBookLine;

struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> points;  // "LINE NAME X Y"
  std::vector<std::int64_t> errors; // line numbers
};

std::string Describe(const FieldBookLine& l) {
  return std::to_string(l.number) + " " + std::string(l.name) + " " + std::string(l.xText) + " " +
         std::string(l.yText);
}

TEST(FieldBook, SplitsLinesIntoPointsSkipsWhatIsNoneAndReportsTheRest) {
  const Case cases[] = {
      {"blanks", "P1 -54395.672 30965.011\n", {"1 P1 -54395.672 30965.011"}, {}},
      {"an empty cell is an empty field", "P1 ,\t -1 ,, 2\n", {}, {1}},
      {"commas only", "P1,-1,2", {"1 P1 -1 2"}, {}},
      {"leading and trailing separators", "  P1 1 2 \t\n", {"1 P1 1 2"}, {}},
      {"CRLF line ends", "P1 1 2\r\nP2 3 4\r\n", {"1 P1 1 2", "2 P2 3 4"}, {}},
      {"blank lines and comments", "\n# a comment\n   \n#P 1 2\nP1 1 2\n", {"5 P1 1 2"}, {}},
      {"byte order mark", "\xEF\xBB\xBFP1 1 2\n", {"1 P1 1 2"}, {}},
      {"header in any case", "Name,x,Y\nP1,1,2\n", {"2 P1 1 2"}, {}},
      {"header after comments", "# points\n\nNAME X Y\nP1 1 2\n", {"4 P1 1 2"}, {}},
      {"header with byte order mark", "\xEF\xBB\xBFNAME\tX\tY\nP1\t1\t2\n", {"2 P1 1 2"}, {}},
      {"only the first line can be a header", "P1 1 2\nNAME X Y\n", {"1 P1 1 2"}, {2}},
      {"no line feed at the end", "P1 1 2", {"1 P1 1 2"}, {}},
      {"too few fields", "P1 1\nP2 1 2\n", {"2 P2 1 2"}, {1}},
      {"columns after X and Y are ignored", "P1 1 2 3 code\n", {"1 P1 1 2"}, {}},
      {"a header with a height column", "点名,X,Y,標高\nP1,1,2,10.5\n", {"2 P1 1 2"}, {}},
      {"a header in full-width letters and with units",
       "ＮＡＭＥ,Ｘ(m),Ｙ（ｍ）\nP1,1,2\n",
       {"2 P1 1 2"},
       {}},
      {"a header that puts the columns elsewhere", "No,Y,X,測点\n9,2,1,P1\n", {"2 P1 1 2"}, {}},
      {"a header naming no name column takes the first other one",
       "Code,X座標,Y座標\nP1,1,2\n",
       {"2 P1 1 2"},
       {}},
      {"a header's columns must be there", "X,Y,Z,点名\n1,2,3\n", {}, {2}},
      {"a first line naming no X and Y is a point line", "NAME H Z\n", {}, {1}},
      {"a lone separator line is blank", " , \t\n", {}, {}},
      {"a comment sign inside a name is a name", "P#1 1 2\n", {"1 P#1 1 2"}, {}},
      {"empty text", "", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> points;
    std::vector<std::int64_t> errorLines;
    registration::ReadFieldBook(
        c.text, [&](const FieldBookLine& l) { points.push_back(Describe(l)); },
        [&](const FieldBookError& e) { errorLines.push_back(e.number); });
    EXPECT_EQ(points, c.points);
    EXPECT_EQ(errorLines, c.errors);
  }
}

// Field books as spreadsheets in Japan save them: code page 932 (Shift_JIS), CRLF, a header in
// Japanese. Names come out in UTF-8; bytes that are no text of the book's encoding are an error
// of that line, and the message says which encoding to give instead.
TEST(FieldBook, ReadsNamesInTheBooksEncoding) {
  // "点名,X,Y,標高" and "基準点3,-1,2,10" in code page 932, as iconv writes them.
  const std::string cp932Book = "\x93\x5f\x96\xbc,X,Y,\x95\x57\x8d\x82\r\n"
                                "\x8a\xee\x8f\x80\x93\x5f\x33,-1,2,10\r\n";
  struct EncodingCase {
    const char* name;
    std::string text;
    textinput::Encoding encoding;
    std::vector<std::string> points;
    std::vector<std::int64_t> errors;
    const char* errorMentions;
  };
  const EncodingCase cases[] = {
      {"code page 932 with a Japanese header",
       cp932Book,
       textinput::Encoding::Cp932,
       {"2 基準点3 -1 2"},
       {},
       ""},
      {"UTF-8 with a Japanese header",
       "点名,X,Y,標高\r\n基準点3,-1,2,10\r\n",
       textinput::Encoding::Utf8,
       {"2 基準点3 -1 2"},
       {},
       ""},
      {"code page 932 read as UTF-8",
       "P1 1 2\n\x8a\xee 1 2\n",
       textinput::Encoding::Utf8,
       {"1 P1 1 2"},
       {2},
       "cp932"},
      {"a byte that is no code page 932 character",
       "P1 1 2\n\x80x 1 2\n",
       textinput::Encoding::Cp932,
       {"1 P1 1 2"},
       {2},
       "utf-8"},
      {"a lead byte with no second byte",
       "A\x8a 1 2\n",
       textinput::Encoding::Cp932,
       {},
       {1},
       "utf-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> points;
    std::vector<std::int64_t> errorLines;
    std::string reasons;
    registration::ReadFieldBook(
        c.text, [&](const FieldBookLine& l) { points.push_back(Describe(l)); },
        [&](const FieldBookError& e) {
          errorLines.push_back(e.number);
          reasons += e.reason;
        },
        c.encoding);
    EXPECT_EQ(points, c.points);
    EXPECT_EQ(errorLines, c.errors);
    EXPECT_NE(reasons.find(c.errorMentions), std::string::npos) << reasons;
  }
}

// A line too long for any layer is refused as soon as it passes the limit, not once it is read
// whole: the line after it is read as usual.
TEST(FieldBook, RefusesALineLongerThanALayerCanHold) {
  const std::size_t limit = registration::kLongestFieldBookLine;
  const std::string atLimit = "P" + std::string(limit - 5, 'x') + " 1 2";
  ASSERT_EQ(atLimit.size(), limit);
  const std::string text = atLimit + "\r\n" + "Q" + std::string(limit, 'y') + " 1 2\n" + "P3 1 2\n";
  std::vector<std::string> points;
  std::vector<std::int64_t> errorLines;
  registration::ReadFieldBook(
      text, [&](const FieldBookLine& l) { points.push_back(std::to_string(l.number)); },
      [&](const FieldBookError& e) { errorLines.push_back(e.number); });
  EXPECT_EQ(points, (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(errorLines, (std::vector<std::int64_t>{2}));
}

} // namespace
