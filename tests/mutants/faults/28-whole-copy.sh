# A layer file made from a whole copy of the file it grows from: the new head written over the
# copy's start, the copy cut where the kept records end, the new records behind.

fault 28a "a whole copy is not cut where the kept stretch ends (what followed it stays behind)" \
  "PointLayerAppend_test:PointLayerAppend.WritesWhatAnEditOfTheLoadedLayerWrites file_policies_test"
mutant_28a() {
  subst platform/FileSystem.cpp \
    '            ((!cut && after.empty()) || file->Seek(keep)) && (!cut || file->SetEnd()) &&' \
    '            ((!cut && after.empty()) || file->Seek(keep)) &&'
}

fault 28b "the new head is not written over a whole copy" \
  "PointLayerAppend_test:PointLayerAppend.WritesWhatAnEditOfTheLoadedLayerWrites file_policies_test"
mutant_28b() {
  subst platform/FileSystem.cpp \
    '  written = (before.empty() || file->Write(before)) &&' \
    '  written = true &&'
}

fault 28c "a whole copy is patched at the position the copy left, not at its start" \
  "file_policies_test"
mutant_28c() {
  subst platform/PosixFileSystem.cpp \
    '      ok = CopyWhole(fd, from) && file->Seek(0);' \
    '      ok = CopyWhole(fd, from);'
}

fault 28d "an append trusts a layer checked before, whatever records its table has now" \
  "PointLayerAppend_test:PointLayerAppend.ALayerCheckedAlreadyIsNotCheckedAgain"
mutant_28d() {
  subst shapefile/PointLayerAppend.cpp \
    '                       checked->records == records && records >= 0;' \
    '                       records >= 0;'
}
