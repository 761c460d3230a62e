#pragma once
// The files of a user's layer as bytes, to tell whether a run left them exactly as they were.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

/// Each file of a layer (point.shp, .shx, .dbf, .prj, .cpg, .dbt and the index files GIS
/// software makes beside it) in a folder: its bytes, or nothing when no regular file is there.
using LayerSnapshot = std::map<std::string, std::optional<std::vector<std::uint8_t>>>;

/// The layer files in `folder` (with or without a trailing "/").
LayerSnapshot SnapshotLayer(const std::string& folder);

/// One line per file that differs, for failure messages; empty when the two are the same.
std::string DescribeDifference(const LayerSnapshot& before, const LayerSnapshot& after);

} // namespace testsupport
