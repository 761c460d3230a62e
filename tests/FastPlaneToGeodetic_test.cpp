// The fast evaluation of the conversion against the step-by-step one (the reference): the same
// latitude, longitude and convergence to within 1e-12 degree on many points of every zone, and
// the points it must leave to the reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "convert/basConvert.h"
#include "convert/basConvertDetail.h"
#include "platform/Message.h"

using basConvert::ConversionStatus;

namespace {

constexpr double kTolerance = 1e-12;  // degree
constexpr double kUntouched = -777.25;

struct Angles {
  double B = kUntouched, L = kUntouched, Gamma = kUntouched;
};

Angles Reference(double X, double Y, std::int32_t zone, ConversionStatus& status) {
  Angles r;
  int passes = 0;
  status = basConvert::detail::ConvertPlaneToGeodetic(X, Y, r.B, r.L, r.Gamma, zone, passes);
  return r;
}

// Compares one point three ways: the fast evaluation takes it, agrees with the reference, and
// SD0_TKXY2BL gives the fast result.
void ExpectAgreement(double X, double Y, std::int32_t zone) {
  ConversionStatus status{};
  const Angles ref = Reference(X, Y, zone, status);
  ASSERT_EQ(status, ConversionStatus::Converted) << zone << " " << X << " " << Y;
  Angles fast;
  ASSERT_TRUE(basConvert::detail::ConvertPlaneToGeodeticFast(X, Y, fast.B, fast.L, fast.Gamma,
                                                             zone))
      << zone << " " << X << " " << Y;
  EXPECT_NEAR(fast.B, ref.B, kTolerance) << zone << " " << X << " " << Y;
  EXPECT_NEAR(fast.L, ref.L, kTolerance) << zone << " " << X << " " << Y;
  EXPECT_NEAR(fast.Gamma, ref.Gamma, kTolerance) << zone << " " << X << " " << Y;
  Angles pub;
  EXPECT_EQ(basConvert::SD0_TKXY2BL(X, Y, pub.B, pub.L, pub.Gamma, zone),
            ConversionStatus::Converted);
  EXPECT_EQ(pub.B, fast.B);
  EXPECT_EQ(pub.L, fast.L);
  EXPECT_EQ(pub.Gamma, fast.Gamma);
}

TEST(FastPlaneToGeodetic, AgreesWithTheReferenceOnRandomPointsOfEveryZone) {
  platform::ScopedMessageSink quiet([](const platform::Message& m) {
    ADD_FAILURE() << "unexpected message: " << m.text;
  });
  std::mt19937_64 random(7);
  // Most points where surveys are (a few hundred km around the origin), some out to the
  // edges of the range the fast evaluation takes.
  std::uniform_real_distribution<double> nearX(-400000.0, 400000.0);
  std::uniform_real_distribution<double> nearY(-300000.0, 300000.0);
  std::uniform_real_distribution<double> farX(-2.0e6, 2.0e6);
  std::uniform_real_distribution<double> farY(-1.0e6, 1.0e6);
  for (std::int32_t zone = 0; zone <= 20; ++zone) {  // 0 and 20: outside the table
    for (int i = 0; i < 4000; ++i) ExpectAgreement(nearX(random), nearY(random), zone);
    for (int i = 0; i < 500; ++i) ExpectAgreement(farX(random), farY(random), zone);
    for (const double X : {0.0, -0.0, 2.0e6, -2.0e6, 1e-300}) {
      for (const double Y : {0.0, -0.0, 1.0e6, -1.0e6, 1e-300}) ExpectAgreement(X, Y, zone);
    }
    if (HasFatalFailure() || HasFailure()) return;
  }
}

TEST(FastPlaneToGeodetic, OnTheMeridianTheLongitudeIsTheOriginsExactly) {
  for (std::int32_t zone = 1; zone <= 19; ++zone) {
    for (const double X : {-150000.0, 0.0, 12345.678, 300000.0}) {
      ConversionStatus status{};
      const Angles ref = Reference(X, 0, zone, status);
      Angles fast;
      ASSERT_TRUE(
          basConvert::detail::ConvertPlaneToGeodeticFast(X, 0, fast.B, fast.L, fast.Gamma, zone));
      EXPECT_EQ(fast.L, ref.L) << zone << " " << X;
      EXPECT_EQ(fast.Gamma, 0) << zone << " " << X;
    }
  }
}

TEST(FastPlaneToGeodetic, LeavesEveryOtherPointToTheReferenceUntouched) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double X, Y;
  };
  const Case cases[] = {
      {2.0e6 + 1, 0}, {-2.0e6 - 1, 0}, {0, 1.0e6 + 1}, {0, -1.0e6 - 1}, {1e9, 0},
      {1e308, 0},     {0, 1e300},      {kNaN, 0},      {0, kNaN},       {kInf, 0},
      {0, -kInf},
  };
  for (const Case& c : cases) {
    Angles fast;
    EXPECT_FALSE(
        basConvert::detail::ConvertPlaneToGeodeticFast(c.X, c.Y, fast.B, fast.L, fast.Gamma, 7))
        << c.X << " " << c.Y;
    EXPECT_EQ(fast.B, kUntouched);
    EXPECT_EQ(fast.L, kUntouched);
    EXPECT_EQ(fast.Gamma, kUntouched);
  }
  // Such points get exactly what the reference gives them.
  platform::ScopedMessageSink quiet([](const platform::Message&) {});
  for (const Case& c : cases) {
    ConversionStatus status{};
    const Angles ref = Reference(c.X, c.Y, 7, status);
    Angles pub;
    EXPECT_EQ(basConvert::SD0_TKXY2BL(c.X, c.Y, pub.B, pub.L, pub.Gamma, 7), status);
    EXPECT_TRUE(pub.B == ref.B || (std::isnan(pub.B) && std::isnan(ref.B))) << c.X << " " << c.Y;
    EXPECT_TRUE(pub.L == ref.L || (std::isnan(pub.L) && std::isnan(ref.L))) << c.X << " " << c.Y;
  }
}

}  // namespace
