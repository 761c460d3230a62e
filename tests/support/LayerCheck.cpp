/*
 * Judges shapefile layers from their raw bytes, without the code that wrote them. The Inspect
 * functions compare the sizes stated in each file's header with the real size and count the
 * features; InspectLayer gathers the three results, and LayerState tells whether the files are
 * whole and agree on the count. TemplateRecordsKept instead compares two layers, checking that the
 * template's records are unchanged in the second one and that the record after them has the next
 * ID. Findings come back as text meant for failure messages.
 */
#include "support/LayerCheck.h"

#include "support/TempFolder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The regular file at `path` whole (layers of 10^5 features are read often, so in one block).
std::optional<Bytes> ReadRegularFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec)))
    return std::nullopt;
  const auto size = fs::file_size(path, ec);
  if (ec)
    return std::nullopt;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    return std::nullopt;
  Bytes bytes(static_cast<std::size_t>(size));
  // An empty vector's data() may be null, so fread is not called for it. After a short read the
  // buffer shrinks to what arrived, and the size checks of the callers then work on that length.
  const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  bytes.resize(got);
  return bytes;
}

std::uint32_t Big32(const Bytes& b, std::size_t at) {
  // Each byte is widened to 32 unsigned bits before the shift, as a plain byte would become a
  // signed int. Nothing here checks the range: callers must have made sure that at + 4 bytes
  // exist.
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

std::uint32_t Little32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}

std::uint32_t Little16(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8);
}

// Reads the file, or leaves `state` saying it is absent.
std::optional<Bytes> Load(const std::string& path, LayerFileState& state) {
  auto bytes = ReadRegularFile(path);
  state.present = bytes.has_value();
  if (!bytes)
    state.detail = "absent";
  return bytes;
}

// FileLength (16-bit words, big-endian at byte 24) against the size.
bool LengthMatches(const Bytes& b, LayerFileState& state) {
  // Must come before the read at byte 24, and it also lets the callers take 100 from the size
  // without wrapping.
  if (b.size() < 100) {
    state.detail = std::to_string(b.size()) + " bytes, shorter than a header";
    return false;
  }
  // A stated length of 64 words means 128 bytes. The doubling is done in 64 bits so that a large
  // value cannot wrap round and match by chance.
  const std::uint64_t stated = std::uint64_t{Big32(b, 24)} * 2;
  if (stated != b.size()) {
    state.detail = std::to_string(b.size()) + " bytes, header says " + std::to_string(stated);
    return false;
  }
  return true;
}

} // namespace

LayerFileState InspectShp(const std::string& path) {
  LayerFileState state;
  const auto bytes = Load(path, state);
  if (!bytes || !LengthMatches(*bytes, state))
    return state;
  std::size_t pos = 100;
  std::int64_t records = 0;
  while (pos + 8 <= bytes->size()) {
    // A record is an 8-byte header plus its content, whose length in 16-bit words stands at byte 4
    // of that header. With 10 words, pos goes from 100 to 100 + 8 + 20 = 128.
    pos += 8 + std::size_t{Big32(*bytes, pos + 4)} * 2;
    ++records;
  }
  // Whole records land exactly on the end. A length that is too large overshoots it, and a rest of
  // fewer than 8 bytes stops the loop short of it.
  if (pos != bytes->size()) {
    state.detail = "records run past the end (" + std::to_string(pos) + " of " +
                   std::to_string(bytes->size()) + " bytes)";
    return state;
  }
  state.whole = true;
  state.features = records;
  state.detail = "whole, " + std::to_string(records) + " records";
  return state;
}

LayerFileState InspectShx(const std::string& path) {
  LayerFileState state;
  const auto bytes = Load(path, state);
  if (!bytes || !LengthMatches(*bytes, state))
    return state;
  // After the 100-byte header each index entry takes 8 bytes, so a file of 116 bytes has 2 entries
  // and one of 120 bytes is cut off.
  if ((bytes->size() - 100) % 8 != 0) {
    state.detail = "a partial entry at the end";
    return state;
  }
  state.whole = true;
  state.features = static_cast<std::int64_t>((bytes->size() - 100) / 8);
  state.detail = "whole, " + std::to_string(state.features) + " entries";
  return state;
}

LayerFileState InspectDbf(const std::string& path) {
  LayerFileState state;
  const auto bytes = Load(path, state);
  if (!bytes)
    return state;
  // The smallest table is a 33-byte header without fields plus the end-of-file byte, 34 bytes in
  // all. This also covers the header reads below.
  if (bytes->size() < 34) {
    state.detail = std::to_string(bytes->size()) + " bytes, shorter than an empty table";
    return state;
  }
  const std::uint32_t records = Little32(*bytes, 4);
  const std::uint32_t headerLength = Little16(*bytes, 8);
  const std::uint32_t recordLength = Little16(*bytes, 10);
  // The header is 32 bytes, then 32 for each field, then one terminator: 3 fields give 129. The
  // test for less than 33 comes first, because the unsigned subtraction would wrap.
  if (headerLength < 33 || (headerLength - 33) % 32 != 0) {
    state.detail = "HeaderLength " + std::to_string(headerLength) + " counts no whole fields";
    return state;
  }
  // The last 1 is the end-of-file byte, which is required here. With a 129-byte header and 2
  // records of 20 bytes, the file must have 129 + 40 + 1 = 170 bytes.
  const std::uint64_t expected =
      std::uint64_t{headerLength} + std::uint64_t{records} * recordLength + 1;
  if (expected != bytes->size()) {
    state.detail = std::to_string(bytes->size()) + " bytes, header says " +
                   std::to_string(expected) + " (" + std::to_string(records) + " records)";
    return state;
  }
  state.whole = true;
  state.features = records;
  state.detail = "whole, " + std::to_string(records) + " records";
  return state;
}

