// The batch conversions against the one-point ones: for every point of a batch the same status,
// the same bits of every output (or the outputs left as they were, where the one-point
// conversion leaves them), and the same messages in the same order, whatever the point's
// neighbours in the batch and wherever it sits in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "convert/GeodeticToPlane.h"
#include "convert/basConvert.h"
#include "platform/Message.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Both runs start with their outputs at this value, so an output that only one of them writes
// shows up as a difference in bits.
constexpr double kUntouched = -777.25;

// Comparing with == would take 0.0 and -0.0 for equal and call a NaN different from itself; the
// bytes tell the zeros apart and match equal NaNs.
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Hexadecimal notation shows a double exactly, so two values that differ in the last bit alone
// also print differently in a failure.
std::string Bits(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// Messages shown while `run` runs, as "title: text".
template <typename Run> std::vector<std::string> MessagesOf(Run run) {
  std::vector<std::string> shown;
  // The sink holds a reference to the list, so it is declared after it and goes out of scope
  // first.
  const platform::ScopedMessageSink sink(
      [&](const platform::Message& m) { shown.push_back(m.title + ": " + m.text); });
  run();
  return shown;
}

// ---- Plane to geodetic ----

struct PlanePoint {
  double X, Y;
  std::int32_t zone;
};

// Runs the points singly, then as one batch, on separate outputs, and compares the two point by
// point. The one-point results are the expected ones, so no case needs numbers of its own.
void ExpectInverseAsOneByOne(const std::vector<PlanePoint>& points) {
  const std::size_t n = points.size();
  std::vector<double> X(n), Y(n);
  std::vector<std::int32_t> zone(n);
  for (std::size_t i = 0; i < n; ++i) {
    X[i] = points[i].X;
    Y[i] = points[i].Y;
    zone[i] = points[i].zone;
  }
  std::vector<double> B1(n, kUntouched), L1(n, kUntouched), G1(n, kUntouched);
  std::vector<basConvert::ConversionStatus> status1(n);
  // The messages of all points go into one list in the order shown. A batch that reports a later
  // point before an earlier one fails, even when each message is right.
  const auto messages1 = MessagesOf([&] {
    for (std::size_t i = 0; i < n; ++i)
      status1[i] = basConvert::SD0_TKXY2BL(X[i], Y[i], B1[i], L1[i], G1[i], zone[i]);
  });
  std::vector<double> B(n, kUntouched), L(n, kUntouched), G(n, kUntouched);
  std::vector<basConvert::ConversionStatus> status(n);
  const auto messages = MessagesOf([&] {
    // Status and outputs are written by index, so a result put in a neighbour's place is caught as
    // well as a wrong one.
    basConvert::SD0_TKXY2BL_Many(X.data(), Y.data(), zone.data(), B.data(), L.data(), G.data(),
                                 status.data(), n);
  });
  for (std::size_t i = 0; i < n; ++i) {
    // The inputs are printed in full precision, so a failing point can be repeated alone with the
    // same bits.
    SCOPED_TRACE("point " + std::to_string(i) + " of " + std::to_string(n) + ": zone " +
                 std::to_string(zone[i]) + " X " + Bits(X[i]) + " Y " + Bits(Y[i]));
    EXPECT_EQ(status[i], status1[i]);
    EXPECT_TRUE(SameBits(B[i], B1[i])) << Bits(B[i]) << " vs " << Bits(B1[i]);
    EXPECT_TRUE(SameBits(L[i], L1[i])) << Bits(L[i]) << " vs " << Bits(L1[i]);
    EXPECT_TRUE(SameBits(G[i], G1[i])) << Bits(G[i]) << " vs " << Bits(G1[i]);
  }
  EXPECT_EQ(messages, messages1);
}

// Gives 19 * perZone points; a fixed seed makes a failure come back on the next run of the same
// build.
std::vector<PlanePoint> RandomPlanePoints(std::uint64_t seed, std::size_t perZone) {
  std::mt19937_64 random(seed);
  // Most where surveys are, some out to the edges of the range the lanes take.
  std::uniform_real_distribution<double> near(-300000.0, 300000.0), farX(-2.0e6, 2.0e6),
      farY(-1.0e6, 1.0e6);
  std::vector<PlanePoint> points;
  for (std::int32_t zone = 1; zone <= 19; ++zone) {
    for (std::size_t i = 0; i < perZone; ++i) {
      const bool far = random() % 4 == 0;
      // Values in braces are evaluated left to right, so X is drawn before Y. As arguments of a
      // function the order would be left to the compiler, and the points with it.
      points.push_back(
          {far ? farX(random) : near(random), far ? farY(random) : near(random), zone});
    }
  }
  // Without the shuffle nearly all neighbours would share a zone; mixed, one batch of lanes has to
  // work with several zones at once.
  std::shuffle(points.begin(), points.end(), random);
  return points;
}

struct InverseCase {
  const char* name;
  std::vector<PlanePoint> points;
};

TEST(ManyPoints, InverseGivesTheOnePointBits) {
  // The neighbouring double outside each limit: 2.0e6 lies between 2^20 and 2^21, so the next one
  // is only 2^-32 greater. A limit compared after rounding would not tell them apart.
  const double justOverX = std::nextafter(2.0e6, kInf);
  const double justOverY = std::nextafter(-1.0e6, -kInf);
  // Special points stand between ordinary ones on purpose: a lane that leaves the common path must
  // not disturb its neighbours. The random case has 1007 points, which is 125 batches of 8 and a
  // partial one of 7.
  const InverseCase cases[] = {
      // 19 * 53 points: not a whole number of batches of lanes.
      {"random points of every zone", RandomPlanePoints(20261214, 53)},
      {"zone origins and zeros",
       {{0, 0, 1}, {-0.0, 0, 7}, {0, -0.0, 13}, {-0.0, -0.0, 19}, {1e-300, -1e-300, 9}}},
      {"the edges of the range the lanes take, and just past them",
       {{2.0e6, 1.0e6, 3},
        {-2.0e6, -1.0e6, 3},
        {justOverX, 0, 11},
        {0, justOverY, 11},
        {2.0e6, -1.0e6, 18},
        {2.1e6, 5.0e5, 5},
        {-2.5e6, 9.0e5, 14},
        {1.5e6, 1.2e6, 2}}},
      {"not numbers among good points",
       {{1000, 2000, 7},
        {kNaN, 0, 7},
        {-5000, 3000, 7},
        {0, kNaN, 7},
        {kInf, 1, 7},
        {2000, -kInf, 7},
        {-kInf, kInf, 7},
        {12345.678, -9876.5, 7},
        {kNaN, kNaN, 7}}},
      {"far off: no convergence, faults, off the globe",
       {{9.5e6, 0, 1},
        {100, 100, 1},
        {1e7, 1e7, 4},
        {-9.0e6, 3.0e6, 9},
        {1e300, 1e300, 12},
        {4.0e6, 0, 16},
        {-3000, 4000, 16}}},
      {"zones outside 1-19",
       {{1000, 1000, 0}, {1000, 1000, 20}, {1000, 1000, 7}, {-1000, 50, -1}, {5, 5, 19}}},
      {"lanes settling after different numbers of passes",
       {{0.5, 0.25, 6},
        {1.95e6, 9.5e5, 6},
        {10, -10, 6},
        {-1.9e6, -9.9e5, 6},
        {1.2e6, 0, 6},
        {3, 4, 6},
        {-1.99e6, 9.9e5, 6},
        {0, 0, 6}}},
  };
  for (const InverseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectInverseAsOneByOne(c.points);
  }
}

TEST(ManyPoints, InverseBadPointInEveryLaneOfEveryBatchSize) {
  // Batches of 0 to 17 points (two full batches of lanes and one more), the bad point at each place
  // in turn: one lane of a batch going the one-point way leaves the others as they were, partial
  // batches included.
  const auto good = RandomPlanePoints(99, 1);
  // One point per zone makes 19 good points, enough for the largest prefix of 17. Size 0 checks
  // that an empty batch shows no message and is accepted with whatever pointers empty vectors
  // give.
  for (std::size_t size = 0; size <= 17; ++size) {
    // The round with bad equal to size replaces nothing, so each size also runs with good points
    // alone. That makes size + 1 rounds per size, 171 in all.
    for (std::size_t bad = 0; bad <= size; ++bad) {
      std::vector<PlanePoint> points(good.begin(), good.begin() + size);
      // Even places get a value that is not a number, odd ones a finite X far past the 2.0e6 the
      // lanes take, so both ways out of the lanes are tried.
      if (bad < size)
        points[bad] = {bad % 2 == 0 ? kNaN : 9.5e6, 100, 8};
      SCOPED_TRACE("size " + std::to_string(size) + ", bad at " + std::to_string(bad));
      ExpectInverseAsOneByOne(points);
    }
  }
}

// ---- Geodetic to plane ----

struct GeodeticPoint {
  double B, L;
  std::int32_t zone;
};

// The same comparison for the other direction, on status and output bits; messages are not
// collected here.
void ExpectForwardAsOneByOne(const std::vector<GeodeticPoint>& points) {
  const std::size_t n = points.size();
  std::vector<double> B(n), L(n);
  std::vector<std::int32_t> zone(n);
  for (std::size_t i = 0; i < n; ++i) {
    B[i] = points[i].B;
    L[i] = points[i].L;
    zone[i] = points[i].zone;
  }
  std::vector<double> X1(n, kUntouched), Y1(n, kUntouched), G1(n, kUntouched);
  std::vector<basConvert::ForwardStatus> status1(n);
  for (std::size_t i = 0; i < n; ++i)
    status1[i] = basConvert::BL2XY(B[i], L[i], X1[i], Y1[i], G1[i], zone[i]);
  std::vector<double> X(n, kUntouched), Y(n, kUntouched), G(n, kUntouched);
  std::vector<basConvert::ForwardStatus> status(n);
  basConvert::BL2XY_Many(B.data(), L.data(), zone.data(), X.data(), Y.data(), G.data(),
                         status.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE("point " + std::to_string(i) + " of " + std::to_string(n) + ": zone " +
                 std::to_string(zone[i]) + " B " + Bits(B[i]) + " L " + Bits(L[i]));
    EXPECT_EQ(status[i], status1[i]);
    EXPECT_TRUE(SameBits(X[i], X1[i])) << Bits(X[i]) << " vs " << Bits(X1[i]);
    EXPECT_TRUE(SameBits(Y[i], Y1[i])) << Bits(Y[i]) << " vs " << Bits(Y1[i]);
    EXPECT_TRUE(SameBits(G[i], G1[i])) << Bits(G[i]) << " vs " << Bits(G1[i]);
  }
}

// The central meridian of `zone`, degrees east.
double CentralMeridian(std::int32_t zone) {
  // The table gives the origin in degrees, minutes and seconds; only the longitude is turned into
  // decimal degrees, and the sign and parts are dropped because deg is all the callers need.
  double lonDms = 0, latDms = 0, deg = 0, sec = 0;
  std::int16_t sign = 0, degPart = 0, minPart = 0;
  basConvert::GetOriginPoint(lonDms, latDms, zone);
  basConvert::Dms2deg(lonDms, deg, sign, degPart, minPart, sec);
  return deg;
}

std::vector<GeodeticPoint> RandomGeodeticPoints(std::uint64_t seed, std::size_t perZone) {
  std::mt19937_64 random(seed);
  // Most within a few degrees of the meridian, some far out towards the edge of the domain
  // and towards the poles.
  std::uniform_real_distribution<double> lat(20.0, 46.0), near(-4.0, 4.0), anyLat(-89.9, 89.9),
      far(-89.9, 89.9);
  std::vector<GeodeticPoint> points;
  for (std::int32_t zone = 1; zone <= 19; ++zone) {
    const double meridian = CentralMeridian(zone);
    for (std::size_t i = 0; i < perZone; ++i) {
      // About one point in four is a far one, so after the shuffle most batches mix near and far
      // points.
      if (random() % 4 == 0)
        points.push_back({anyLat(random), meridian + far(random), zone});
      else
        points.push_back({lat(random), meridian + near(random), zone});
    }
  }
  std::shuffle(points.begin(), points.end(), random);
  return points;
}

struct ForwardCase {
  const char* name;
  std::vector<GeodeticPoint> points;
};

TEST(ManyPoints, ForwardGivesTheOnePointBits) {
  // Taken from the zone table and not written as numbers, so that m7 + 90 falls on the edge of the
  // domain itself.
  const double m7 = CentralMeridian(7);
  const double m1 = CentralMeridian(1);
  // Whole turns do not count: m7 + 360 is the meridian again, and m7 - 720.5 is two turns and half
  // a degree west of it. The longitudes 180 and -180 are one meridian, tried from two zones.
  const ForwardCase cases[] = {
      {"random points of every zone", RandomGeodeticPoints(20261215, 53)},
      {"the poles and the equator",
       {{90, m7, 7},
        {-90, m7 + 10, 7},
        {90, m7 - 45.5, 7},
        {0, m7, 7},
        {-0.0, m7, 7},
        {0, m7 + 30, 7},
        {std::nextafter(90.0, 0.0), m1, 1}}},
      {"the edges of the domain and just past them",
       {{36, m7 + 90, 7},
        {36, m7 - 90, 7},
        {36, std::nextafter(m7 + 90, 0.0), 7},
        {std::nextafter(90.0, kInf), m7, 7},
        {-90.0000001, m7, 7},
        {36, m7 + 89.999, 7},
        {36, m7 + 360, 7},
        {36, m7 - 720.5, 7},
        {36, 180, 7},
        {36, -180, 1}}},
      // Here the series put the convergence past a right angle: the one-point arc tangent of
      // the whole plane, not the lanes' right-half one.
      {"near the equator at the edge of the domain",
       {{0.29, m7 - 89.9, 7}, {36, m7, 7}, {-0.08, m7 + 89.9, 7}, {0.5, m7 - 89.9, 7}}},
      {"not numbers among good points",
       {{36, m7, 7},
        {kNaN, m7, 7},
        {35.5, m7 + 1, 7},
        {36, kNaN, 7},
        {kInf, m7, 7},
        {36, -kInf, 7},
        {34, m7 - 1, 7},
        {kNaN, kNaN, 7}}},
      {"zones outside 1-19", {{36, 140, 0}, {36, 140, 20}, {36, 140, 9}, {36, 140, -3}}},
  };
  for (const ForwardCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectForwardAsOneByOne(c.points);
  }
}

TEST(ManyPoints, ForwardBadPointInEveryLaneOfEveryBatchSize) {
  const auto good = RandomGeodeticPoints(98, 1);
  // Sizes and places run as in the inverse test: 0 to 17 points, with one round per size that has
  // no bad point.
  for (std::size_t size = 0; size <= 17; ++size) {
    for (std::size_t bad = 0; bad <= size; ++bad) {
      std::vector<GeodeticPoint> points(good.begin(), good.begin() + size);
      // Longitude 140 and zone 9 are ordinary, so the latitude alone spoils the point: not a
      // number at even places, past the pole at odd ones.
      if (bad < size)
        points[bad] = {bad % 2 == 0 ? kNaN : 95.0, 140, 9};
      SCOPED_TRACE("size " + std::to_string(size) + ", bad at " + std::to_string(bad));
      ExpectForwardAsOneByOne(points);
    }
  }
}

} // namespace
