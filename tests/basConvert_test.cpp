// Plane rectangular to geodetic conversion and its helpers: published figures to the last
// digit given, the fault guards, and the messages.
#include "convert/basConvert.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "convert/basConvertDetail.h"
#include "platform/Message.h"
#include "platform/ProgramInfo.h"

using basConvert::ConversionStatus;

namespace {

// Rounded to 15 significant digits; over a quarter meridian of 10,000 km the rounding stays far
// below the half millimetre allowed in the arc length test.
constexpr double kDegToRad = 0.0174532925199433;
constexpr double kUntouched = -777.25; // what an output holds when the routine must not write
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const std::string kNotConverged = "異性緯度を求めるのに収束しません。";
const std::string kOverflow =
    "入力されたX,Yの値に問題があります。計算は行いません。 in SD0_TKXY2BL";
// This is a prefix: the description of the fault follows it directly, as in the division by zero
// case, while kOverflow is compared as a complete text.
const std::string kOtherFault =
    "入力されたX,Yの値に問題があると思われます。計算は行いません。 in SD0_TKXY2BL";

// Collects the messages shown while it lives.
struct Messages {
  // Declared before the sink so that it is constructed first and destroyed last; the sink's
  // callback writes into it through the captured pointer. For the same reason an object of this
  // type must stay where it was created.
  std::vector<platform::Message> shown;
  platform::ScopedMessageSink sink{[this](const platform::Message& m) { shown.push_back(m); }};
};

// The outputs start at kUntouched so that a test can tell "not written" from a computed zero, and
// passes starts at -1 because 0 is a real result: a fault before the first pass of the latitude
// iteration.
struct Result {
  ConversionStatus status;
  double B = kUntouched, L = kUntouched, Gamma = kUntouched;
  int passes = -1;
};

Result Convert(double X, double Y, std::int32_t zone) {
  Result r{};
  // Goes through the detail entry point because it also reports the number of iteration passes,
  // which the public SD0_TKXY2BL does not return.
  r.status = basConvert::detail::ConvertPlaneToGeodetic(X, Y, r.B, r.L, r.Gamma, zone, r.passes);
  return r;
}

// `value` written with `digits` significant digits.
std::string Significant(double value, int digits) {
  char text[64];
  // In scientific format the precision counts the digits after the point, and one digit stands
  // before it, hence digits - 1: 12 digits give a text such as 1.00505250181e+00.
  const auto end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digits - 1);
  return std::string(text, end.ptr);
}

struct Origin {
  std::int32_t zone;
  // Packed as degrees * 10000 + minutes * 100 + seconds, so 1293000 means 129 degrees 30 minutes 0
  // seconds. lonDeg and latDeg hold the same angles in decimal degrees, here 129.5.
  double lonDms, latDms;
  double lonDeg, latDeg;
};

// Ordered by zone, so the entry at index i is zone i + 1; tests that pick single entries rely on
// this.
const Origin kOrigins[] = {
    {1, 1293000, 330000, 129.5, 33},
    {2, 1310000, 330000, 131, 33},
    {3, 1321000, 360000, 132 + 10 / 60.0, 36},
    {4, 1333000, 330000, 133.5, 33},
    {5, 1342000, 360000, 134 + 20 / 60.0, 36},
    {6, 1360000, 360000, 136, 36},
    {7, 1371000, 360000, 137 + 10 / 60.0, 36},
    {8, 1383000, 360000, 138.5, 36},
    {9, 1395000, 360000, 139 + 50 / 60.0, 36},
    {10, 1405000, 400000, 140 + 50 / 60.0, 40},
    {11, 1401500, 440000, 140.25, 44},
    {12, 1421500, 440000, 142.25, 44},
    {13, 1441500, 440000, 144.25, 44},
    {14, 1420000, 260000, 142, 26},
    {15, 1273000, 260000, 127.5, 26},
    {16, 1240000, 260000, 124, 26},
    {17, 1310000, 260000, 131, 26},
    {18, 1360000, 200000, 136, 20},
    {19, 1540000, 260000, 154, 26},
};

} // namespace

