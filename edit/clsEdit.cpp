#include "edit/clsEdit.h"

#include <optional>
#include <utility>
#include <vector>

#include "edit/SameEntry.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "shapefile/LayerAgreement.h"

namespace {

constexpr const char* kTitle = "図形編集";

// The extensions of the files that make up a layer, in the order every step visits them.
std::vector<std::string> LayerExtensions(bool dbfOnly) {
  if (dbfOnly)
    return {".dbf"};
  return {".shp", ".shx", ".dbf"};
}

} // namespace

clsEdit::~clsEdit() {
  ResetEdit();
}

void clsEdit::DbfFlg(bool vblnDbfFlg) noexcept {
  mDbfFlg = vblnDbfFlg;
}

void clsEdit::NotIDFlg(bool vblnNotIDFlg) noexcept {
  mNotIDFlg = vblnNotIDFlg;
}

const std::string& clsEdit::WorkPath() const noexcept {
  return mWorkPath;
}

const std::string& clsEdit::WorkName() const noexcept {
  return mWorkName;
}

const std::string& clsEdit::LoadError() const noexcept {
  return mLoadError;
}

void clsEdit::ResetEdit() noexcept {
  mEditFlg = false;
  mOpenFlg = false;
  mSelectedRec = 0;
  mWorkName.clear();
  mWorkCopiesTorn = false;
  mMainFile.reset();
  mIndexFile.reset();
  mDbfFile.reset();
}

bool clsEdit::BeginEdit(const std::string& vstrLayerName, const std::string& vstrPath) noexcept {
  ResetEdit();
  mLoadError.clear();
  if (vstrLayerName.empty())
    return false;
  try {
    mWorkName = vstrLayerName;
    mWorkPath = strWorkFolder + vstrLayerName;
    strLayerFolder = vstrPath;
    const std::string layer = strLayerFolder + mWorkName;
    const auto extensions = LayerExtensions(mDbfFlg);
    auto& files = mFiles;

    for (const auto& x : extensions) {
      if (!files.PlainFileExists(layer + x)) {
        platform::ShowMessage("ファイルが存在しません。[" + layer + x + "]", kTitle,
                              platform::MessageIcon::Warning);
        ResetEdit();
        return false;
      }
    }
    for (const auto& x : extensions) {
      if (files.IsReadOnly(layer + x)) {
        platform::ShowMessage("ファイルが読取専用になっています。[" + layer + x + "]", kTitle,
                              platform::MessageIcon::Warning);
        ResetEdit();
        return false;
      }
    }

    // Working copies that are the layer files themselves would be deleted and replaced by
    // themselves: the layer would be lost.
    for (const auto& x : extensions) {
      if (NamesSameEntry(files, layer + x, mWorkPath + x)) {
        mLoadError = "the work folder is the layer's folder";
        ResetEdit();
        return false;
      }
    }
    // The layer's own .cpg says what its table's text is in; the working copies have none.
    std::optional<std::string> cpg;
    if (files.PlainFileExists(layer + ".cpg")) {
      std::vector<std::uint8_t> bytes;
      if (!files.ReadWholeFile(layer + ".cpg", bytes)) {
        mLoadError = layer + ".cpg cannot be read";
        ResetEdit();
        return false;
      }
      cpg.emplace(bytes.begin(), bytes.end());
    }

    // Deleting a stale working copy first is only tidiness: the copy below replaces it anyway.
    for (const auto& x : extensions)
      files.DeleteFile(mWorkPath + x);
    // A working copy that was not made could leave a stale one from an earlier edit in place,
    // and an edit without its backups could not be undone at EndEdit; both refuse the edit,
    // but only after every copy was tried, so that whatever backups could be made are there.
    // Every file of a layer is only ever replaced whole (written to a temporary file and
    // renamed into place), never changed in place, so the working copies and the backups can
    // be second names of the layer files instead of copies of their bytes.
    bool allCopied = true;
    for (const auto& x : extensions) {
      allCopied = files.LinkOrCopy(layer + x, mWorkPath + x) && allCopied;
    }
    for (const auto& x : extensions) {
      allCopied = files.LinkOrCopy(layer + x, layer + "@" + x) && allCopied;
    }
    if (!allCopied) {
      mLoadError = "the working copies or the backups could not be made";
      ResetEdit();
      return false;
    }

    if (!mDbfFlg) {
      mMainFile = std::make_unique<clsMainFile>(files);
      mIndexFile = std::make_unique<clsIndexFile>(files);
    }
    mDbfFile = std::make_unique<clsDbfFile>(files);
    bool ok = (mDbfFlg ||
               (mMainFile->Init(mWorkPath + ".shp") && mIndexFile->Init(mWorkPath + ".shx"))) &&
              mDbfFile->Init(mWorkPath + ".dbf");
    if (ok)
      mDbfFile->DeclareCpg(std::move(cpg));
    ok = ok && FileRead();
    if (ok) {
      const char* disagreement = Disagreement();
      ok = *disagreement == '\0';
      if (!ok)
        mLoadError = layer + ": " + disagreement;
    }
    if (!ok) {
      if (mLoadError.empty())
        mLoadError = "the working copies could not be opened";
      ResetEdit();
      return false;
    }
    mOpenFlg = true;
    return true;
  } catch (...) {
    ResetEdit();
    return false;
  }
}

