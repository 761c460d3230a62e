#pragma once
// Judging a layer's files from their bytes alone, as a reader that trusts nothing would: is each
// file whole (its own header accounts for every byte), how many features does it hold, and do
// the three files agree.

#include <cstdint>
#include <string>

namespace testsupport {

/// One layer file as found on disk.
struct LayerFileState {
  bool present = false;      ///< a regular file is there
  bool whole = false;        ///< its header accounts for exactly every byte
  std::int64_t features = 0; ///< records it holds (meaningful when whole)
  std::string detail;        ///< what was found, for failure messages
};

/// .shp: FileLength * 2 == size, and the records after the header end exactly at the end.
LayerFileState InspectShp(const std::string& path);
/// .shx: FileLength * 2 == size; one 8-byte entry per feature after the header.
LayerFileState InspectShx(const std::string& path);
/// .dbf: 32 + 32 * fields + 1 + RecordCount * RecordLength + 1 == size, with the fields counted
/// from HeaderLength, which must be 32 * fields + 33.
LayerFileState InspectDbf(const std::string& path);

/// The three files of the layer at `base` (path without extension).
struct LayerState {
  LayerFileState shp, shx, dbf;

  bool AllPresent() const { return shp.present && shx.present && dbf.present; }
  bool NonePresent() const { return !shp.present && !shx.present && !dbf.present; }
  /// Every file that is present is whole.
  bool PresentFilesWhole() const;
  /// All three present, whole and holding the same number of features.
  bool WholeAndAgreeing() const;
  /// One line per file, for failure messages.
  std::string Describe() const;
};

LayerState InspectLayer(const std::string& base);

} // namespace testsupport

namespace testsupport {

/// Whether the layer at `layerBase` begins with every record of the template at `templateBase`,
/// byte for byte in all three files (.dbf records compared from each file's header length on),
/// and numbers the feature after them template count + 1. Empty when so; otherwise what differs.
std::string TemplateRecordsKept(const std::string& templateBase, const std::string& layerBase);

} // namespace testsupport
