# What a registration stores: every value checked against its field as the table stores it, the
# layer a run adds to chosen under the lock, and never one lost.

fault 20a "register-points measures names in UTF-8 bytes, not in the table's code page" \
  "stored_values_test:StoredValues.NamesAreMeasuredInTheTablesCodePage"
mutant_20a() {
  subst driver/RegisterPoints.cpp \
    'if (const std::size_t bytes = Cp932Size(p.name); bytes > cp932Bytes) {' \
    'if (const std::size_t bytes = p.name.size(); bytes > cp932Bytes) {'
}

fault 20b "--append decides between template and layer before the lock (new user)" \
  "stored_values_test:StoredValues.AppendRunsAtOnceForANewUserKeepEveryPoint*3"
mutant_20b() {
  subst driver/Registrar.cpp \
    '        outcome != Outcome::Registered || !append_)' \
    '        outcome != Outcome::Registered || true)'
}

fault 20c "register-points' width check forgets the most negative northing" \
  "stored_values_test:StoredValues.NumbersWiderThanTheirFieldsAreRefusedWithTheirLine"
mutant_20c() {
  subst driver/RegisterPoints.cpp \
    $'    if (x < smallestX.number)\n      smallestX = {x, std::string(p.xText)};\n' \
    ''
}

fault 20e "--append over a layer with a file missing starts again from the template" \
  "stored_values_test:StoredValues.AppendRefusesAnIncompleteOrUnreadableLayer"
mutant_20e() {
  subst driver/Registrar.cpp \
    $'      why = texts::Say(texts::Key::LayerIncomplete, {texts::Say(texts::Key::LayerFile, {missing})});\n      return Outcome::NotRegistered;' \
    $'      break;'
}

fault 20f "a template whose first field is TENNAME or text takes the ID there" \
  "stored_values_test:StoredValues.ATemplateWhoseFirstFieldCannotTakeTheIdIsRefused"
mutant_20f() {
  subst driver/TemplateLayer.cpp \
    '  if (!IsNumeric(first) || written) {' \
    '  if (false) {'
}

fault 20g "a point name that code page 932 gives back changed (¥) is stored" \
  "stored_values_test:StoredValues.NamesReadBackAsTypedOrAreRefused CodePage932_test"
mutant_20g() {
  subst platform/CodePage932.cpp \
    '      if (back != c && !(windowsMappings && code != kNoCode && IsWindowsCp932Mapping(c)))' \
    '      if (back != c && !(code != kNoCode && IsWindowsCp932Mapping(c)) && false)'
}

fault 20h "xy2bl prints points that convert to positions off the globe" \
  "xy2bl_test:Xy2bl.ReportsBadLinesWithTheirNumberAndGoesOn"
mutant_20h() {
  subst tools/xy2bl/main.cpp \
    '    if (!basConvert::IsOnTheGlobe(B, L)) {' \
    '    if (false) {'
}

fault 20i "a template's sizes are not checked against one another before it is read" \
  "stored_values_test:StoredValues.TemplateFaultsAreNamedAndMakeNoFolder"
mutant_20i() {
  subst driver/TemplateLayer.cpp \
    '  if (!SizesAgree(base, file, why))' \
    '  if (false)'
}

fault 20j "a template whose .shx disagrees with its .shp is found only once staged" \
  "stored_values_test:StoredValues.TemplateFaultsAreNamedAndMakeNoFolder"
mutant_20j() {
  subst driver/TemplateLayer.cpp \
    '  if (fault != shapefile::LayerFault::None) {' \
    '  if (false) {'
}

fault 20d "the dBASE writer copies a long run of records from the file across a gap" \
  "clsDbfFile_write_test"
mutant_20d() {
  subst shapefile/clsDbfFile.cpp \
    '               colRecord[j].index == colRecord[j - 1].index + 1)' \
    '               true)'
}

fault 20k "a layer may grow past the 2^31 - 1 words a .shp length and .shx offset can count" \
  "FormatLimits_test"
mutant_20k() {
  subst shapefile/FormatLimits.cpp \
    '  if (added > (kMaxFileWords - mainWords) / kPointRecordWords)' \
    '  if (added > (kMaxFileWords * 2 - mainWords) / kPointRecordWords)'
}

fault 20l "messages quote a value whole, however long" \
  "Texts_test stored_values_test:StoredValues.MessagesQuoteValuesInPart"
mutant_20l() {
  subst messages/Texts.cpp \
    '    if (characters == kQuotedCharacters)' \
    '    if (characters == kQuotedCharacters && false)'
}
