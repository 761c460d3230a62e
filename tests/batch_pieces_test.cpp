// xy2bl and bl2xy convert a large input in pieces, several at once: what they write, and the
// messages of bad lines, are byte for byte what the same lines give when converted in turn.
// The lines in turn are the same programs run on short stretches of the input (each less than
// one piece, so converted line after line), their outputs put together.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace {

using testing_support::RunTool;
using testing_support::ToolRun;

std::string Program(const std::string& name) {
  return std::string(BIN_DIR) + "/" + name;
}

// A number written in one of the forms a field book may hold, some of them at the edges of
// what the quick paths take (16 and more digits, an exponent, a sign, no whole part).
std::string Number(std::mt19937_64& random, double value) {
  char text[64];
  switch (random() % 8) {
  case 0:
    std::snprintf(text, sizeof text, "%.3f", value);
    break;
  case 1:
    std::snprintf(text, sizeof text, "%.17g", value); // more digits than a double holds
    break;
  case 2:
    std::snprintf(text, sizeof text, "%.6e", value);
    break;
  case 3:
    std::snprintf(text, sizeof text, "%+.1f", value);
    break;
  case 4:
    std::snprintf(text, sizeof text, "%.0f.", value);
    break;
  case 5:
    std::snprintf(text, sizeof text, "%.22f", value / 1e6); // far from the points
    break;
  default:
    std::snprintf(text, sizeof text, "%.10f", value);
    break;
  }
  return text;
}

// `count` lines of the kind `point` makes, with among them blank lines, comments, lines
// ending in CR LF, columns passed through, bad lines of every kind, and one line too long.
template <typename MakePoint>
std::vector<std::string> VariedLines(std::size_t count, MakePoint point) {
  std::mt19937_64 random(20261214);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    std::string line;
    switch (random() % 40) {
    case 0:
      line = "";
      break;
    case 1:
      line = "# a comment 1 2 3";
      break;
    case 2:
      line = "7 abc 100"; // not a number
      break;
    case 3:
      line = "21 100 100"; // no such zone
      break;
    case 4:
      line = "7 100"; // too few fields
      break;
    case 5:
      line = "7 1e999 100"; // not finite
      break;
    case 6:
      line = point(random) + " 12.5 code" + std::to_string(i); // columns passed through
      break;
    case 7:
      line = point(random) + "\r";
      break;
    default:
      line = point(random);
      break;
    }
    lines.push_back(line);
  }
  // Longer than any line taken, in the middle of a piece.
  lines[count / 2 + 17] = "7 " + std::string((1 << 20) + 10, '1') + " 5";
  return lines;
}

// The lines as a program converts them one after the other: short stretches, one run each,
// the line numbers of their messages made those of the whole input.
ToolRun InTurn(const std::string& dir, const std::string& program,
               const std::vector<std::string>& args, const std::vector<std::string>& lines) {
  constexpr std::size_t kStretch = 3000;
  ToolRun all;
  all.status = 0;
  for (std::size_t first = 0; first < lines.size(); first += kStretch) {
    std::string input;
    for (std::size_t i = first; i < std::min(lines.size(), first + kStretch); ++i)
      input += lines[i] + "\n";
    const ToolRun run = RunTool(dir, program, args, input);
    all.out += run.out;
    all.status = std::max(all.status, run.status);
    for (const std::string& message : testing_support::Lines(run.err)) {
      // "PROGRAM: <stdin>:LINE: reason"
      const std::size_t at = message.find("<stdin>:") + 8;
      const std::size_t end = message.find(':', at);
      const std::int64_t line = std::stoll(message.substr(at, end - at));
      all.err += message.substr(0, at) + std::to_string(line + static_cast<std::int64_t>(first)) +
                 message.substr(end) + "\n";
    }
  }
  return all;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines)
    text += line + "\n";
  return text;
}

