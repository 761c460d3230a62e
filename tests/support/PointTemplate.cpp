/*
 * Builds the three files of a point layer in memory and writes them out at the end, so a table
 * that is refused leaves nothing written. The points lie on a rising line computed from their
 * index, which lets the first and last point serve as the bounding box. The .shp and .shx are
 * built from nothing, while the .dbf starts as a copy of the empty table's header.
 */
#include "support/PointTemplate.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/EditLayerFiles.h"

namespace testsupport {
namespace {

// Puts the highest byte first: 9994 (0x270A) becomes 00 00 27 0A.
void PutBig32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

void PutLittle32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutDouble(Bytes& b, std::size_t at, double v) {
  std::uint64_t bits;
  // Copies the bit pattern, so that the shifts below give little-endian bytes on any host.
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i)
    b[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// The 100-byte header of a point .shp or .shx of `words` 16-bit words.
Bytes Header(std::uint32_t words, double xmin, double ymin, double xmax, double ymax) {
  Bytes b(100, 0);
  PutBig32(b, 0, 9994);
  // The file length is big-endian, while the version, shape type and box after it are
  // little-endian.
  PutBig32(b, 24, words);
  PutLittle32(b, 28, 1000);
  PutLittle32(b, 32, 1);
  PutDouble(b, 36, xmin);
  PutDouble(b, 44, ymin);
  PutDouble(b, 52, xmax);
  PutDouble(b, 60, ymax);
  return b;
}

} // namespace

void WritePointTemplate(const std::string& base, std::int32_t points,
                        const std::string& emptyTable) {
  const auto n = static_cast<std::size_t>(points);
  auto x = [](std::size_t i) { return 137.0 + 1e-6 * static_cast<double>(i); };
  auto y = [](std::size_t i) { return 35.0 + 2e-6 * static_cast<double>(i); };
  // With no points, n - 1 would wrap around, so the box is all zeros then.
  const double xmax = n ? x(n - 1) : 0, ymax = n ? y(n - 1) : 0;
  const double xmin = n ? x(0) : 0, ymin = n ? y(0) : 0;

  // Lengths count 16-bit words: 50 for the header and 14 for each 28-byte record. Three points
  // give 92 words, which is 184 bytes.
  Bytes shp = Header(static_cast<std::uint32_t>(50 + 14 * n), xmin, ymin, xmax, ymax);
  Bytes shx = Header(static_cast<std::uint32_t>(50 + 4 * n), xmin, ymin, xmax, ymax);
  shp.resize(100 + 28 * n);
  shx.resize(100 + 8 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = 100 + 28 * i;
    PutBig32(shp, at, static_cast<std::uint32_t>(i + 1));
    // The content length in words: 4 bytes of shape type and two 8-byte doubles make 20 bytes.
    PutBig32(shp, at + 4, 10);
    PutLittle32(shp, at + 8, 1);
    PutDouble(shp, at + 12, x(i));
    PutDouble(shp, at + 20, y(i));
    // The record's offset in words, matching `at` in bytes: the second record is at word 64, byte
    // 128.
    PutBig32(shx, 100 + 8 * i, static_cast<std::uint32_t>(50 + 14 * i));
    PutBig32(shx, 104 + 8 * i, 10);
  }

  const auto table = ReadBytes(emptyTable);
  if (!table || table->size() < 33)
    throw std::runtime_error("no empty table at " + emptyTable);
  const std::size_t headerLength = (*table)[8] | ((*table)[9] << 8);
  const std::size_t recordLength = (*table)[10] | ((*table)[11] << 8);
  const std::size_t idWidth = (*table)[32 + 16];
  // A record is one deletion flag byte followed by the fields, so it must hold at least 1 +
  // idWidth bytes.
  if (table->size() < headerLength || idWidth == 0 || recordLength < 1 + idWidth)
    throw std::runtime_error("unexpected table layout in " + emptyTable);
  Bytes dbf(table->begin(), table->begin() + static_cast<std::ptrdiff_t>(headerLength));
  PutLittle32(dbf, 4, static_cast<std::uint32_t>(n));
  dbf.reserve(headerLength + n * recordLength + 1);
  std::string record(recordLength, ' ');
  for (std::size_t i = 0; i < n; ++i) {
    const std::string id = std::to_string(i + 1);
    std::fill(record.begin(), record.end(), ' ');
    // Byte 0 stays blank, which marks a record that is not deleted. With a width of 10, "42" goes
    // to bytes 9 and 10.
    record.replace(1 + idWidth - id.size(), id.size(), id); // numbers are right-aligned
    dbf.insert(dbf.end(), record.begin(), record.end());
  }
  dbf.push_back(0x1A);

  WriteBytes(base + ".shp", shp);
  WriteBytes(base + ".shx", shx);
  WriteBytes(base + ".dbf", dbf);
}

} // namespace testsupport
