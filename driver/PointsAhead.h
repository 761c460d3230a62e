#pragma once
// Points read ahead on a second thread: while the layer's records are made and written from
// one point, the points after it are already being read from the field book and converted.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/ReadAhead.h"
#include "driver/Registrar.h"

namespace registration {

class PointsAhead {
public:
  /// Will take at most `count` points from `source`, in order, on a thread of its own that
  /// starts with the first call of Next. `source` must not be used by anyone else until Stop.
  PointsAhead(std::function<bool(SurveyedPoint&)> source, std::int64_t count);

  /// The next point as `source` gave it (its texts valid until the next call); false once
  /// `source` gave out (or failed) or `count` points were given.
  bool Next(SurveyedPoint& point);
  /// Stops the reading thread and waits for it: afterwards `source` and whatever it uses are
  /// the caller's again.
  void Stop() noexcept { ahead_.Stop(); }

private:
  // A point with its texts copied out of the book's buffer, which moves on as it is read.
  struct Held {
    std::string name, xText, yText;
    double latitude = 0, longitude = 0;
    std::vector<std::pair<std::string, std::string>> other; // field, value
  };
  bool Fill(std::vector<Held>& batch);

  std::function<bool(SurveyedPoint&)> source_;
  std::int64_t left_;                           // points the thread may still take from source_
  std::vector<shapefile::AttributePair> other_; // the last point's other values
  ReadAhead<Held> ahead_;                       // last: its thread uses the members before it
};

} // namespace registration
