#include "driver/PointsAhead.h"

#include <utility>

namespace registration {
namespace {

// Large enough that the threads meet rarely, small enough to stay in the cache.
constexpr std::size_t kBatchPoints = 4096;
// Batches read ahead: the reading thread waits when the writing one is this far behind.
constexpr std::size_t kBatchesAhead = 3;

} // namespace

PointsAhead::PointsAhead(std::function<bool(SurveyedPoint&)> source, std::int64_t count)
    : source_(std::move(source)), left_(count) {}

PointsAhead::~PointsAhead() {
  Stop();
}

void PointsAhead::Stop() noexcept {
  if (!thread_.joinable())
    return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool PointsAhead::Fill(Batch& batch) {
  batch.text.clear();
  batch.points.clear();
  SurveyedPoint point;
  while (batch.points.size() < kBatchPoints && left_ > 0) {
    if (!source_(point))
      return false;
    --left_;
    batch.text.append(point.name).append(point.xText).append(point.yText);
    batch.points.push_back({static_cast<std::uint32_t>(point.name.size()),
                            static_cast<std::uint32_t>(point.xText.size()),
                            static_cast<std::uint32_t>(point.yText.size()), point.latitude,
                            point.longitude});
  }
  return true;
}

void PointsAhead::Read() noexcept {
  bool more = true;
  while (more) {
    Batch batch;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || ready_.size() < kBatchesAhead; });
      if (stop_)
        break;
      if (!spare_.empty()) {
        batch = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    try {
      more = Fill(batch) && left_ > 0;
    } catch (...) {
      more = false; // what was read is served; then the points give out
    }
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(batch));
    changed_.notify_all();
  }
  std::lock_guard lock(mutex_);
  finished_ = true;
  changed_.notify_all();
}

bool PointsAhead::Next(SurveyedPoint& point) {
  if (!started_) {
    started_ = true;
    try {
      thread_ = std::thread([this] { Read(); });
    } catch (...) {
      direct_ = true;
    }
  }
  if (direct_) {
    if (left_ <= 0 || !source_(point))
      return false;
    --left_;
    return true;
  }
  while (served_ == current_.points.size()) {
    std::unique_lock lock(mutex_);
    current_.points.clear();
    spare_.push_back(std::move(current_));
    current_ = Batch();
    served_ = 0;
    textAt_ = 0;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
    if (ready_.empty())
      return false;
    current_ = std::move(ready_.front());
    ready_.pop_front();
  }
  const Batch::Entry& entry = current_.points[served_++];
  const std::string_view text = current_.text;
  point.name = text.substr(textAt_, entry.nameBytes);
  point.xText = text.substr(textAt_ + entry.nameBytes, entry.xBytes);
  point.yText = text.substr(textAt_ + entry.nameBytes + entry.xBytes, entry.yBytes);
  point.latitude = entry.latitude;
  point.longitude = entry.longitude;
  textAt_ += entry.nameBytes + entry.xBytes + entry.yBytes;
  return true;
}

} // namespace registration