bool clsEdit::FileRead() noexcept {
  if (!HasFiles())
    return false;
  try {
    const auto refuse = [this](const char* x, std::string_view why) {
      mLoadError = mWorkPath + x + ": " + std::string(why);
      return false;
    };
    if (!mDbfFlg) {
      if (!mMainFile->FileRead())
        return refuse(".shp", mMainFile->LoadError());
      if (!mIndexFile->FileRead())
        return refuse(".shx", mIndexFile->LoadError());
    }
    if (!mDbfFile->FileRead())
      return refuse(".dbf", mDbfFile->LoadError());
    return true;
  } catch (...) {
    return false;
  }
}

const char* clsEdit::Disagreement() const noexcept {
  if (mDbfFlg)
    return "";
  if (!mMainFile || !mIndexFile || !mDbfFile)
    return "the layer is not loaded";
  return shapefile::DescribeLayerFault(
      shapefile::FindLayerFault(*mMainFile, *mIndexFile, *mDbfFile));
}

bool clsEdit::HasFiles() const noexcept {
  if (!mDbfFlg && (!mMainFile || !mIndexFile))
    return false;
  return mDbfFile != nullptr;
}

bool clsEdit::InStep() const noexcept {
  if (mDbfFlg)
    return true;
  if (!mMainFile || !mIndexFile || !mDbfFile)
    return false;
  const auto count = mMainFile->RecordCount();
  return mIndexFile->RecordCount() == count && mDbfFile->RecordCount() == count;
}

bool clsEdit::FileWrite() noexcept {
  if (!HasFiles())
    return false;
  // Three files that disagree about the features must never reach the disk.
  if (!InStep())
    return false;
  try {
    mWorkCopiesTorn = true;
    if (!mDbfFlg) {
      if (!mMainFile->FileWrite())
        return false;
      if (!mIndexFile->SetOffset())
        return false;
      if (!mIndexFile->SetBound(mMainFile->FileHeader()))
        return false;
      if (!mIndexFile->FileWrite())
        return false;
    }
    if (!mDbfFile->FileWrite())
      return false;
    mWorkCopiesTorn = false;
    return true;
  } catch (...) {
    return false;
  }
}

bool clsEdit::EndEdit(bool vblnWriteFlg) noexcept {
  bool result = false;
  try {
    result = mEditFlg ? PutInPlace(vblnWriteFlg) : true;
  } catch (...) {
    result = false;
  }
  ResetEdit();
  return result;
}

bool clsEdit::PutInPlace(bool vblnWriteFlg) {
  if (vblnWriteFlg) {
    if (!mDbfFlg) {
      if (!mMainFile)
        return false;
      try {
        mMainFile->GetBound();
      } catch (...) {
        return false;
      }
    }
    if (!FileWrite())
      return false;
  } else if (mWorkCopiesTorn) {
    // A write that failed part-way left working copies that belong to no single state.
    return false;
  }

  auto& files = mFiles;
  const std::string layer = strLayerFolder + mWorkName;
  const auto extensions = LayerExtensions(mDbfFlg);

  // Each copy replaces its layer file whole, so a layer file is never missing or half-written;
  // the backups stay until every layer file holds its working copy.
  bool allReplaced = true;
  for (const auto& x : extensions) {
    if (!files.LinkOrCopy(mWorkPath + x, layer + x)) {
      allReplaced = false;
      break;
    }
  }
  if (!allReplaced) {
    // Put every file back, the failed one too: its copy may have landed all the same.
    for (const auto& x : extensions)
      files.LinkOrCopy(layer + "@" + x, layer + x);
    return false;
  }
  for (const auto& x : extensions)
    files.DeleteFile(layer + "@" + x);
  return true;
}

template <typename MainStep>
bool clsEdit::AddFeature(MainStep addToMainFile, const std::string& strAttr) noexcept {
  if (!mOpenFlg || !mMainFile || !mIndexFile || !mDbfFile)
    return false;
  const std::int32_t len = addToMainFile();
  if (len == 0)
    return false;
  if (!mIndexFile->Add(len)) {
    mMainFile->RemoveLastRecord();
    return false;
  }
  if (!mDbfFile->Add(strAttr, mNotIDFlg)) {
    mIndexFile->Delete(mIndexFile->RecordCount());
    mMainFile->RemoveLastRecord();
    return false;
  }
  mEditFlg = true;
  return true;
}

