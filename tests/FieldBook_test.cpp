// Reading a field book: which lines are points, which are skipped, which are errors.
#include "driver/FieldBook.h"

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
      {"runs of mixed separators", "P1 ,\t -1 ,, 2\n", {"1 P1 -1 2"}, {}},
      {"commas only", "P1,-1,2", {"1 P1 -1 2"}, {}},
      {"leading and trailing separators", "  P1 1 2 \t\n", {"1 P1 1 2"}, {}},
      {"CRLF line ends", "P1 1 2\r\nP2 3 4\r\n", {"1 P1 1 2", "2 P2 3 4"}, {}},
      {"blank lines and comments", "\n# a comment\n   \n#P 1 2\nP1 1 2\n", {"5 P1 1 2"}, {}},
      {"byte order mark", "\xEF\xBB\xBFP1 1 2\n", {"1 P1 1 2"}, {}},
      {"header in any case", "Name,x,Y\nP1 1 2\n", {"2 P1 1 2"}, {}},
      {"header after comments", "# points\n\nNAME X Y\nP1 1 2\n", {"4 P1 1 2"}, {}},
      {"header with byte order mark", "\xEF\xBB\xBFNAME\tX\tY\nP1 1 2\n", {"2 P1 1 2"}, {}},
      {"only the first line can be a header", "P1 1 2\nNAME X Y\n", {"1 P1 1 2", "2 NAME X Y"}, {}},
      {"no line feed at the end", "P1 1 2", {"1 P1 1 2"}, {}},
      {"too few fields", "P1 1\nP2 1 2\n", {"2 P2 1 2"}, {1}},
      {"too many fields", "P1 1 2 3\n", {}, {1}},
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

} // namespace
