#pragma once
// One edit of a layer (.shp, .shx, .dbf sharing a name in one folder), from BeginEdit to
// EndEdit: working copies in the work folder the edit is given, "@" backups beside the layer
// files, and feature operations that keep the three files in step.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "shapefile/MapPoint.h"
#include "shapefile/clsDbfFile.h"
#include "shapefile/clsIndexFile.h"
#include "shapefile/clsMainFile.h"

namespace platform {
class FileSystem;
}

class clsEdit {
public:
  /// An edit whose every file operation goes through `files`, which must outlive it, and
  /// whose working copies are made in `vstrWorkFolder` (ending with a separator, since names
  /// are formed by plain concatenation; empty: the current folder).
  clsEdit(platform::FileSystem& files, std::string vstrWorkFolder) noexcept
      : mFiles(files), strWorkFolder(std::move(vstrWorkFolder)) {}
  ~clsEdit(); // drops any open edit without writing
  clsEdit(const clsEdit&) = delete;
  clsEdit& operator=(const clsEdit&) = delete;

  /// True: the layer is attribute-only (.dbf alone). Set before BeginEdit.
  void DbfFlg(bool vblnDbfFlg) noexcept;
  /// True: the attribute table does not number its first field itself.
  void NotIDFlg(bool vblnNotIDFlg) noexcept;
  /// The work folder + layer name, without extension: the working copies' common path.
  const std::string& WorkPath() const noexcept;
  /// The layer name of the open edit; empty when none is open.
  const std::string& WorkName() const noexcept;

  /// Opens layer `vstrLayerName` in folder `vstrPath` (ending with "/"). Shows a warning and
  /// returns false when a layer file is missing or read-only. Also false, without a message and
  /// with LoadError saying why: when the work folder is the layer's folder (nothing is touched);
  /// when a file cannot be loaded or declares an encoding the table cannot be in; when the
  /// files disagree (the .shx entries with the .shp records, either FileLength with its file,
  /// the record counts of the three).
  bool BeginEdit(const std::string& vstrLayerName, const std::string& vstrPath) noexcept;
  /// Why the last BeginEdit failed without a message; empty after a successful one.
  const std::string& LoadError() const noexcept;
  /// Closes the edit; when something changed, writes the working copies (if `vblnWriteFlg`)
  /// and puts them in place of the layer files. False when nothing could be put in place.
  bool EndEdit(bool vblnWriteFlg) noexcept;

  bool AddPoint(const shapefile::MapPoint& emoPoint, const std::string& strAttr) noexcept;
  bool EditPoint(const shapefile::MapPoint& vemoPoint, const std::string& strAttr,
                 std::int32_t vlngEditIndex) noexcept;
  bool AddLine(std::span<const shapefile::MapPoint> colPoint, const std::string& strAttr) noexcept;
  bool EditLine(std::span<const shapefile::MapPoint> colPoint, const std::string& strAttr,
                std::int32_t vlngEditIndex) noexcept;
  bool AddPolygon(std::span<const shapefile::MapPoint> colPoint,
                  const std::string& strAttr) noexcept;
  bool EditPolygon(std::span<const shapefile::MapPoint> colPoint, const std::string& strAttr,
                   std::int32_t vlngEditIndex) noexcept;
  /// Selects the first feature whose field `sKey` holds `sVal`; true when one was found.
  bool SelectFeature(const std::string& sKey, const std::string& sVal) noexcept;
  /// Deletes the selected feature from all three files and clears the selection.
  bool Delete() noexcept;
  /// Writes the three working copies from memory (.shp, .shx, then .dbf).
  bool FileWrite() noexcept;
  /// The number of the first feature whose field `vstrKey` holds `vstrKeyData`, 0 for none.
  std::int32_t GetCurrentRec(const std::string& vstrKey, const std::string& vstrKeyData) noexcept;

private:
  bool FileRead() noexcept;
  void ResetEdit() noexcept;

  /// Whether the file objects the layer kind needs are there.
  bool HasFiles() const noexcept;
  /// Whether the main file, the index and the attribute table hold the same number of features.
  bool InStep() const noexcept;
  /// What the loaded files disagree about, as a reason; empty when they agree.
  const char* Disagreement() const noexcept;
  /// EndEdit's work once something changed: write (if asked), then replace the layer files.
  bool PutInPlace(bool vblnWriteFlg);
  /// Runs the main-file step of an add, then the index and attribute steps, undoing the
  /// earlier steps when a later one fails.
  template <typename MainStep>
  bool AddFeature(MainStep addToMainFile, const std::string& strAttr) noexcept;
  /// As AddFeature for a replacement; with `writeAfter` the working copies are written too.
  template <typename MainStep>
  bool EditFeature(MainStep editMainFile, const std::string& strAttr, std::int32_t vlngEditIndex,
                   bool writeAfter) noexcept;

  platform::FileSystem& mFiles;
  std::unique_ptr<clsMainFile> mMainFile;
  std::unique_ptr<clsIndexFile> mIndexFile;
  std::unique_ptr<clsDbfFile> mDbfFile;
  bool mEditFlg = false;
  bool mOpenFlg = false;
  std::int32_t mSelectedRec = 0;
  std::string mWorkName;
  std::string mWorkPath;
  std::string strWorkFolder;
  std::string strLayerFolder;
  bool mNotIDFlg = false;
  bool mDbfFlg = false;
  /// True from the start of a FileWrite until it completes: the working copies on disk may
  /// then mix two states, and must not be put in place as they stand.
  bool mWorkCopiesTorn = false;
  std::string mLoadError;
};