template <typename MainStep>
bool clsEdit::EditFeature(MainStep editMainFile, const std::string& strAttr,
                          std::int32_t vlngEditIndex, bool writeAfter) noexcept {
  if (!mOpenFlg || !HasFiles())
    return false;
  try {
    // Snapshots so that a later step failing leaves the layer as it was.
    std::optional<clsMainFile> mainBefore;
    std::optional<clsIndexFile> indexBefore;
    std::optional<clsDbfFile> dbfBefore;
    if (!mDbfFlg) {
      mainBefore.emplace(*mMainFile);
      indexBefore.emplace(*mIndexFile);
    }
    if (writeAfter)
      dbfBefore.emplace(*mDbfFile);
    const auto restore = [&]() noexcept {
      if (mainBefore)
        *mMainFile = std::move(*mainBefore);
      if (indexBefore)
        *mIndexFile = std::move(*indexBefore);
      if (dbfBefore)
        *mDbfFile = std::move(*dbfBefore);
    };

    if (!mDbfFlg) {
      const std::int32_t len = editMainFile();
      if (len == 0) {
        restore();
        return false;
      }
      if (!mIndexFile->Edit(len, vlngEditIndex)) {
        restore();
        return false;
      }
    }
    if (!mDbfFile->Edit(strAttr, vlngEditIndex, mNotIDFlg)) {
      restore();
      return false;
    }
    if (writeAfter && !FileWrite()) {
      restore();
      return false;
    }
    mEditFlg = true;
    return true;
  } catch (...) {
    return false;
  }
}

bool clsEdit::AddPoint(const shapefile::MapPoint& emoPoint, const std::string& strAttr) noexcept {
  return AddFeature([&] { return mMainFile->AddPoint(emoPoint); }, strAttr);
}

bool clsEdit::EditPoint(const shapefile::MapPoint& vemoPoint, const std::string& strAttr,
                        std::int32_t vlngEditIndex) noexcept {
  return EditFeature([&] { return mMainFile->EditPoint(vemoPoint, vlngEditIndex); }, strAttr,
                     vlngEditIndex, false);
}

bool clsEdit::AddLine(std::span<const shapefile::MapPoint> colPoint,
                      const std::string& strAttr) noexcept {
  if (colPoint.empty())
    return false;
  return AddFeature([&] { return mMainFile->AddLine(colPoint); }, strAttr);
}

bool clsEdit::EditLine(std::span<const shapefile::MapPoint> colPoint, const std::string& strAttr,
                       std::int32_t vlngEditIndex) noexcept {
  return EditFeature([&] { return mMainFile->EditLine(colPoint, vlngEditIndex); }, strAttr,
                     vlngEditIndex, false);
}

bool clsEdit::AddPolygon(std::span<const shapefile::MapPoint> colPoint,
                         const std::string& strAttr) noexcept {
  if (colPoint.empty())
    return false;
  return AddFeature([&] { return mMainFile->AddPolygon(colPoint); }, strAttr);
}

bool clsEdit::EditPolygon(std::span<const shapefile::MapPoint> colPoint, const std::string& strAttr,
                          std::int32_t vlngEditIndex) noexcept {
  return EditFeature([&] { return mMainFile->EditPolygon(colPoint, vlngEditIndex); }, strAttr,
                     vlngEditIndex, true);
}

bool clsEdit::SelectFeature(const std::string& sKey, const std::string& sVal) noexcept {
  mSelectedRec = 0;
  if (!mOpenFlg || !mDbfFile)
    return false;
  mSelectedRec = mDbfFile->CurrentRec(sKey, sVal);
  return mSelectedRec > 0;
}

bool clsEdit::Delete() noexcept {
  if (!mOpenFlg || mSelectedRec <= 0)
    return false;
  const std::int32_t index = mSelectedRec;
  mSelectedRec = 0;
  // An attribute-only layer has no main file, so there is nothing to delete from.
  if (!mMainFile || !mIndexFile || !mDbfFile)
    return false;
  try {
    clsMainFile mainBefore(*mMainFile);
    clsIndexFile indexBefore(*mIndexFile);
    if (mMainFile->Delete(index) && mIndexFile->Delete(index) && mDbfFile->Delete(index)) {
      mEditFlg = true;
      return true;
    }
    *mMainFile = std::move(mainBefore);
    *mIndexFile = std::move(indexBefore);
    return false;
  } catch (...) {
    return false;
  }
}

std::int32_t clsEdit::GetCurrentRec(const std::string& vstrKey,
                                    const std::string& vstrKeyData) noexcept {
  if (!mDbfFile)
    return 0;
  return mDbfFile->CurrentRec(vstrKey, vstrKeyData);
}
