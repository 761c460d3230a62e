#include "shapefile/FormatLimits.h"

namespace shapefile {

LimitPassed PointsPassLimit(std::int64_t mainWords, std::int64_t records,
                            std::int64_t added) noexcept {
  // Each sum is compared by what is left below the limit, so that nothing overflows.
  if (added > kMaxRecords - records)
    return LimitPassed::Records;
  if (added > (kMaxFileWords - mainWords) / kPointRecordWords)
    return LimitPassed::MainFile;
  return LimitPassed::None;
}

} // namespace shapefile
