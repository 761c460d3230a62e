// What the programs write is the same, byte for byte, on Linux and on Windows: the converted
// angles as xy2bl prints them, the numbers of the attribute table, code page 932 text, and a
// whole registered layer. The expected texts below were written by the Linux build; this test
// runs in both test runs (natively and under Wine), so each platform is held to them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/basConvert.h"
#include "driver/basMain.h"
#include "platform/CodePage932.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "platform/Today.h"
#include "shapefile/NumberText.h"
#include "support/TempFolder.h"
#include "tools/xy2bl/PointLine.h"

namespace {

// Gives two digits a byte, high half first, so 0x8a becomes "8a". The digits are lower case
// because the results are compared as text with the lower-case literals below.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// The copy turns each char into an unsigned byte before the other overload shifts it. Where char
// is signed, 0x8a would otherwise be negative and index outside the digits.
std::string Hex(const std::string& bytes) {
  return Hex(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Points of several zones, near the origins and far from them, both sides of the meridian.
TEST(SameOutput, ConvertedAnglesAsXy2blPrintsThem) {
  struct Case {
    std::int32_t zone;
    double x, y;
    const char* decimal;
    const char* dms;
  };
  // x is the northing and y the easting: the zone 11 point has y = 0, so it keeps its longitude of
  // 140.25 and a zero third angle. In the first case -0.1982763182 degrees is 11 minutes 53.79475
  // seconds, and the sign must survive although the whole degrees are zero. In zone 4,
  // 133.4999999893 must stay 29 minutes 59.99996 seconds and not round up to 30 minutes.
  const Case cases[] = {
      {7, -54395.672, 30965.011, "35.5092158030 137.5080288777 -0.1982763182\n",
       "35 30 33.17689,137 30 28.90396,-0 11 53.79475\n"},
      {1, 0, 0, "33.0000000000 129.5000000000 0.0000000000\n",
       "33 0 0.00000,129 30 0.00000,0 0 0.00000\n"},
      {9, 12345.678, -54321.987, "36.1097541750 139.2299574782 0.3555985406\n",
       "36 6 35.11503,139 13 47.84692,0 21 20.15475\n"},
      {13, 250000, 180000, "46.2259378102 146.5834560485 -1.6853769823\n",
       "46 13 33.37612,146 35 0.44177,-1 41 7.35714\n"},
      {19, -280000.125, -245000.5, "23.4535342625 151.6024325265 0.9547213500\n",
       "23 27 12.72334,151 36 8.75710,0 57 16.99686\n"},
      {4, 0.001, -0.001, "33.0000000090 133.4999999893 0.0000000058\n",
       "33 0 0.00003,133 29 59.99996,0 0 0.00002\n"},
      {11, -100000, 0, "43.0998480002 140.2500000000 0.0000000000\n",
       "43 5 59.45280,140 15 0.00000,0 0 0.00000\n"},
      {16, 199999.999, 99999.999, "27.8014731867 125.0148716683 -0.4733850208\n",
       "27 48 5.30347,125 0 53.53801,-0 28 24.18607\n"},
  };
  for (const Case& c : cases) {
    double B = 0, L = 0, Gamma = 0;
    ASSERT_EQ(basConvert::SD0_TKXY2BL(c.x, c.y, B, L, Gamma, c.zone),
              basConvert::ConversionStatus::Converted);
    std::string decimal, dms;
    // AppendResult adds to the string it is given, so each case starts with empty ones. Default
    // options give decimal degrees parted by blanks; both flags set give degrees, minutes and
    // seconds parted by commas.
    ASSERT_TRUE(xy2bl::AppendResult(decimal, B, L, Gamma, {}));
    ASSERT_TRUE(xy2bl::AppendResult(dms, B, L, Gamma, {true, true}));
    EXPECT_EQ(decimal, c.decimal) << c.zone << " " << c.x << " " << c.y;
    EXPECT_EQ(dms, c.dms) << c.zone << " " << c.x << " " << c.y;
  }
}

TEST(SameOutput, NumbersAsTheAttributeTableHoldsThem) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // 0.125 and 2.5 are exact in binary, so they are true halves and go away from zero; rounding
  // halves to even would give 0.12 and 2. 1.005 is stored slightly below its decimal value, hence
  // 1.00. A negative value that rounds to zero loses its sign.
  const Case cases[] = {
      {-54395.672, 3, "-54395.672"},
      {30965.011, 3, "30965.011"},
      {0.125, 2, "0.13"},
      {1.005, 2, "1.00"},
      {-0.0004, 3, "0.000"},
      {2.5, 0, "3"},
      {1e15 + 0.5, 1, "1000000000000000.5"},
      {123456789.987654321, 6, "123456789.987654"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shapefile::FormatFixed(c.value, c.decimals), c.text) << c.value;
  }
  EXPECT_EQ(shapefile::FormatId(12345), "12345");
  // The exponent has two digits here, where older Windows C runtimes print three.
  EXPECT_EQ(shapefile::FormatId(1e20), "1e+20");
  // Blanks inside the number are skipped and reading stops at the x, so this is -54395.672e1. With
  // value_or(0), finding no number fails the comparison too.
  EXPECT_EQ(shapefile::ReadLeadingNumber(" -5 4395.672e1x").value_or(0), -543956.72);
}

TEST(SameOutput, CodePage932Text) {
  struct Case {
    const char* utf8;
    const char* cp932Hex;
    const char* readBack; // what those bytes read as
  };
  const Case cases[] = {
      {"基準点１", "8aee8f80935f8250", "基準点１"},
      {"ｶﾀｶﾅ", "b6c0b6c5", "ｶﾀｶﾅ"},
      {"①②～", "874087418160", "①②～"},
      {"測量士¥", "91aa97ca8e6d5c", "測量士\\"}, // the yen sign shares its byte with the backslash
      {"〜−", "8160817c", "～－"},               // compatibility mappings
  };
  for (const Case& c : cases) {
    const auto bytes = platform::Utf8ToCp932(c.utf8);
    ASSERT_TRUE(bytes.has_value()) << c.utf8;
    EXPECT_EQ(Hex(*bytes), c.cp932Hex) << c.utf8;
    EXPECT_EQ(platform::Cp932ToUtf8(*bytes), c.readBack) << c.utf8;
  }
}

// A registration on a fixed date: every byte of the layer's main file and table.
TEST(SameOutput, ARegisteredLayer) {
  testing_support::TempFolder dir;
  testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", dir.path() + "/NewData");
  // The table's header holds the date of the run: 7e0401 in the expected bytes is 126 years after
  // 1900, month 4, day 1.
  platform::SetTodayOverride(platform::CivilDate{2026, 4, 1});
  const platform::ScopedMessageSink quiet([](const platform::Message&) {});
  const int status = basMain::Main(platform::NativeFileSystem(), dir.path(),
                                   {"a", "基準点１", "-54395.672", "30965.011"});
  // Lifted before the assertion, which leaves the test on failure and would otherwise pass the
  // fixed date on to later tests.
  platform::SetTodayOverride(std::nullopt);
  ASSERT_EQ(status, basMain::kRegistered);
  // The length 0x40 counts 16-bit words: 128 bytes, a 100-byte header and one 28-byte record. The
  // point is stored as longitude, then latitude, and with a single point both corners of the
  // bounding box equal it.
  EXPECT_EQ(Hex(testing_support::ReadBytes(dir.path() + "/a/point.shp")),
            "0000270a000000000000000000000000000000000000000000000040e80300000100000044e7c6c5413061"
            "401e27c2fb2dc1414044e7c6c5413061401e27c2fb2dc14140000000000000000000000000000000000000"
            "0000000000000000000000000000000000010000000a0100000044e7c6c5413061401e27c2fb2dc14140");
  // The one entry gives offset 0x32 and length 0x0a in words: the record starts at byte 100 and
  // holds 20 bytes.
  EXPECT_EQ(Hex(testing_support::ReadBytes(dir.path() + "/a/point.shx")),
            "0000270a000000000000000000000000000000000000000000000036e80300000100000044e7c6c5413061"
            "401e27c2fb2dc1414044e7c6c5413061401e27c2fb2dc14140000000000000000000000000000000000000"
            "0000000000000000000000000000000000320000000a");
  // The record length 0x77 is 119: the deletion mark and fields of 10, 40, 14, 14 and 40 bytes. X
  // holds the easting 30965.011 and Y the northing, the reverse of the order typed.
  EXPECT_EQ(
      Hex(testing_support::ReadBytes(dir.path() + "/a/point.dbf")),
      "037e040101000000c1007700000000000000000000000000000000000013000049440000000000000000004e0000"
      "00000a00000000000000000000000000000054454e4e414d45000000004300000000280000000000000000000000"
      "0000000058000000000000000000004e000000000e03000000000000000000000000000059000000000000000000"
      "004e000000000e030000000000000000000000000000555345520000000000000043000000002800000000000000"
      "00000000000000000d20202020202020202020318aee8f80935f8250202020202020202020202020202020202020"
      "2020202020202020202020202020202020202033303936352e303131202020202d35343339352e36373261202020"
      "2020202020202020202020202020202020202020202020202020202020202020202020201a");
}

} // namespace
