// The forward conversion BL2XY: the sample point, the zone origins, the meridian arc against the
// classical series in e^2, round trips through the inverse SD0_TKXY2BL, and what it refuses.
// Its agreement with PROJ is checked by tests/proj/bl2xy_vs_cs2cs.sh.
#include "convert/GeodeticToPlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "convert/basConvert.h"
#include "convert/basConvertDetail.h"
#include "platform/Message.h"

using basConvert::ForwardStatus;

namespace {

constexpr double kUntouched = -777.25; // what an output holds when the routine must not write
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMicrometre = 1e-6;

struct Plane {
  ForwardStatus status{};
  double X = kUntouched, Y = kUntouched, Gamma = kUntouched;
};

Plane Forward(double B, double L, std::int32_t zone) {
  Plane p;
  p.status = basConvert::BL2XY(B, L, p.X, p.Y, p.Gamma, zone);
  return p;
}

struct Origin {
  double latitude, longitude; // degrees, as the inverse reads them from the zone table
};

Origin ZoneOrigin(std::int32_t zone) {
  double lonDms = 0, latDms = 0, deg = 0, sec = 0;
  std::int16_t sign = 0, d = 0, m = 0;
  basConvert::GetOriginPoint(lonDms, latDms, zone);
  Origin o{};
  basConvert::Dms2deg(latDms, deg, sign, d, m, sec);
  o.latitude = deg;
  basConvert::Dms2deg(lonDms, deg, sign, d, m, sec);
  o.longitude = deg;
  return o;
}

TEST(BL2XY, TheSamplePoint) {
  // What the inverse gives for zone 7, X = -54395.672, Y = 30965.011, to the last bit.
  const Plane p = Forward(35.509215802956746, 137.50802887771908, 7);
  ASSERT_EQ(p.status, ForwardStatus::Converted);
  EXPECT_NEAR(p.X, -54395.672, kMicrometre);
  EXPECT_NEAR(p.Y, 30965.011, kMicrometre);
  EXPECT_NEAR(p.Gamma, -0.19827632, 5e-9);
}

TEST(BL2XY, EveryZoneOriginIsZeroWithNoConvergence) {
  for (std::int32_t zone = 1; zone <= 19; ++zone) {
    const Origin o = ZoneOrigin(zone);
    const Plane p = Forward(o.latitude, o.longitude, zone);
    ASSERT_EQ(p.status, ForwardStatus::Converted) << zone;
    EXPECT_NEAR(p.X, 0, 1e-9) << zone;
    EXPECT_NEAR(p.Y, 0, 1e-9) << zone;
    EXPECT_NEAR(p.Gamma, 0, 1e-15) << zone;
    // The same meridian written a turn away.
    const Plane turned = Forward(o.latitude, o.longitude - 360, zone);
    ASSERT_EQ(turned.status, ForwardStatus::Converted) << zone;
    EXPECT_NEAR(turned.Y, 0, 1e-9) << zone;
  }
}

TEST(BL2XY, OnTheCentralMeridianXIsTheScaledMeridianArc) {
  // The classical arc series in powers of e^2 (MeridS) against Krueger's series in n: two
  // independent formulations of the same length, from the equator up to the pole.
  const auto grs80 = basConvert::detail::Ellipsoids()[1];
  const auto k = basConvert::detail::MeridianArcCoefficients(grs80.Ecc2);
  const double factor = (1 - grs80.Ecc2) * grs80.SemiMajor;
  const auto arc = [&](double degrees) {
    double S = 0;
    basConvert::MeridS(degrees * M_PI / 180, factor, k.A, k.B, k.C, k.D, k.E, k.F, k.G, k.H, k.I,
                       S);
    return S;
  };
  for (const std::int32_t zone : {1, 7, 11, 18}) {
    const Origin o = ZoneOrigin(zone);
    for (const double B : {-30.0, 0.0, 20.0, 26.5, 35.0, 45.75, 60.0, 89.0, 90.0}) {
      const Plane p = Forward(B, o.longitude, zone);
      ASSERT_EQ(p.status, ForwardStatus::Converted) << zone << " " << B;
      EXPECT_NEAR(p.X, 0.9999 * (arc(B) - arc(o.latitude)), 2 * kMicrometre) << zone << " " << B;
      EXPECT_NEAR(p.Y, 0, 1e-9) << zone << " " << B;
      EXPECT_NEAR(p.Gamma, 0, 1e-12) << zone << " " << B;
    }
  }
}

// X, Y through the inverse and back: the largest difference in either coordinate over random
// points and the corners of the region, |X| <= 300 km and |Y| <= `yLimit`, in every zone.
double WorstRoundTrip(double yLimit) {
  platform::ScopedMessageSink quiet([](const platform::Message&) {});
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(-1, 1);
  double worst = 0;
  for (std::int32_t zone = 1; zone <= 19; ++zone) {
    for (int i = 0; i < 3000; ++i) {
      const double X = i < 4 ? (i & 1 ? 300e3 : -300e3) : unit(random) * 300e3;
      const double Y = i < 4 ? (i & 2 ? yLimit : -yLimit) : unit(random) * yLimit;
      double B = 0, L = 0, Gamma = 0;
      EXPECT_EQ(basConvert::SD0_TKXY2BL(X, Y, B, L, Gamma, zone),
                basConvert::ConversionStatus::Converted);
      const Plane p = Forward(B, L, zone);
      EXPECT_EQ(p.status, ForwardStatus::Converted);
      worst = std::max({worst, std::fabs(p.X - X), std::fabs(p.Y - Y)});
    }
  }
  return worst;
}

TEST(BL2XY, RoundTripThroughTheInverse) {
  // The forward series agrees with PROJ to 0.07 micrometre everywhere here, so what a round
  // trip loses is the inverse's: its longitude series ends at the 7th power of Y, and at
  // 300 km from the central meridian near 47 degrees north that is 4.8 micrometres short
  // (measured against PROJ), almost all of it in Y. Within 250 km it stays under 1 micrometre.
  struct Case {
    double yLimit, bound;
  };
  for (const Case c : {Case{150e3, kMicrometre}, Case{250e3, kMicrometre}, Case{300e3, 5e-6}}) {
    EXPECT_LE(WorstRoundTrip(c.yLimit), c.bound) << "|Y| <= " << c.yLimit;
  }
}

TEST(BL2XY, ConvergenceAgreesWithTheInverse) {
  // The inverse's convergence series ends at the 5th power of Y: within 150 km it is good to
  // 1e-8 degree, enough to catch a wrong sign or a wrong term.
  platform::ScopedMessageSink quiet([](const platform::Message&) {});
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (std::int32_t zone = 1; zone <= 19; ++zone) {
    for (int i = 0; i < 500; ++i) {
      const double X = unit(random) * 300e3, Y = unit(random) * 150e3;
      double B = 0, L = 0, Gamma = 0;
      basConvert::SD0_TKXY2BL(X, Y, B, L, Gamma, zone);
      const Plane p = Forward(B, L, zone);
      ASSERT_EQ(p.status, ForwardStatus::Converted);
      ASSERT_NEAR(p.Gamma, Gamma, 1e-8) << zone << " " << X << " " << Y;
    }
  }
}

TEST(BL2XY, ThePolesConvert) {
  // cos(latitude) is 0 there; the pole lies on the central meridian whatever the longitude.
  for (const double B : {90.0, -90.0}) {
    const Plane p = Forward(B, 150, 7);
    ASSERT_EQ(p.status, ForwardStatus::Converted) << B;
    EXPECT_NEAR(p.Y, 0, 1e-9) << B;
    const Plane onMeridian = Forward(B, ZoneOrigin(7).longitude, 7);
    EXPECT_NEAR(p.X, onMeridian.X, 1e-9) << B;
  }
}

TEST(BL2XY, RefusesWhatItCannotConvertAndWritesNothing) {
  struct Case {
    double B, L;
    std::int32_t zone;
    ForwardStatus status;
  };
  const double meridian = ZoneOrigin(7).longitude;
  const Case cases[] = {
      {36, 137, 0, ForwardStatus::BadZone},
      {36, 137, 20, ForwardStatus::BadZone},
      {36, 137, -1, ForwardStatus::BadZone},
      {90.000001, 137, 7, ForwardStatus::OutOfDomain},
      {-91, 137, 7, ForwardStatus::OutOfDomain},
      {kNaN, 137, 7, ForwardStatus::OutOfDomain},
      {kInf, 137, 7, ForwardStatus::OutOfDomain},
      {36, kNaN, 7, ForwardStatus::OutOfDomain},
      {36, -kInf, 7, ForwardStatus::OutOfDomain},
      {36, meridian + 90, 7, ForwardStatus::OutOfDomain},
      {36, meridian - 90, 7, ForwardStatus::OutOfDomain},
      {0, meridian + 90, 7, ForwardStatus::OutOfDomain},
      {36, meridian + 180, 7, ForwardStatus::OutOfDomain},
      {36, meridian + 270.5, 7, ForwardStatus::Converted}, // 89.5 degrees west of it
  };
  for (const Case& c : cases) {
    const Plane p = Forward(c.B, c.L, c.zone);
    EXPECT_EQ(p.status, c.status) << c.B << " " << c.L << " " << c.zone;
    if (c.status != ForwardStatus::Converted) {
      EXPECT_EQ(p.X, kUntouched) << c.B << " " << c.L;
      EXPECT_EQ(p.Y, kUntouched) << c.B << " " << c.L;
      EXPECT_EQ(p.Gamma, kUntouched) << c.B << " " << c.L;
    } else {
      EXPECT_LT(p.Y, 0) << c.B << " " << c.L;
    }
  }
}

} // namespace
