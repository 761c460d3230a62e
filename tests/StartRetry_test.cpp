// A child's start is tried again only after Wine's passing failure, and not for ever.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

#include "support/StartRetry.h"

namespace {

using testsupport::kPassingStartError;
using testsupport::kStartTries;
using testsupport::StartRetryingPassingFailure;

struct StartCase {
  const char* name;
  std::vector<unsigned long> results; // what each try returns, in turn
  unsigned long expected;
  // How often the start must have been called. The result alone can't show a needless extra try or
  // one left out.
  std::size_t tries;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StartCase. Without it a failing case is shown as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr unsigned long kFileNotFound = 2;

class StartRetry : public testing::TestWithParam<StartCase> {};

TEST_P(StartRetry, TriesAgainOnlyAfterThePassingFailure) {
  const StartCase& c = GetParam();
  std::size_t tried = 0;
  // at() throws once the listed results run out, so a try too many fails the test instead of
  // reading past the end.
  const unsigned long result = StartRetryingPassingFailure([&] { return c.results.at(tried++); },
                                                           std::chrono::milliseconds(0));
  EXPECT_EQ(result, c.expected);
  EXPECT_EQ(tried, c.tries);
}

// PassingThen(1, 2) gives {kPassingStartError, 2}. The parentheses matter: braces would list two
// elements instead of a count and a value.
std::vector<unsigned long> PassingThen(int failures, unsigned long last) {
  std::vector<unsigned long> results(failures, kPassingStartError);
  results.push_back(last);
  return results;
}

// GivesUpAfterTheLastTry lists a success after kStartTries failures, so one try too many would
// return 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartRetry,
    testing::Values(
        StartCase{"StartsAtOnce", {0}, 0, 1},
        StartCase{"StartsAfterPassingFailures", PassingThen(kStartTries - 1, 0), 0, kStartTries},
        StartCase{"OtherErrorIsFinal", {kFileNotFound, 0}, kFileNotFound, 1},
        StartCase{"OtherErrorAfterPassingFailure", PassingThen(1, kFileNotFound), kFileNotFound, 2},
        StartCase{"GivesUpAfterTheLastTry", PassingThen(kStartTries, 0), kPassingStartError,
                  kStartTries}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

} // namespace