TEST(GetOriginPoint, GivesEveryZoneItsOrigin) {
  for (const Origin& o : kOrigins) {
    double lon = 0, lat = 0;
    basConvert::GetOriginPoint(lon, lat, o.zone);
    EXPECT_EQ(lon, o.lonDms) << "zone " << o.zone;
    EXPECT_EQ(lat, o.latDms) << "zone " << o.zone;
  }
}

TEST(GetOriginPoint, LeavesBothOutputsForAZoneOutsideTheTable) {
  // The values just outside 1 to 19 check the bounds, and the two extremes check that no index
  // arithmetic on the zone goes astray.
  for (const std::int32_t zone : {0, 20, -5, -1, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max()}) {
    double lon = kUntouched, lat = kUntouched;
    basConvert::GetOriginPoint(lon, lat, zone);
    EXPECT_EQ(lon, kUntouched) << zone;
    EXPECT_EQ(lat, kUntouched) << zone;
  }
}

TEST(Dms2deg, ReadsPackedValues) {
  struct Case {
    double dms;
    double deg;
    std::int16_t sign, degPart, minPart;
    double secPart; // to within 1e-6
  };
  // The expected degrees are slightly above the true angle because 1e-9 seconds are added on the
  // way: 1e-9 / 3600 is about 2.8e-13, which turns 137.16666666666667 into 137.16666666666697. A
  // zero input has sign 0 and gives exactly 0 degrees, though its seconds still carry the nudge.
  const Case cases[] = {
      {1371000, 137.16666666666697, 1, 137, 10, 0},
      {-1371000, -137.16666666666697, -1, 137, 10, 0},
      {0, 0, 0, 0, 0, 0},
      {1376000, 138.0000000000003, 1, 137, 60, 0}, // 60 minutes taken as they are
      {1371030.5, 137.1751388888892, 1, 137, 10, 30.5},
  };
  for (const Case& c : cases) {
    double deg = kUntouched, sec = kUntouched;
    std::int16_t sign = 99, d = 99, m = 99;
    basConvert::Dms2deg(c.dms, deg, sign, d, m, sec);
    // Compared exactly, so a change in the order of the floating-point operations shows up here
    // even if the result is just as accurate.
    EXPECT_EQ(deg, c.deg) << c.dms;
    EXPECT_EQ(sign, c.sign) << c.dms;
    EXPECT_EQ(d, c.degPart) << c.dms;
    EXPECT_EQ(m, c.minPart) << c.dms;
    EXPECT_NEAR(sec, c.secPart, 1e-6) << c.dms;
  }
}

TEST(Dms2deg, TheNudgeLeavesATraceInTheSeconds) {
  double deg, sec;
  std::int16_t sign, d, m;
  basConvert::Dms2deg(1371000, deg, sign, d, m, sec);
  // Doubles near 1371000 lie about 2.3e-10 apart, so 1e-9 cannot be held exactly beside the packed
  // value and the accepted range is wide. At zero there is no such loss and the tolerance can be
  // tight.
  EXPECT_GT(sec, 0.5e-9);
  EXPECT_LT(sec, 2e-9);
  basConvert::Dms2deg(0, deg, sign, d, m, sec);
  EXPECT_NEAR(sec, 1e-9, 1e-12);
}

TEST(Dms2deg, EndsQuietlyOnAFaultKeepingTheOutputsNotYetWritten) {
  struct Case {
    double dms;
    // The sign is settled before the degrees are converted to 16 bits, so it survives a fault
    // there. A NaN gives no sign, and then even that output keeps its old value.
    bool signWritten;
    std::int16_t sign;
  };
  const Case cases[] = {
      {3276800000.0, true, 1}, // 32768 degrees: does not fit 16 bits
      {-1e12, true, -1},
      {kInf, true, 1},
      {kNaN, false, 0},
  };
  Messages messages;
  for (const Case& c : cases) {
    // Cleared before each call so that a flag found afterwards can only come from this call; the
    // routine must deal with its fault without leaving a flag raised for the caller.
    std::feclearexcept(FE_ALL_EXCEPT);
    double deg = kUntouched, sec = kUntouched;
    std::int16_t sign = 99, d = 99, m = 99;
    basConvert::Dms2deg(c.dms, deg, sign, d, m, sec);
    EXPECT_EQ(sign, c.signWritten ? c.sign : 99) << c.dms;
    EXPECT_EQ(d, 99) << c.dms;
    EXPECT_EQ(m, 99) << c.dms;
    EXPECT_EQ(sec, kUntouched) << c.dms;
    EXPECT_EQ(deg, kUntouched) << c.dms;
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO), 0) << c.dms;
  }
  // The largest degree count that fits still reads.
  double deg = 0, sec = 0;
  std::int16_t sign = 0, d = 0, m = 0;
  basConvert::Dms2deg(327670000.0, deg, sign, d, m, sec);
  EXPECT_EQ(d, 32767);
  EXPECT_NEAR(deg, 32767, 1e-9);
  EXPECT_TRUE(messages.shown.empty());
}

