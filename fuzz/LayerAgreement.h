#pragma once
// Whether the three files of a layer agree, judged from their bytes alone: each file is as long
// as its header says (the main file may carry fewer than 8 bytes after its last record), the
// index has one entry per record giving the record's place and length, and the table holds one
// record per feature.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzsupport {

namespace detail {

inline std::uint32_t Big32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

inline std::uint32_t Little(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

} // namespace detail

/// The number of features the three files agree on, or -1 when they do not.
inline std::int64_t AgreedFeatures(const std::vector<std::uint8_t>& shp,
                                   const std::vector<std::uint8_t>& shx,
                                   const std::vector<std::uint8_t>& dbf) {
  using detail::Big32;
  using detail::Little;
  if (shp.size() < 100 || shx.size() < 100 || dbf.size() < 32)
    return -1;
  if (std::uint64_t{Big32(shx, 24)} * 2 != shx.size() || (shx.size() - 100) % 8 != 0)
    return -1;
  if (Little(shp, 32, 4) != Little(shx, 32, 4))
    return -1;
  const std::size_t entries = (shx.size() - 100) / 8;
  std::size_t at = 100;
  for (std::size_t n = 0; n < entries; ++n) {
    const std::size_t entry = 100 + 8 * n;
    if (at + 8 > shp.size() || Big32(shx, entry) * std::uint64_t{2} != at)
      return -1;
    const std::uint32_t length = Big32(shp, at + 4);
    if (Big32(shx, entry + 4) != length || length > (shp.size() - at - 8) / 2)
      return -1;
    at += 8 + 2 * std::size_t{length};
  }
  // The main file ends with its last record, or a few bytes after it (too few for another
  // record's header, and never written back), its header counting either end.
  const std::uint64_t declared = std::uint64_t{Big32(shp, 24)} * 2;
  if (shp.size() - at >= 8 || (declared != at && declared != shp.size()))
    return -1;
  // A negative record count is read as no records.
  const auto count = static_cast<std::int32_t>(Little(dbf, 4, 4));
  const std::uint64_t records = count > 0 ? static_cast<std::uint64_t>(count) : 0;
  const std::uint32_t headerLength = Little(dbf, 8, 2);
  const std::uint32_t recordLength = Little(dbf, 10, 2);
  if (records != entries || headerLength + records * recordLength > dbf.size())
    return -1;
  return static_cast<std::int64_t>(entries);
}

} // namespace fuzzsupport
