# The layer as GIS software reads it: index files, the encoding it declares, its memo file,
# and refusals that name the real cause.

# A stale .qix beside the new layer hides the new points from every spatial filter.
fault 42a "index files take no part in the change: the old ones stay beside the new layer" \
  "gis_readers_test crash_test crash_steps_test posix_power_cut_test make_template_faults_test:MakeTemplate.WritesTheTemplateAndNothingElse"
mutant_42a() {
  subst driver/Workspace.h \
    $'    ".shp", ".shx", ".dbf", ".prj", ".cpg", ".dbt", ".qix", ".sbn", ".sbx",\n    ".fbn", ".fbx", ".ain", ".aih", ".atx", ".ind", ".idm", ".mdx"};' \
    $'    ".shp", ".shx", ".dbf", ".prj", ".cpg", ".dbt"};'
  subst driver/Workspace.h \
    'inline constexpr std::array<std::string_view, 17> kLayerExtensions' \
    'inline constexpr std::array<std::string_view, 6> kLayerExtensions'
}

fault 42b "a template's index files are copied into the new layer" \
  "gis_readers_test:GisReaders.IndexFilesGoAndComeBackWithTheOldLayer"
mutant_42b() {
  subst driver/Workspace.cpp \
    '    if (IsIndexFile(ext) || ext == ".cpg")' \
    '    if (ext == ".cpg")'
}

fault 42c "the template's .cpg is copied as it is, or none when it has none" \
  "gis_readers_test:GisReaders.TheLayerAlwaysSaysItsEncoding"
mutant_42c() {
  subst driver/Workspace.cpp \
    '    if (IsIndexFile(ext) || ext == ".cpg")' \
    '    if (IsIndexFile(ext))'
  subst driver/Workspace.cpp \
    '  if (!fs.WriteWholeFile(staged + Layer() + ".cpg",' \
    '  if (false && !fs.WriteWholeFile(staged + Layer() + ".cpg",'
}

fault 42d "the table keeps the template's language byte" \
  "gis_readers_test:GisReaders.TheLayerAlwaysSaysItsEncoding"
mutant_42d() {
  subst shapefile/PointLayerAppend.cpp \
    '      tableHead[29] = *languageDriver;' \
    '      tableHead[29] = tableHead[29];'
}

fault 42e "the .dbt is left behind: the new table points at memo blocks that are not there" \
  "gis_readers_test:GisReaders.AMemoFileTravelsWithItsTable"
mutant_42e() {
  subst driver/Workspace.h \
    '    ".shp", ".shx", ".dbf", ".prj", ".cpg", ".dbt", ".qix",' \
    '    ".shp", ".shx", ".dbf", ".prj", ".cpg", ".dbx", ".qix",'
}

fault 42f "a template of another shape type is weighed as points first" \
  "gis_readers_test:GisReaders.RefusalsNameTheRealCause"
mutant_42f() {
  subst driver/TemplateLayer.cpp \
    '  if (const auto type = MainShapeType(fs, base + ".shp"); type && *type != kPointShapeType) {' \
    '  if (const auto type = MainShapeType(fs, base + ".shp"); false && type) {'
}

fault 42g "a deleted last record is said to have no ID" \
  "gis_readers_test:GisReaders.RefusalsNameTheRealCause"
mutant_42g() {
  subst driver/TemplateLayer.cpp \
    '                           ? texts::Key::LastRecordDeleted' \
    '                           ? texts::Key::LastRecordNoId'
}

fault 42h "a text that does not fit is measured without the table's encoding in the message" \
  "registration_safety_test:RegistrationSafety.ValuesWiderThanTheTemplateFieldsAreABadCommandLine stored_values_test:StoredValues.AUtf8TableMeasuresNamesInUtf8"
mutant_42h() {
  subst driver/TemplateLayer.cpp \
    '  } else if (size != SIZE_MAX) {' \
    '  } else if (false) {'
}

# On Windows a GIS showing an indexed layer holds its .qix: removing it fails, and so did the run.
fault 42i "an index file held open is not emptied in place: the run cannot be registered" \
  "gis_readers_test:GisReaders.AnIndexHeldOpenIsEmptiedInPlace"
mutant_42i() {
  subst driver/InPlaceChange.cpp \
    '      if (!RemoveName(fs_, path) && !EmptyHeldIndex(fs, path))' \
    '      if (!RemoveName(fs_, path))'
}

# A way back killed before it put the index back, and the layer indexed again since: refusing to
# take the aside index back over the new one leaves the user stuck for good.
fault 42j "the way back refuses an aside index whose name another index took meanwhile" \
  "gis_readers_test:*TakenBack* crash_test"
mutant_42j() {
  subst driver/LayerSwap.cpp \
    'if (IsIndexFile(ext) && fs.Kind(userFolder_ + name) == EntryKind::File &&' \
    'if (false && IsIndexFile(ext) && fs.Kind(userFolder_ + name) == EntryKind::File &&'
}