TEST(Ellipsoids, HoldBesselAndGrs80) {
  const auto table = basConvert::detail::Ellipsoids();
  EXPECT_EQ(table[0].Name, "Bessel");
  EXPECT_EQ(table[0].SemiMajor, 6377397.155);
  EXPECT_EQ(table[0].InvFlat, 299.152813);
  EXPECT_EQ(table[1].Name, "GRS-80");
  EXPECT_EQ(table[1].SemiMajor, 6378137);
  EXPECT_EQ(table[1].InvFlat, 298.257222101);
  EXPECT_EQ(table[1].Ecc2, 0.006694380022900787);
  for (const auto& e : table) {
    const double f = 1 / e.InvFlat;
    EXPECT_EQ(e.Flat, f) << e.Name;
    // Near 0.0067 neighbouring doubles are about 9e-19 apart, so 1e-17 allows roughly a dozen
    // steps of rounding and nothing more.
    EXPECT_NEAR(e.Ecc2, f * (2 - f), 1e-17) << e.Name; // e^2 = 2f - f^2
  }
}

TEST(MeridianArcCoefficients, Grs80ToTwelveSignificantDigits) {
  const auto k =
      basConvert::detail::MeridianArcCoefficients(basConvert::detail::Ellipsoids()[1].Ecc2);
  // The coefficients shrink by a factor of some hundreds from one to the next, from about 1 down
  // to 4e-22. An absolute tolerance fit for A would accept anything for I, so they are compared as
  // text with 12 significant digits.
  const struct {
    const char* name;
    double value;
    const char* expected;
  } cases[] = {
      {"A", k.A, "1.00505250181e+00"}, {"B", k.B, "5.06310862233e-03"},
      {"C", k.C, "1.06275903276e-05"}, {"D", k.D, "2.08204071585e-08"},
      {"E", k.E, "3.93323047004e-11"}, {"F", k.F, "7.26523616913e-14"},
      {"G", k.G, "1.32165336892e-16"}, {"H", k.H, "2.37675735370e-19"},
      {"I", k.I, "4.10941974027e-22"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Significant(c.value, 12), c.expected) << c.name;
}

TEST(MeridS, ArcLengthsOnGrs80) {
  const double e2 = basConvert::detail::Ellipsoids()[1].Ecc2;
  const auto k = basConvert::detail::MeridianArcCoefficients(e2);
  // The meridian factor a(1 - e^2), about 6335439 m on GRS-80, by which MeridS scales its series
  // at the end.
  const double factor = (1 - e2) * 6378137;
  const struct {
    double degrees, metres;
  } cases[] = {{0, 0}, {36, 3985542.670}, {90, 10001965.729}, {-36, -3985542.670}};
  // The lengths are given to the millimetre and the tolerance is half of that last digit. The pair
  // at 36 and -36 degrees shows that the arc is odd in the latitude.
  for (const auto& c : cases) {
    double S = kUntouched;
    basConvert::MeridS(c.degrees * kDegToRad, factor, k.A, k.B, k.C, k.D, k.E, k.F, k.G, k.H, k.I,
                       S);
    EXPECT_NEAR(S, c.metres, 0.0005) << c.degrees;
  }
}

TEST(MeridS, AFaultLeavesThePartialSumAndNoFlags) {
  const double e2 = basConvert::detail::Ellipsoids()[1].Ecc2;
  const auto k = basConvert::detail::MeridianArcCoefficients(e2);
  const double factor = (1 - e2) * 6378137;
  const auto merids = [&](double phi, double& S) {
    basConvert::MeridS(phi, factor, k.A, k.B, k.C, k.D, k.E, k.F, k.G, k.H, k.I, S);
  };

  // phi * 16 overflows at the first step: nothing written.
  std::feclearexcept(FE_ALL_EXCEPT);
  double S = kUntouched;
  // 1e308 * 16 is 1.6e309, beyond the largest double of about 1.8e308.
  merids(1e308, S);
  EXPECT_EQ(S, kUntouched);
  EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_INVALID), 0);

  // Only the final scaling by the meridian factor overflows: the unscaled sum stays.
  std::feclearexcept(FE_ALL_EXCEPT);
  S = kUntouched;
  // Here 1e305 * 16 still fits, and the sum is practically 1e305 * A because the sine terms are
  // bounded. Multiplying by the factor of about 6.3e6 then passes the range, so S keeps the sum
  // before scaling and the caller must not take it for metres.
  merids(1e305, S);
  EXPECT_NEAR(S / (1e305 * k.A), 1, 1e-12);
  EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_INVALID), 0);

  // A not-a-number latitude faults at once.
  S = kUntouched;
  merids(kNaN, S);
  EXPECT_EQ(S, kUntouched);
}

