// Byte order of the shapefile headers.
#include "shapefile/basCommon.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "shapefile/clsMainFileHeader.h"
#include "shapefile/clsMainRecordHeader.h"

using basCommon::LowInteger;
using basCommon::SwapInteger;
using basCommon::SwapLong;

TEST(SwapLong, ReversesTheFourBytes) {
  // Both numbers are signed 32-bit values, so an expected result with its top bit set is written
  // as a negative decimal.
  struct Case {
    std::int32_t in, out;
  };
  // 255 is 00 00 00 FF, so its reversal FF 00 00 00 reads as -16777216. INT32_MIN is 80 00 00 00
  // and turns into 00 00 00 80, which is 128.
  const Case cases[] = {
      {0x01020304, 0x04030201},
      {255, -16777216},
      {INT32_MIN, 128},
      {-1, -1},
      {0, 0},
      {50, 0x32000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SwapLong(c.in), c.out) << c.in;
    EXPECT_EQ(SwapLong(c.out), c.in) << c.out;
  }
}

TEST(SwapLong, IsItsOwnInverse) {
  // The fixed seed gives the same sequence on each run, so a failing value can be reproduced.
  std::mt19937 rng(7);
  for (int i = 0; i < 10000; ++i) {
    const auto v = static_cast<std::int32_t>(rng());
    ASSERT_EQ(SwapLong(SwapLong(v)), v);
  }
}

TEST(SwapInteger, ExchangesTheTwoBytes) {
  EXPECT_EQ(SwapInteger(384), -32767);  // 01 80 -> 80 01
  EXPECT_EQ(SwapInteger(-32767), 384);
  EXPECT_EQ(SwapInteger(-1), -1);
  EXPECT_EQ(SwapInteger(0x0012), 0x1200);
}

TEST(LowInteger, ReadsTheLow16BitsSigned) {
  EXPECT_EQ(LowInteger(0x8000), -32768);
  // The upper half 0x1234 must not reach the result; bit 15 of the lower half decides the sign.
  EXPECT_EQ(LowInteger(0x12348000), -32768);
  EXPECT_EQ(LowInteger(65535), -1);
  EXPECT_EQ(LowInteger(0x7FFF), 32767);
  EXPECT_EQ(LowInteger(-1), -1);
}

TEST(MainFileHeader, EmptyFileLengthIsStoredBigEndian) {
  clsMainFileHeader h;
  // A shapefile counts its length in 16-bit words, so the 100-byte header alone is 50, or 0x32,
  // and its lowest byte comes last, at offset 27.
  h.FileLength = 50;
  const auto bytes = h.Encode();
  EXPECT_EQ(bytes[24], 0x00);
  EXPECT_EQ(bytes[25], 0x00);
  EXPECT_EQ(bytes[26], 0x00);
  EXPECT_EQ(bytes[27], 0x32);
}

TEST(MainFileHeader, ReservedBytesAreDroppedAndEverythingElseRoundTrips) {
  std::array<std::uint8_t, 100> raw{};
  std::mt19937 rng(1);
  for (auto& b : raw) b = static_cast<std::uint8_t>(rng());
  clsMainFileHeader h = clsMainFileHeader::Decode(raw.data());
  // The OR of the five fields is zero only if each of them is zero.
  EXPECT_EQ(h.Dummy1 | h.Dummy2 | h.Dummy3 | h.Dummy4 | h.Dummy5, 0);
  h.Dummy3 = 77;  // never written
  const auto out = h.Encode();
  for (int i = 0; i < 100; ++i) {
    if (i >= 4 && i < 24) {
      EXPECT_EQ(out[i], 0) << i;
    } else {
      // Bytes are compared rather than fields because random bytes may form a NaN, which does not
      // compare equal to itself.
      EXPECT_EQ(out[i], raw[i]) << i;
    }
  }
}

TEST(MainFileHeader, FieldsLandAtTheirOffsets) {
  clsMainFileHeader h;
  h.FileCode = 9994;
  h.FileLength = 64;
  h.Version = 1000;
  h.ShapeType = 1;
  h.Xmin = 1.5;
  h.Mmax = -2.25;
  const auto b = h.Encode();
  // 9994 is 0x270A, stored with the high byte first.
  const std::array<std::uint8_t, 4> fileCode{0x00, 0x00, 0x27, 0x0A};
  EXPECT_TRUE(std::equal(fileCode.begin(), fileCode.end(), b.begin()));
  std::int32_t version = 0, type = 0;
  double xmin = 0, mmax = 0;
  // From offset 28 on the fields are little-endian, and memcpy reads them in host order, so these
  // checks expect a little-endian host.
  std::memcpy(&version, &b[28], 4);
  std::memcpy(&type, &b[32], 4);
  std::memcpy(&xmin, &b[36], 8);
  std::memcpy(&mmax, &b[92], 8);
  EXPECT_EQ(version, 1000);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(xmin, 1.5);
  EXPECT_EQ(mmax, -2.25);
  const auto back = clsMainFileHeader::Decode(b.data());
  EXPECT_EQ(back.FileCode, 9994);
  EXPECT_EQ(back.FileLength, 64);
}

TEST(MainRecordHeader, BothFieldsAreBigEndian) {
  clsMainRecordHeader r;
  r.RecordNo = 1;
  r.DataLength = 10;
  const auto b = r.Encode();
  // Unequal values in the two fields reveal an exchange of the fields as well as a wrong byte
  // order.
  const std::array<std::uint8_t, 8> expected{0, 0, 0, 1, 0, 0, 0, 10};
  EXPECT_EQ(b, expected);
  const auto back = clsMainRecordHeader::Decode(b.data());
  EXPECT_EQ(back.RecordNo, 1);
  EXPECT_EQ(back.DataLength, 10);
}
