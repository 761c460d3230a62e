# The shapefile engine: record offsets, the automatic ID.

fault 3 "automatic ID numbered +2 past the last ID instead of +1" \
  "clsDbfFile_test register_point_test register_points_test concurrency_test crash_test"
mutant_3() {
  subst shapefile/clsDbfFile.cpp \
    'std::string id = shapefile::FormatId(*number + 1);' \
    'std::string id = shapefile::FormatId(*number + 2);'
}

fault 5 ".shx offsets one 16-bit word too far (SetOffset adds 1)" \
  "clsIndexFile_test clsEdit_test layer_layouts_test"
mutant_5() {
  subst shapefile/clsIndexFile.cpp \
    $'  for (auto& record : colRecord) {\n    record.Offset = static_cast<std::int32_t>(offset);\n' \
    $'  for (auto& record : colRecord) {\n    record.Offset = static_cast<std::int32_t>(offset + 1);\n'
}

fault 6 "dBASE record read one byte late (FileRecordOffset + 1)" \
  "clsDbfFile_test clsDbfFile_write_test layer_layouts_test"
mutant_6() {
  subst shapefile/clsDbfFile.cpp \
    '  return mFirstRecordOffset + std::uint64_t{index} * mRecordBytes;' \
    '  return mFirstRecordOffset + std::uint64_t{index} * mRecordBytes + 1;'
}