TEST(Deg2Dms, SplitsDegreesWithTheSecondsCarry) {
  using Fn = void (*)(const double&, std::int16_t&, std::int16_t&, double&, std::string&);
  struct Case {
    const char* member;
    Fn fn;
    double deg;
    const char* sign;
    std::int16_t d, m;
    double sec, tolerance;
  };
  const Fn five = basConvert::Deg2Dms;
  const Fn three = basConvert::DegToDms3;
  // The sign is reported apart from the numbers, so -0.198276... gives "-" with 0, 11 and 53.79.
  // The two routines differ in the decimals at which seconds count as 60: 10.9999999 leaves
  // 59.99964 seconds, which stay at five decimals but show as 60.000 at three, so DegToDms3
  // carries to 11 0 0. The nudge of 1e-11 degrees is 3.6e-8 seconds.
  const Case cases[] = {
      {"Deg2Dms", five, 35.509215802956746, " ", 35, 30, 33.176890680, 5e-10},
      {"Deg2Dms", five, -0.19827631821089883, "-", 0, 11, 53.794745595, 5e-10},
      {"Deg2Dms", five, 10.9999999, " ", 10, 59, 59.99964, 5e-6}, // below 59.999995: no carry
      {"DegToDms3", three, 10.9999999, " ", 11, 0, 0, 0},         // carries through the minutes
      {"Deg2Dms", five, 10.999999999, " ", 11, 0, 0, 0},
      {"DegToDms3", three, 10.999999999, " ", 11, 0, 0, 0},
      {"Deg2Dms", five, 0, " ", 0, 0, 3.6e-8, 1e-9}, // the 1e-11 nudge
      {"Deg2Dms", five, -0.5, "-", 0, 30, 3.6e-8, 1e-9},
      {"DegToDms3", three, 35.509215802956746, " ", 35, 30, 33.176890680, 5e-10},
      {"DegToDms3", three, 10.999999833, " ", 10, 59, 59.99940, 5e-6}, // shows as 59.999
  };
  for (const Case& c : cases) {
    std::int16_t d = -1, m = -1;
    double sec = kUntouched;
    std::string sign = "?";
    c.fn(c.deg, d, m, sec, sign);
    EXPECT_EQ(sign, c.sign) << c.member << " " << c.deg;
    EXPECT_EQ(d, c.d) << c.member << " " << c.deg;
    EXPECT_EQ(m, c.m) << c.member << " " << c.deg;
    // After a carry the tolerance is 0: the seconds must be reset to exactly zero, not to a small
    // remainder.
    EXPECT_NEAR(sec, c.sec, c.tolerance) << c.member << " " << c.deg;
  }
}

