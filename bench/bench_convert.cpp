// SD0_TKXY2BL against PROJ's proj_trans: the same inverse transverse Mercator (zone 7 of the plane
// rectangular system, JGD2011) on the same set of distinct points; and BL2XY against proj_trans
// the other way, on the latitudes and longitudes of those points. Each benchmark iteration
// converts the whole set, so the reported rate is points per second.

#include <benchmark/benchmark.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "convert/GeodeticToPlane.h"
#include "convert/basConvert.h"
#include "platform/Message.h"
#include "tools/xy2bl/PointLine.h"

namespace {

struct PlanePoint {
  double x; // metres north of the zone origin
  double y; // metres east of the central meridian
};

// Points spread over the area a survey in zone 7 covers: up to 150 km either side of the
// central meridian and from 120 km south to 200 km north of the origin.
const std::vector<PlanePoint>& Points() {
  static const std::vector<PlanePoint> points = [] {
    std::mt19937_64 random(20240607);
    std::uniform_real_distribution<double> north(-120000.0, 200000.0);
    std::uniform_real_distribution<double> east(-150000.0, 150000.0);
    std::vector<PlanePoint> p(4096);
    for (auto& q : p)
      q = {north(random), east(random)};
    return p;
  }();
  return points;
}

constexpr std::int32_t kZone = 7;

void Ours(benchmark::State& state) {
  platform::ScopedMessageSink quiet([](const platform::Message&) {});
  const auto& points = Points();
  for (auto _ : state) {
    for (const auto& p : points) {
      double B = 0, L = 0, Gamma = 0;
      basConvert::SD0_TKXY2BL(p.x, p.y, B, L, Gamma, kZone);
      benchmark::DoNotOptimize(B);
      benchmark::DoNotOptimize(L);
      benchmark::DoNotOptimize(Gamma);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * points.size()));
}
BENCHMARK(Ours);

// The same points through SD0_TKXY2BL_Many, as xy2bl converts them.
void OursMany(benchmark::State& state) {
  platform::ScopedMessageSink quiet([](const platform::Message&) {});
  const auto& points = Points();
  const std::size_t n = points.size();
  std::vector<double> X(n), Y(n), B(n), L(n), Gamma(n);
  std::vector<std::int32_t> zone(n, kZone);
  std::vector<basConvert::ConversionStatus> status(n);
  for (std::size_t i = 0; i < n; ++i) {
    X[i] = points[i].x;
    Y[i] = points[i].y;
  }
  for (auto _ : state) {
    basConvert::SD0_TKXY2BL_Many(X.data(), Y.data(), zone.data(), B.data(), L.data(), Gamma.data(),
                                 status.data(), n);
    benchmark::DoNotOptimize(B.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(OursMany);

// What xy2bl does to a line besides converting it: reading "ZONE X Y" and writing "B L GAMMA"
// (the results of the conversion computed beforehand), per point.
void OursLineText(benchmark::State& state) {
  platform::ScopedMessageSink quiet([](const platform::Message&) {});
  struct Line {
    std::string text;
    double B, L, Gamma;
  };
  std::vector<Line> lines;
  for (const auto& p : Points()) {
    Line line{};
    char text[64];
    std::snprintf(text, sizeof text, "%d %.3f %.3f", kZone, p.x, p.y);
    line.text = text;
    basConvert::SD0_TKXY2BL(p.x, p.y, line.B, line.L, line.Gamma, kZone);
    lines.push_back(line);
  }
  const xy2bl::LineLayout layout;
  const xy2bl::OutputStyle style;
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const auto& line : lines) {
      const auto parsed = xy2bl::ParseLine(line.text, layout, texts::Language::English);
      benchmark::DoNotOptimize(parsed.point);
      xy2bl::AppendResult(out, line.B, line.L, line.Gamma, style);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(OursLineText);

class Proj {
public:
  Proj(const char* from, const char* to) : ctx_(proj_context_create()) {
    pj_ = proj_create_crs_to_crs(ctx_, from, to, nullptr);
  }
  ~Proj() {
    if (pj_ != nullptr)
      proj_destroy(pj_);
    proj_context_destroy(ctx_);
  }
  Proj(const Proj&) = delete;
  Proj& operator=(const Proj&) = delete;
  PJ* get() const { return pj_; }

private:
  PJ_CONTEXT* ctx_;
  PJ* pj_ = nullptr;
};

// EPSG:6675 takes northing first and EPSG:6668 gives latitude first, as SD0_TKXY2BL does.
void PeerProjTrans(benchmark::State& state) {
  Proj proj("EPSG:6675", "EPSG:6668");
  if (proj.get() == nullptr) {
    state.SkipWithError("PROJ cannot build EPSG:6675 -> EPSG:6668");
    return;
  }
  const auto& points = Points();

  // Both sides must compute the same thing, or the comparison means nothing.
  double worst = 0;
  {
    platform::ScopedMessageSink quiet([](const platform::Message&) {});
    for (const auto& p : points) {
      double B = 0, L = 0, Gamma = 0;
      basConvert::SD0_TKXY2BL(p.x, p.y, B, L, Gamma, kZone);
      const PJ_COORD c = proj_trans(proj.get(), PJ_FWD, proj_coord(p.x, p.y, 0, 0));
      worst = std::max({worst, std::fabs(c.v[0] - B), std::fabs(c.v[1] - L)});
    }
  }
  if (!(worst < 1e-9)) {
    state.SkipWithError("PROJ and SD0_TKXY2BL disagree by more than 1e-9 degree");
    return;
  }

  for (auto _ : state) {
    for (const auto& p : points) {
      PJ_COORD c = proj_trans(proj.get(), PJ_FWD, proj_coord(p.x, p.y, 0, 0));
      benchmark::DoNotOptimize(c);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * points.size()));
  state.counters["max_diff_deg"] = worst;
}
BENCHMARK(PeerProjTrans);

struct GeodeticPoint {
  double B; // latitude, degrees north
  double L; // longitude, degrees east
};

// The latitudes and longitudes of Points().
const std::vector<GeodeticPoint>& GeodeticPoints() {
  static const std::vector<GeodeticPoint> points = [] {
    platform::ScopedMessageSink quiet([](const platform::Message&) {});
    std::vector<GeodeticPoint> p;
    for (const auto& q : Points()) {
      double B = 0, L = 0, Gamma = 0;
      basConvert::SD0_TKXY2BL(q.x, q.y, B, L, Gamma, kZone);
      p.push_back({B, L});
    }
    return p;
  }();
  return points;
}

void OursForward(benchmark::State& state) {
  const auto& points = GeodeticPoints();
  for (auto _ : state) {
    for (const auto& p : points) {
      double X = 0, Y = 0, Gamma = 0;
      basConvert::BL2XY(p.B, p.L, X, Y, Gamma, kZone);
      benchmark::DoNotOptimize(X);
      benchmark::DoNotOptimize(Y);
      benchmark::DoNotOptimize(Gamma);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * points.size()));
}
BENCHMARK(OursForward);

// The same points through BL2XY_Many, as bl2xy converts them.
void OursForwardMany(benchmark::State& state) {
  const auto& points = GeodeticPoints();
  const std::size_t n = points.size();
  std::vector<double> B(n), L(n), X(n), Y(n), Gamma(n);
  std::vector<std::int32_t> zone(n, kZone);
  std::vector<basConvert::ForwardStatus> status(n);
  for (std::size_t i = 0; i < n; ++i) {
    B[i] = points[i].B;
    L[i] = points[i].L;
  }
  for (auto _ : state) {
    basConvert::BL2XY_Many(B.data(), L.data(), zone.data(), X.data(), Y.data(), Gamma.data(),
                           status.data(), n);
    benchmark::DoNotOptimize(X.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(OursForwardMany);

// EPSG:6668 takes latitude first and EPSG:6675 gives northing first, as BL2XY does.
void PeerProjTransForward(benchmark::State& state) {
  Proj proj("EPSG:6668", "EPSG:6675");
  if (proj.get() == nullptr) {
    state.SkipWithError("PROJ cannot build EPSG:6668 -> EPSG:6675");
    return;
  }
  const auto& points = GeodeticPoints();

  double worst = 0;
  for (const auto& p : points) {
    double X = 0, Y = 0, Gamma = 0;
    basConvert::BL2XY(p.B, p.L, X, Y, Gamma, kZone);
    const PJ_COORD c = proj_trans(proj.get(), PJ_FWD, proj_coord(p.B, p.L, 0, 0));
    worst = std::max({worst, std::fabs(c.v[0] - X), std::fabs(c.v[1] - Y)});
  }
  if (!(worst < 1e-6)) {
    state.SkipWithError("PROJ and BL2XY disagree by more than 1 micrometre");
    return;
  }

  for (auto _ : state) {
    for (const auto& p : points) {
      PJ_COORD c = proj_trans(proj.get(), PJ_FWD, proj_coord(p.B, p.L, 0, 0));
      benchmark::DoNotOptimize(c);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * points.size()));
  state.counters["max_diff_m"] = worst;
}
BENCHMARK(PeerProjTransForward);

} // namespace

BENCHMARK_MAIN();
