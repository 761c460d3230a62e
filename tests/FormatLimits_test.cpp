// The size limits other readers put on a layer, checked before a run writes anything.
#include "shapefile/FormatLimits.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using shapefile::LimitPassed;

TEST(FormatLimits, PointsPassALimitOnlyWhenTheLayerWouldGrowPastIt) {
  constexpr std::int64_t kEmpty = 50;                              // the .shp header alone
  // A point takes 14 words, so from an empty layer this many end at 50 + 14 * 153391685 =
  // 2147483640 words, 7 below the limit, and one more would end 7 past it.
  constexpr std::int64_t kMostPoints = (0x7FFFFFFF - kEmpty) / 14; // 153391685
  struct Case {
    std::int64_t mainWords, records, added;
    LimitPassed passed;
  };
  // Sizes and counts need not match, so each limit is met alone: one point from 0x7FFFFFFF - 13
  // words ends one word past it. 14 * 2^62 does not fit 64 bits, so the last case must be settled
  // by the count.
  const Case cases[] = {
      {kEmpty, 0, 1, LimitPassed::None},
      {kEmpty, 0, kMostPoints, LimitPassed::None},
      {kEmpty, 0, kMostPoints + 1, LimitPassed::MainFile},
      {kEmpty + 14 * 1000, 1000, kMostPoints - 1000, LimitPassed::None},
      {kEmpty + 14 * 1000, 1000, kMostPoints - 999, LimitPassed::MainFile},
      {0x7FFFFFFF, 10, 0, LimitPassed::None},
      {0x7FFFFFFF - 13, 10, 1, LimitPassed::MainFile},
      {0x7FFFFFFF - 14, 10, 1, LimitPassed::None},
      {kEmpty, 0x7FFFFFFE, 1, LimitPassed::None},
      {kEmpty, 0x7FFFFFFE, 2, LimitPassed::Records},
      {kEmpty, 0, std::int64_t{1} << 62, LimitPassed::Records},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shapefile::PointsPassLimit(c.mainWords, c.records, c.added), c.passed)
        << c.mainWords << " words, " << c.records << " records, " << c.added << " more";
  }
}

} // namespace
