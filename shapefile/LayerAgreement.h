#pragma once
// Whether the three files of a layer describe the same features: what an edit and a
// registration both require before they trust a layer.

#include <cstdint>

class clsMainFile;
class clsIndexFile;
class clsDbfFile;

namespace shapefile {

/// The first way in which the files of a layer disagree.
enum class LayerFault {
  None,         ///< they agree
  NotLoaded,    ///< a file is not loaded
  IndexCount,   ///< the .shx holds another number of entries than the .shp records
  TableCount,   ///< the .dbf holds another number of records than the .shp
  ShapeTypes,   ///< the .shx and the .shp differ in shape type
  IndexEntries, ///< an entry of the .shx gives another offset or length than its record
  MainLength,   ///< the FileLength of the .shp header is not the file's length
  IndexLength,  ///< the FileLength of the .shx header is not the file's length
};

/// The first disagreement of the loaded `main`, `index` and `table`, in the order of
/// LayerFault; LayerFault::None when they agree.
LayerFault FindLayerFault(const clsMainFile& main, const clsIndexFile& index,
                          const clsDbfFile& table) noexcept;

/// The fault in English words ("the .shx and the .shp differ in shape type"); empty for None.
const char* DescribeLayerFault(LayerFault fault) noexcept;

/// The extension (".shp", ".shx", ".dbf") of the file the fault is found in.
const char* FileOfLayerFault(LayerFault fault) noexcept;

} // namespace shapefile