TEST(Deg2Dms, EndsQuietlyOnAFaultKeepingTheOutputsWritten) {
  // 32767.99999999 degrees: the seconds show as 60.000, the minutes reach 60 and the degree
  // count cannot take the carry. Seconds and minutes are already reset when that faults.
  std::int16_t d = -1, m = -1;
  double sec = kUntouched;
  std::string sign = "?";
  // The fraction 0.99999999 is 59 minutes and 59.999964 seconds. The degrees were written before
  // the carry was tried, so they keep 32767 while the smaller units are already zero, and the
  // outputs together no longer describe the angle.
  basConvert::DegToDms3(32767.99999999, d, m, sec, sign);
  EXPECT_EQ(sign, " ");
  EXPECT_EQ(d, 32767);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(sec, 0);

  // Without the carry the same angle is fine at five decimals.
  basConvert::Deg2Dms(32767.99999999, d, m, sec, sign);
  EXPECT_EQ(d, 32767);
  EXPECT_EQ(m, 59);
  EXPECT_NEAR(sec, 59.99996, 1e-5);

  // Too many degrees: only the sign is written.
  d = -1, m = -1, sec = kUntouched, sign = "?";
  basConvert::Deg2Dms(-40000.5, d, m, sec, sign);
  EXPECT_EQ(sign, "-");
  EXPECT_EQ(d, -1);
  EXPECT_EQ(m, -1);
  EXPECT_EQ(sec, kUntouched);

  // Not a number: nothing is written.
  sign = "?";
  basConvert::Deg2Dms(kNaN, d, m, sec, sign);
  EXPECT_EQ(sign, "?");
  EXPECT_EQ(d, -1);
}

TEST(SD0_TKXY2BL, SamplePointToThePublishedDigits) {
  Messages messages;
  const Result r = Convert(-54395.672, 30965.011, 7);
  EXPECT_EQ(r.status, ConversionStatus::Converted);
  // Full-precision latitude and convergence of the sample, as the literal evaluation order
  // produces them.
  EXPECT_EQ(r.B, 35.509215802956746);
  EXPECT_EQ(r.Gamma, -0.19827631821089883);
  EXPECT_NEAR(r.B, 35.50921580, 5e-9);
  EXPECT_NEAR(r.L, 137.50802888, 5e-9);
  EXPECT_NEAR(r.Gamma, -0.19827632, 5e-9);
  EXPECT_EQ(r.passes, 3);
  EXPECT_TRUE(messages.shown.empty());

  // The public routine gives the same.
  double B = 0, L = 0, Gamma = 0;
  EXPECT_EQ(basConvert::SD0_TKXY2BL(-54395.672, 30965.011, B, L, Gamma, 7),
            ConversionStatus::Converted);
  EXPECT_EQ(B, r.B);
  EXPECT_EQ(L, r.L);
  EXPECT_EQ(Gamma, r.Gamma);
}

TEST(SD0_TKXY2BL, TheOriginOfEveryZoneMapsToItsOriginLatitudeAndLongitude) {
  Messages messages;
  for (const Origin& o : kOrigins) {
    const Result r = Convert(0, 0, o.zone);
    EXPECT_EQ(r.status, ConversionStatus::Converted) << o.zone;
    // With X = 0 the latitude sought is that of the origin itself, so the first pass already meets
    // the convergence test.
    EXPECT_EQ(r.passes, 1) << o.zone;
    EXPECT_NEAR(r.B, o.latDeg, 1e-12) << o.zone;
    EXPECT_NEAR(r.L, o.lonDeg, 1e-12) << o.zone;
    EXPECT_EQ(r.Gamma, 0) << o.zone;
  }
  EXPECT_TRUE(messages.shown.empty());
}

