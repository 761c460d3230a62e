/*
 * Patches the header of a dBASE table in place. Field numbers are not checked, so the field must
 * exist. Only a width change touches the record length, since renaming and swapping leave the sum
 * of the widths alone.
 */
#include "support/TableHeader.h"

#include <algorithm>
#include <cstring>

namespace testsupport {
namespace {

std::ptrdiff_t Descriptor(int field) {
  return 32 + 32 * static_cast<std::ptrdiff_t>(field);
}

} // namespace

void SetFieldWidth(std::vector<std::uint8_t>& dbf, int field, int width, int decimals) {
  const auto at = static_cast<std::size_t>(Descriptor(field));
  // Taken before the old width is overwritten: going from 10 to 12 adds 2 to the record length.
  const int change = width - dbf[at + 16];
  dbf[at + 16] = static_cast<std::uint8_t>(width);
  dbf[at + 17] = static_cast<std::uint8_t>(decimals);
  const int recordLength = dbf[10] | (dbf[11] << 8);
  dbf[10] = static_cast<std::uint8_t>((recordLength + change) & 0xFF);
  dbf[11] = static_cast<std::uint8_t>((recordLength + change) >> 8);
}

void RenameField(std::vector<std::uint8_t>& dbf, int field, const char* name) {
  const auto at = dbf.begin() + Descriptor(field);
  // Clears all 11 bytes first, so no tail of a longer old name remains and the new one ends in a
  // zero.
  std::fill(at, at + 11, 0);
  std::copy(name, name + std::strlen(name), at);
}

void SwapFields(std::vector<std::uint8_t>& dbf, int a, int b) {
  std::swap_ranges(dbf.begin() + Descriptor(a), dbf.begin() + Descriptor(a) + 32,
                   dbf.begin() + Descriptor(b));
}

} // namespace testsupport
