/*
 * Reads the files of a layer named point into a map from name to bytes, and puts the differences
 * between two such maps into words. SnapshotLayer enters each listed name even when the file is
 * absent, so two snapshots share their keys and DescribeDifference need only walk the first.
 */
#include "support/LayerSnapshot.h"

#include <filesystem>

#include "support/TempFolder.h"

namespace testsupport {

LayerSnapshot SnapshotLayer(const std::string& folder) {
  const std::string base = folder.ends_with("/") ? folder : folder + "/";
  LayerSnapshot snapshot;
  // Listed here, not taken from the program: a file the program forgot must still be seen.
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg", ".dbt", ".qix", ".sbn", ".sbx",
                          ".fbn", ".fbx", ".ain", ".aih", ".atx", ".ind", ".idm", ".mdx"}) {
    const std::string name = std::string("point") + ext;
    std::error_code ec;
    // The link itself is looked at, so a symbolic link under a layer name counts as absent, and a
    // missing file gives no exception because errors go to ec.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(base + name, ec))) {
      snapshot[name] = testing_support::ReadBytes(base + name);
    } else {
      snapshot[name] = std::nullopt;
    }
  }
  return snapshot;
}

std::string DescribeDifference(const LayerSnapshot& before, const LayerSnapshot& after) {
  std::string text;
  for (const auto& [name, bytes] : before) {
    const auto it = after.find(name);
    const auto& other = it == after.end() ? std::nullopt : it->second;
    if (bytes == other)
      continue;
    const auto describe = [](const auto& b) {
      return b ? std::to_string(b->size()) + " bytes" : std::string("absent");
    };
    text += name + ": " + describe(bytes) + " before, " + describe(other) + " after";
    if (bytes && other && bytes->size() == other->size())
      text += " (same size, other bytes)";
    text += "\n";
  }
  return text;
}

} // namespace testsupport