TEST(SD0_TKXY2BL, OnTheCentralMeridianLongitudeIsTheOriginsAndConvergenceZero) {
  // The indexes 0, 6, 12 and 17 are zones 1, 7, 13 and 18, with origin latitudes of 33, 36, 44 and
  // 20 degrees.
  for (const Origin& o : {kOrigins[0], kOrigins[6], kOrigins[12], kOrigins[17]}) {
    for (const double X : {-300000.0, -54395.672, 1.0, 123456.789, 400000.0}) {
      const Result r = Convert(X, 0, o.zone);
      EXPECT_EQ(r.status, ConversionStatus::Converted);
      EXPECT_NEAR(r.L, o.lonDeg, 1e-12) << o.zone << " " << X;
      EXPECT_EQ(r.Gamma, 0) << o.zone << " " << X;
      // A coarse check of direction and scale: X = 400000 moves the latitude by about 3.6 degrees,
      // and the 0.05 allowed is some 5.5 km.
      EXPECT_NEAR(r.B, o.latDeg + X / 111000, 0.05) << o.zone << " " << X; // roughly 111 km/deg
    }
  }
}

TEST(SD0_TKXY2BL, EastAndWestMirrorEachOther) {
  // Latitude is even in Y, longitude and convergence odd: a wrong sign in any series term
  // breaks the mirror.
  for (const Origin& o : {kOrigins[1], kOrigins[6], kOrigins[10], kOrigins[18]}) {
    for (const double Y : {1000.0, 30965.011, 150000.0}) {
      const Result east = Convert(-54395.672, Y, o.zone);
      const Result west = Convert(-54395.672, -Y, o.zone);
      ASSERT_EQ(east.status, ConversionStatus::Converted);
      ASSERT_EQ(west.status, ConversionStatus::Converted);
      // Latitude and convergence must match to the last bit, as the sign of Y changes no rounding
      // in them. The longitude includes the origin's, and adding and subtracting that rounds,
      // hence the small tolerance below.
      EXPECT_EQ(east.B, west.B) << o.zone << " " << Y;
      EXPECT_NEAR(east.L - o.lonDeg, o.lonDeg - west.L, 1e-11) << o.zone << " " << Y;
      EXPECT_EQ(east.Gamma, -west.Gamma) << o.zone << " " << Y;
      // The mirror would also hold if both sides were zero or exchanged; these checks settle which
      // side is which.
      EXPECT_GT(east.L, o.lonDeg);
      EXPECT_LT(east.Gamma, 0); // east of the meridian in the north: negative
      EXPECT_GT(west.Gamma, 0);
    }
  }
}

TEST(SD0_TKXY2BL, AZoneOutsideTheTableUsesTheOriginZeroZero) {
  Messages messages;
  for (const std::int32_t zone : {0, 20, -1}) {
    const Result r = Convert(0, 0, zone);
    EXPECT_EQ(r.status, ConversionStatus::Converted);
    EXPECT_EQ(r.B, 0) << zone;
    EXPECT_EQ(r.L, 0) << zone;
    EXPECT_EQ(r.Gamma, 0) << zone;
    const Result p = Convert(100000, 10000, zone);
    // Near the equator a degree is about 110.6 km northward and 111.3 km eastward, so 100 km give
    // 0.904 and 10 km give 0.0898.
    EXPECT_NEAR(p.B, 0.904, 0.001) << zone; // 100 km north of the equator
    EXPECT_NEAR(p.L, 0.0898, 0.001) << zone;
  }
  EXPECT_TRUE(messages.shown.empty());
}

