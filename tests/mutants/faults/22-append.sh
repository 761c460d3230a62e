# A registration copies the records of the layer it starts from and appends the new ones, holding
# neither.

fault 22a "points kept aside between the table and the main file lose a block at a block boundary" \
  "PointLayerAppend_test:PointLayerAppend.WritesWhatAnEditOfTheLoadedLayerWrites ScratchSpool_test"
mutant_22a() {
  subst platform/ScratchSpool.h \
    '    if (buffer_.size() == buffered_ && !Spill())' \
    '    if (buffer_.size() == buffered_ && (buffer_.clear(), false))'
}

fault 22b "the .shp header patch forgets the new file length" \
  "PointLayerAppend_test:PointLayerAppend.WritesWhatAnEditOfTheLoadedLayerWrites"
mutant_22b() {
  subst shapefile/PointLayerAppend.cpp \
    '    mainHeader.FileLength = static_cast<std::int32_t>(mainWords);' \
    '    // FileLength left as read'
}

fault 22c "the .dbf header keeps the old record count" \
  "PointLayerAppend_test:PointLayerAppend.WritesWhatAnEditOfTheLoadedLayerWrites"
mutant_22c() {
  subst shapefile/PointLayerAppend.cpp \
    '    StoreLE<std::int32_t>(&tableHead[4], static_cast<std::int32_t>(total));' \
    '    // record count left as read'
}

fault 22d "the copy of the old .shp records stops one record short" \
  "PointLayerAppend_test:PointLayerAppend.WritesWhatAnEditOfTheLoadedLayerWrites"
mutant_22d() {
  subst shapefile/PointLayerAppend.cpp \
    '          {{}, shp.get(), clsMainFileHeader::kSize, facts.recordsEnd - clsMainFileHeader::kSize});' \
    '          {{}, shp.get(), clsMainFileHeader::kSize, facts.recordsEnd - clsMainFileHeader::kSize - 28});'
}

fault 22e "register-points holds every point in memory between the table and the main file" \
  "PointLayerAppend_memory_test"
mutant_22e() {
  subst platform/ScratchSpool.h \
    '    if (buffer_.size() == buffered_ && !Spill())' \
    '    if (false)'
}

fault 22f "the .shx entries are not checked against each other before the records are copied" \
  "PointLayerAppend_test:PointLayerAppend.LayersWhoseFilesDisagreeAreRefused"
mutant_22f() {
  subst shapefile/PointLayerAppend.cpp \
    '          wrong |= (at != offset) | (length < 0);' \
    '          wrong |= (at < 0) | (length < 0);'
}

# The .shx entries of a block of points are compared as they lie, both halves of each entry.
fault 22u "a block of point entries is taken on its lengths alone, wherever its offsets point" \
  "PointLayerAppend_test:PointLayerAppend.LayersWhoseFilesDisagreeAreRefused"
mutant_22u() {
  subst shapefile/PointLayerAppend.cpp \
    '    differs |= want ^ have;' \
    '    differs |= (want ^ have) >> 32;'
}

fault 22v "a block of point entries is taken on its offsets alone, whatever its lengths say" \
  "PointLayerAppend_test:PointLayerAppend.LayersWhoseFilesDisagreeAreRefused"
mutant_22v() {
  subst shapefile/PointLayerAppend.cpp \
    '    differs |= want ^ have;' \
    '    differs |= (want ^ have) & 0xFFFFFFFFu;'
}

fault 22w "point entries whose offsets pass 2^31 words are compared cut to 32 bits" \
  "PointLayerAppend_test:PointLayerAppend.EntriesPastTheLastOffsetAnEntryCanHoldAreRefused"
mutant_22w() {
  subst shapefile/PointLayerAppend.cpp \
    '  if (offset + kPointRecordWords * n > std::numeric_limits<std::int32_t>::max())' \
    '  if (false)'
}

fault 22g "an appended record's ID does not follow the one appended before it" \
  "PointLayerAppend_test:PointLayerAppend.WritesWhatAnEditOfTheLoadedLayerWrites"
mutant_22g() {
  subst shapefile/clsDbfFile.cpp \
    '    mLastAppendedId = std::move(record.front().second);' \
    '    // the ID appended is forgotten'
}

# An item that could not be kept aside (no scratch file to be had) is said to be kept.
fault 27q "a spool that cannot keep an item says it did" \
  "ScratchSpool_test"
mutant_27q() {
  subst platform/ScratchSpool.h \
    $'    if (buffer_.size() == buffered_ && !Spill())\n      return Fail();\n' \
    $'    if (buffer_.size() == buffered_ && !Spill())\n      return Fail(), true;\n'
}
