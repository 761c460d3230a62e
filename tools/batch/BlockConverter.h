#pragma once
// A line converter whose conversion takes several points at once: a block of lines is parsed,
// the points among them are converted together, then each line is finished in turn, so that the
// output and the reasons are byte for byte those of one line after the other.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/batch/Batch.h"

namespace batch {

/// The program's converter derives from this as `Lines` and provides:
/// - `Parsed Parse(std::string_view line) const` and `static bool HasPoint(const Parsed&)`;
/// - `static void Input(const Parsed&, double& first, double& second, std::int32_t& zone)`:
///   the two numbers and the zone its conversion takes of a point;
/// - `static void ConvertMany(const double* first, const double* second,
///   const std::int32_t* zone, double* a, double* b, double* c, Status* status,
///   std::size_t count)`: the conversion of `count` points at once;
/// - `LineResult Finish(Parsed&, Status, double a, double b, double c, std::string& out,
///   std::string& reason) const`: a line's result, its point (if any) converted.
template <class Lines, class Parsed, class Status> class BlockConverter : public LineConverter {
public:
  LineResult Convert(std::string_view line, std::string& out, std::string& reason) override {
    LineResult result = LineResult::Bad;
    ConvertBlock(&line, 1, out, &result, &reason);
    return result;
  }

  void ConvertLines(const std::string_view* lines, std::size_t count, std::string& out,
                    LineResult* results, std::string* reasons) override {
    // In blocks, so that what a block keeps stays small and in the cache.
    constexpr std::size_t kBlockLines = 256;
    for (std::size_t first = 0; first < count; first += kBlockLines) {
      const std::size_t n = std::min(kBlockLines, count - first);
      ConvertBlock(lines + first, n, out, results + first, reasons + first);
    }
  }

private:
  void ConvertBlock(const std::string_view* lines, std::size_t count, std::string& out,
                    LineResult* results, std::string* reasons) {
    const Lines& self = static_cast<const Lines&>(*this);
    parsed_.resize(count);
    first_.clear();
    second_.clear();
    zone_.clear();
    for (std::size_t i = 0; i < count; ++i) {
      parsed_[i] = self.Parse(lines[i]);
      if (Lines::HasPoint(parsed_[i])) {
        double first = 0, second = 0;
        std::int32_t zone = 0;
        Lines::Input(parsed_[i], first, second, zone);
        first_.push_back(first);
        second_.push_back(second);
        zone_.push_back(zone);
      }
    }
    const std::size_t points = first_.size();
    a_.assign(points, 0);
    b_.assign(points, 0);
    c_.assign(points, 0);
    status_.resize(points);
    Lines::ConvertMany(first_.data(), second_.data(), zone_.data(), a_.data(), b_.data(), c_.data(),
                       status_.data(), points);
    std::size_t point = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (!Lines::HasPoint(parsed_[i])) {
        results[i] = self.Finish(parsed_[i], Status{}, 0, 0, 0, out, reasons[i]);
        continue;
      }
      results[i] =
          self.Finish(parsed_[i], status_[point], a_[point], b_[point], c_[point], out, reasons[i]);
      ++point;
    }
  }

  // Working space, kept from one block to the next.
  std::vector<Parsed> parsed_;
  std::vector<double> first_, second_, a_, b_, c_;
  std::vector<std::int32_t> zone_;
  std::vector<Status> status_;
};

} // namespace batch
