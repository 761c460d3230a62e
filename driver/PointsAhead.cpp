/*
 * Fill copies the source's points into batches, on ReadAhead's thread when one could be started,
 * and Next hands them out in order on the caller's.
 */
#include "driver/PointsAhead.h"

#include <utility>

namespace registration {
namespace {

// Large enough that the threads meet rarely, small enough to stay in the cache.
constexpr std::size_t kBatchPoints = 4096;

} // namespace

PointsAhead::PointsAhead(std::function<bool(SurveyedPoint&)> source, std::int64_t count)
    : source_(std::move(source)), left_(count),
      ahead_([this](std::vector<Held>& batch) { return Fill(batch); }) {}

bool PointsAhead::Fill(std::vector<Held>& batch) {
  SurveyedPoint point;
  while (batch.size() < kBatchPoints && left_ > 0) {
    // Points already in the batch are still given before Next returns false.
    if (!source_(point))
      return false;
    --left_;
    Held& held = batch.emplace_back();
    held.name = point.name;
    held.xText = point.xText;
    held.yText = point.yText;
    held.latitude = point.latitude;
    held.longitude = point.longitude;
    for (const auto& pair : point.other)
      held.other.emplace_back(pair.name, pair.value);
  }
  // With 5000 points the first batch leaves 904 and returns true; the second takes those and
  // returns false, so the source is not asked again.
  return left_ > 0;
}

bool PointsAhead::Next(SurveyedPoint& point) {
  const Held* held = ahead_.Next();
  if (held == nullptr)
    return false;
  other_.clear();
  for (const auto& [field, value] : held->other)
    other_.push_back({field, value});
  point = {held->name, held->xText, held->yText, held->latitude, held->longitude, other_};
  return true;
}

} // namespace registration
