#include "support/LayerCheck.h"

#include <cstdio>
#include <filesystem>
#include <optional>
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
  const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  bytes.resize(got);
  return bytes;
}

std::uint32_t Big32(const Bytes& b, std::size_t at) {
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
  if (b.size() < 100) {
    state.detail = std::to_string(b.size()) + " bytes, shorter than a header";
    return false;
  }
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
    pos += 8 + std::size_t{Big32(*bytes, pos + 4)} * 2;
    ++records;
  }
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
  if (bytes->size() < 34) {
    state.detail = std::to_string(bytes->size()) + " bytes, shorter than an empty table";
    return state;
  }
  const std::uint32_t records = Little32(*bytes, 4);
  const std::uint32_t headerLength = Little16(*bytes, 8);
  const std::uint32_t recordLength = Little16(*bytes, 10);
  if (headerLength < 33 || (headerLength - 33) % 32 != 0) {
    state.detail = "HeaderLength " + std::to_string(headerLength) + " counts no whole fields";
    return state;
  }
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