void ExpectSameAsInTurn(const std::string& name, const std::vector<std::string>& args,
                        const std::vector<std::string>& lines) {
  testing_support::TempFolder dir;
  const ToolRun whole = RunTool(dir.path(), Program(name), args, Joined(lines));
  const ToolRun inTurn = InTurn(dir.path(), Program(name), args, lines);
  EXPECT_EQ(whole.status, 1); // some lines are bad
  EXPECT_EQ(inTurn.status, 1);
  // Far more lines than one piece holds, most of them converted.
  ASSERT_GT(testing_support::Lines(whole.out).size(), lines.size() / 2);
  EXPECT_TRUE(whole.out == inTurn.out) << "the outputs differ";
  EXPECT_TRUE(whole.err == inTurn.err) << "the messages differ";
  if (whole.out != inTurn.out) {
    const auto a = testing_support::Lines(whole.out), b = testing_support::Lines(inTurn.out);
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
      if (a[i] != b[i]) {
        ADD_FAILURE() << "first difference at output line " << i + 1 << ":\n"
                      << a[i] << "\n"
                      << b[i];
        break;
      }
    }
  }
}

std::string PlanePoint(std::mt19937_64& random) {
  std::uniform_real_distribution<double> north(-300000.0, 300000.0), east(-250000.0, 250000.0);
  const int zone = 1 + static_cast<int>(random() % 19);
  // Now and then far off the zone: off the globe, or beyond where the series converges.
  const double x = random() % 500 == 0 ? 9.5e6 : north(random);
  return std::to_string(zone) + " " + Number(random, x) + "\t" + Number(random, east(random));
}

std::string GeodeticPoint(std::mt19937_64& random) {
  std::uniform_real_distribution<double> lat(20.0, 46.0), lon(122.0, 154.0);
  const int zone = 1 + static_cast<int>(random() % 19);
  return std::to_string(zone) + "," + Number(random, lat(random)) + "," +
         Number(random, lon(random));
}

TEST(BatchPieces, Xy2blWritesWhatTheLinesGiveInTurn) {
  const auto lines = VariedLines(120000, PlanePoint);
  ExpectSameAsInTurn("xy2bl", {}, lines);
  ExpectSameAsInTurn("xy2bl", {"--dms", "--csv", "--decimals", "13"}, lines);
}

TEST(BatchPieces, Bl2xyWritesWhatTheLinesGiveInTurn) {
  ExpectSameAsInTurn("bl2xy", {"--csv", "--decimals", "6"}, VariedLines(120000, GeodeticPoint));
}

TEST(BatchPieces, QuietAndSeveralInputsKeepTheirOrder) {
  // Two large inputs with a missing one between them: its message comes after the first
  // input's and before the second's.
  testing_support::TempFolder dir;
  const auto lines = VariedLines(40000, PlanePoint);
  testing_support::WriteText(dir.path() + "/a.txt", Joined(lines));
  testing_support::WriteText(dir.path() + "/b.txt", Joined(lines));
  const ToolRun run = RunTool(dir.path(), Program("xy2bl"), {"a.txt", "missing.txt", "b.txt"});
  const ToolRun one = RunTool(dir.path(), Program("xy2bl"), {"a.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out == one.out + one.out);
  const std::size_t missing = run.err.find("missing.txt");
  ASSERT_NE(missing, std::string::npos) << run.err;
  const std::string before = run.err.substr(0, run.err.rfind('\n', missing) + 1);
  EXPECT_TRUE(before == one.err);
  EXPECT_EQ(run.err.find("a.txt:", missing), std::string::npos);
  std::string second = one.err;
  for (std::size_t at = 0; (at = second.find("a.txt:", at)) != std::string::npos;)
    second[at] = 'b';
  EXPECT_TRUE(run.err.ends_with(second));

  const ToolRun quiet = RunTool(dir.path(), Program("xy2bl"), {"-q", "a.txt", "b.txt"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.err, "");
  EXPECT_TRUE(quiet.out == run.out);
}

} // namespace