TEST(SD0_TKXY2BL, FaultsShowTheirMessageAndLeaveTheOutputs) {
  struct Case {
    const char* what;
    double X, Y;
    std::int32_t zone;
    std::string message;
    // Shows where the fault struck. A NaN or infinite X fails before the first pass, giving 0.
    // With X = 0 the iteration ends after one pass, so a bad Y gives 1 because it fails later, in
    // the series.
    int passes;
  };
  const Case cases[] = {
      {"X overflows in the first pass", 1e308, 0, 7, kOverflow, 1},
      {"Y overflows in the series", 0, 1e300, 7, kOverflow, 1},
      {"X not a number", kNaN, 0, 7, kOverflow, 0},
      {"Y not a number", 0, kNaN, 7, kOverflow, 1},
      {"Y infinite", 0, -kInf, 7, kOverflow, 1},
      {"X infinite", kInf, 0, 3, kOverflow, 0},
      // A northing that makes the first Halley denominator exactly zero at 44 degrees.
      {"division by zero", -0x1.2d7cbf7806839p+30, 0, 11, kOtherFault + "Division by zero", 1},
  };
  for (const Case& c : cases) {
    // Created anew for each case so that the count of one message below belongs to this conversion
    // alone.
    Messages messages;
    const Result r = Convert(c.X, c.Y, c.zone);
    EXPECT_EQ(r.status, ConversionStatus::Fault) << c.what;
    EXPECT_EQ(r.B, kUntouched) << c.what;
    EXPECT_EQ(r.L, kUntouched) << c.what;
    EXPECT_EQ(r.Gamma, kUntouched) << c.what;
    EXPECT_EQ(r.passes, c.passes) << c.what;
    ASSERT_EQ(messages.shown.size(), 1u) << c.what;
    EXPECT_EQ(messages.shown[0].text, c.message) << c.what;
    EXPECT_EQ(messages.shown[0].title, platform::ProgramName()) << c.what;
  }
}

TEST(SD0_TKXY2BL, NonConvergenceIsShownOnceAndTheOutputsAreStillWritten) {
  Messages messages;
  // The status is the caller's only sign in the return data that the latitude is just the last
  // approximation: B is finite and written like a good result. The longitude is still the origin's
  // because Y is 0.
  const Result r = Convert(1e9, 0, 7);
  EXPECT_EQ(r.status, ConversionStatus::NotConverged);
  EXPECT_EQ(r.passes, 101);
  EXPECT_NE(r.B, kUntouched);
  EXPECT_TRUE(std::isfinite(r.B));
  EXPECT_NEAR(r.L, 137 + 10 / 60.0, 1e-12);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, kNotConverged);
  EXPECT_EQ(messages.shown[0].title, platform::ProgramName());
}

TEST(SD0_TKXY2BL, AFaultAfterNonConvergenceAbandonsTheOutputs) {
  Messages messages;
  // X alone prevents convergence and Y alone overflows the series that follows, so both messages
  // appear in that order and the final status is that of the later fault.
  const Result r = Convert(1e9, 1e300, 7);
  EXPECT_EQ(r.status, ConversionStatus::Fault);
  EXPECT_EQ(r.B, kUntouched);
  EXPECT_EQ(r.L, kUntouched);
  EXPECT_EQ(r.Gamma, kUntouched);
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[0].text, kNotConverged);
  EXPECT_EQ(messages.shown[1].text, kOverflow);
}

TEST(SD0_TKXY2BL, KeepsTheCallersFloatingPointFlags) {
  Messages messages;
  double B = 0, L = 0, Gamma = 0;
  // Flags already raised by the caller are neither taken for a fault nor cleared.
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_OVERFLOW | FE_DIVBYZERO);
  EXPECT_EQ(basConvert::SD0_TKXY2BL(-54395.672, 30965.011, B, L, Gamma, 7),
            ConversionStatus::Converted);
  // Compared over all flags, so the inexact flag, which ordinary rounding raises, must be put back
  // as well.
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), FE_OVERFLOW | FE_DIVBYZERO);
  // A fault inside leaves no flag behind.
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(basConvert::SD0_TKXY2BL(1e308, 0, B, L, Gamma, 7), ConversionStatus::Fault);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  EXPECT_TRUE(messages.shown.size() == 1u && messages.shown[0].text == kOverflow);
}

TEST(SD0_TKXY2BL, AMessageSinkCannotDisturbTheFaultDetection) {
  // A sink that leaves fault flags raised must not turn the non-convergence into a fault.
  std::vector<std::string> texts;
  // The message is shown between the latitude iteration and the series, so flags raised by the
  // sink would be seen by a later check unless the routine shields itself from them.
  platform::ScopedMessageSink sink([&](const platform::Message& m) {
    texts.push_back(m.text);
    std::feraiseexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
  });
  const Result r = Convert(1e9, 0, 7);
  EXPECT_EQ(r.status, ConversionStatus::NotConverged);
  EXPECT_NE(r.B, kUntouched);
  EXPECT_EQ(texts, std::vector<std::string>{kNotConverged});
}