bool LayerState::PresentFilesWhole() const {
  for (const auto* f : {&shp, &shx, &dbf}) {
    // Absent files are passed over, so a layer with no files at all gives true; WholeAndAgreeing
    // asks for their presence separately.
    if (f->present && !f->whole)
      return false;
  }
  return true;
}

bool LayerState::WholeAndAgreeing() const {
  return AllPresent() && PresentFilesWhole() && shp.features == shx.features &&
         shx.features == dbf.features;
}

std::string LayerState::Describe() const {
  return ".shp: " + shp.detail + "\n.shx: " + shx.detail + "\n.dbf: " + dbf.detail + "\n";
}

LayerState InspectLayer(const std::string& base) {
  return {InspectShp(base + ".shp"), InspectShx(base + ".shx"), InspectDbf(base + ".dbf")};
}

} // namespace testsupport

namespace testsupport {
namespace {

// Unlike Little16, this gives 0 when the bytes are not there, so it can be used on a file whose
// size was not checked.
std::uint32_t LittleEndian16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b.size() >= at + 2 ? static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8)) : 0;
}

std::uint32_t LittleEndian32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b.size() >= at + 4 ? static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) |
                                                         (b[at + 2] << 16) | (b[at + 3] << 24))
                            : 0;
}

// Whether `layer` holds the `length` bytes of `templ` from `from`, at `at`.
bool SameRange(const std::vector<std::uint8_t>& templ, std::size_t from,
               const std::vector<std::uint8_t>& layer, std::size_t at, std::size_t length) {
  // Both sizes are tested before the iterators are formed, as std::equal checks no bounds. A
  // length of 0 within both files counts as the same.
  return templ.size() >= from + length && layer.size() >= at + length &&
         std::equal(templ.begin() + static_cast<std::ptrdiff_t>(from),
                    templ.begin() + static_cast<std::ptrdiff_t>(from + length),
                    layer.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace

std::string TemplateRecordsKept(const std::string& templateBase, const std::string& layerBase) {
  std::string problems;
  for (const char* ext : {".shp", ".shx"}) {
    const auto t = testing_support::ReadBytes(templateBase + ext);
    const auto l = testing_support::ReadBytes(layerBase + ext);
    // Only the bytes after the 100-byte headers are compared, since the lengths stated there
    // change when records are added. Anything the layer has beyond the template's size is
    // accepted.
    if (t.size() < 100 || !SameRange(t, 100, l, 100, t.size() - 100)) {
      problems += std::string(ext) + ": the template's records are not all there as they were\n";
    }
  }
  const auto t = testing_support::ReadBytes(templateBase + ".dbf");
  const auto l = testing_support::ReadBytes(layerBase + ".dbf");
  const std::uint32_t count = LittleEndian32(t, 4);
  const std::uint32_t tHeader = LittleEndian16(t, 8), lHeader = LittleEndian16(l, 8);
  const std::uint32_t recordLength = LittleEndian16(t, 10);
  // The two headers may differ in length, so each file's records are found from its own. A record
  // length of 0, which a file too short to hold one also gives, counts as a problem; otherwise the
  // comparison would cover no bytes and pass.
  if (recordLength == 0 || LittleEndian16(l, 10) != recordLength ||
      !SameRange(t, tHeader, l, lHeader, static_cast<std::size_t>(count) * recordLength)) {
    problems += ".dbf: the template's records are not all there as they were\n";
  } else {
    // The first field of the next record: the ID after the template's last.
    const std::size_t idWidth = t.size() > 48 ? t[32 + 16] : 0;
    // The added 1 skips the deletion flag that starts each record. With a 65-byte header and 2
    // records of 11 bytes, the new ID starts at 65 + 22 + 1 = 88. Its width is the length byte of
    // the first field descriptor, 16 bytes into the entry at 32.
    const std::size_t at = lHeader + static_cast<std::size_t>(count) * recordLength + 1;
    std::string id = l.size() >= at + idWidth
                         ? std::string(l.begin() + static_cast<std::ptrdiff_t>(at),
                                       l.begin() + static_cast<std::ptrdiff_t>(at + idWidth))
                         : std::string();
    // Numbers are padded with spaces on the left. If the field is all blanks, the search gives
    // npos and the whole text is erased, so the comparison below reports an empty ID.
    id.erase(0, id.find_first_not_of(' '));
    if (id != std::to_string(count + 1)) {
      problems +=
          ".dbf: the new record's ID is \"" + id + "\", not " + std::to_string(count + 1) + "\n";
    }
  }
  // An empty text means that no check found a problem.
  return problems;
}

} // namespace testsupport
