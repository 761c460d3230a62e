# The file system and the work folder an edit is given are the ones it uses.

fault 23s "the edit makes its working copies beside the current folder, not in its work folder" \
  "clsEdit_test:EditTest.AfterEndEditWorkNameIsEmptyAndWorkPathStays"
mutant_23s() {
  subst edit/clsEdit.cpp \
    '    mWorkPath = strWorkFolder + vstrLayerName;' \
    '    mWorkPath = vstrLayerName;'
}

fault 23t "the edit loads and writes its files through the native file system, not its own" \
  "clsEdit_test:EditTest.EditPolygonWhoseWriteFailsIsUndone"
mutant_23t() {
  subst edit/clsEdit.cpp \
    '      mMainFile = std::make_unique<clsMainFile>(files);' \
    '      mMainFile = std::make_unique<clsMainFile>(platform::NativeFileSystem());'
  subst edit/clsEdit.cpp \
    '      mIndexFile = std::make_unique<clsIndexFile>(files);' \
    '      mIndexFile = std::make_unique<clsIndexFile>(platform::NativeFileSystem());'
  subst edit/clsEdit.cpp \
    '    mDbfFile = std::make_unique<clsDbfFile>(files);' \
    '    mDbfFile = std::make_unique<clsDbfFile>(platform::NativeFileSystem());'
}

fault 23u "the workspace swaps the layer through the native file system, not its own" \
  "posix_power_cut_test"
mutant_23u() {
  subst driver/Workspace.cpp \
    '  swap_.emplace(fs_, userFolder_, LayerSwap::WorkFolders::Keep);' \
    '  swap_.emplace(platform::NativeFileSystem(), userFolder_, LayerSwap::WorkFolders::Keep);'
}
