#pragma once
// Points read ahead on a second thread: while the layer's records are made and written from
// one point, the points after it are already being read from the field book and converted.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/Registrar.h"

namespace registration {

class PointsAhead {
public:
  /// Will take at most `count` points from `source`, in order, on a thread of its own that
  /// starts with the first call of Next. `source` must not be used by anyone else until Stop.
  PointsAhead(std::function<bool(SurveyedPoint&)> source, std::int64_t count);
  ~PointsAhead();
  PointsAhead(const PointsAhead&) = delete;
  PointsAhead& operator=(const PointsAhead&) = delete;

  /// The next point as `source` gave it (its texts valid until the next call); false once
  /// `source` gave out (or failed) or `count` points were given.
  bool Next(SurveyedPoint& point);
  /// Stops the reading thread and waits for it: afterwards `source` and whatever it uses are
  /// the caller's again.
  void Stop() noexcept;

private:
  // Points with their texts copied out of the book's buffer, which moves on as it is read.
  struct Batch {
    struct Entry {
      std::uint32_t nameBytes, xBytes, yBytes;
      double latitude, longitude;
    };
    std::string text;
    std::vector<Entry> points;
  };

  void Read() noexcept;
  bool Fill(Batch& batch);

  std::function<bool(SurveyedPoint&)> source_;
  std::int64_t left_; // points the thread may still take from source_
  std::thread thread_;
  bool started_ = false;
  bool direct_ = false; // no thread could be started: Next reads itself

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> ready_; // read, in order, not yet served
  std::vector<Batch> spare_;
  bool finished_ = false; // the thread has put its last batch
  bool stop_ = false;

  Batch current_;
  std::size_t served_ = 0; // points of current_ served
  std::size_t textAt_ = 0; // where the next one's texts start in current_.text
};

} // namespace registration
