# What register-points, xy2bl and bl2xy do to be fast must not change what they give.

# The digest of a book read twice leaves out all but the first word of its last bytes: a book
# changed there between its check and its registration passes for the same.
fault 25a "the book's digest leaves out its last bytes past their first word" \
  "register_points_test:RegisterPoints.ABookChanged*"
mutant_25a() {
  subst driver/RegisterPoints.cpp \
    '      lanes[i] = Mix(lanes[i], Word(last + 8 * i));' \
    '      lanes[i] = Mix(lanes[i], Word(last));'
}

# The first block of table records made ahead is made again over by the second before it is
# written: the table loses records.
fault 25b "the first block of records made ahead is lost" \
  "PointLayerAppend_test:PointLayerAppend.WritesWhatAnEditOfTheLoadedLayerWrites"
mutant_25b() {
  subst shapefile/RecordBlocks.h \
    $'      started_ = true;\n      StartMaker();\n      Ask();\n' \
    $'      started_ = true;\n      StartMaker();\n      Ask();\n      Settle();\n      Ask();\n'
}

# A block of records made ahead that could not be made is written all the same.
fault 25c "a record made ahead that cannot be made goes unnoticed" \
  "PointLayerAppend_test:PointLayerAppend.APointThatCannotBeMadeFailsTheAppend"
mutant_25c() {
  subst shapefile/RecordBlocks.h \
    $'    if (!Settle())\n      return false;\n    std::swap' \
    $'    Settle();\n    std::swap'
}

# Only the ASCII of a book is looked at when telling its encoding: a Shift_JIS book is read as
# UTF-8.
fault 25d "the non-ASCII stretches of a book are not checked as UTF-8" \
  "textinput_test:Utf8Check.* register_points_test:RegisterPoints.ReadsAShiftJisBook*"
mutant_25d() {
  subst textinput/Encoding.cpp \
    $'    if (!platform::IsValidUtf8(std::string_view(stretch, static_cast<std::size_t>(p - stretch))))\n      return false;\n' \
    $'    (void)stretch;\n'
}

# The argument reduction of sine and cosine floors by truncating: negative angles fall into the
# wrong quadrant.
fault 25e "sine and cosine reduce a negative angle by its integer part, not its floor" \
  "PortableMath_test"
mutant_25e() {
  subst convert/Lanes.h \
    $'  if (k > v)\n    k -= 1;\n' \
    $'\n'
}

# SinCos places the series of the second quadrant the wrong way round.
fault 25f "SinCos gives the cosine of the second quadrant with the wrong sign" \
  "PortableMath_test:PortableMath.SinCosGivesWhatSinAndCosGive"
mutant_25f() {
  subst convert/PortableMathKernels.h \
    '  cosine = Select((quadrant == 1) | (quadrant == 2), -placedCosine, placedCosine);' \
    '  cosine = Select(quadrant == 2, -placedCosine, placedCosine);'
}

# The reading thread's verdict on a line's numbers is dropped: a bad number passes the check.
fault 25g "a line's numbers read ahead are not checked" \
  "register_points_test:RegisterPoints.OneBadLine*"
mutant_25g() {
  subst driver/FieldBook.cpp \
    '  if (read) {
    value = *read;' \
    '  if (true) {
    value = read.value_or(0);'
}

# A plain decimal one character wider than its field is taken.
fault 25h "a plain decimal one wider than its numeric field is not refused" \
  "NumberText_test:FormatNumericField.*"
mutant_25h() {
  subst shapefile/NumberText.cpp \
    '  if (size > width)' \
    '  if (size > width + 1)'
}

# Decimals of more significant digits than a double holds exactly are read the quick way, by
# the layer's checks and the batch converters alike: some come out a last bit off what from_chars
# reads.
fault 25i "plain decimals of 16 and 17 significant digits are read without from_chars" \
  "MapPoint_test:ParsePlainDecimal.* xy2bl_numbers_test:Xy2blNumbers.ReadsEveryFormAsFromChars"
mutant_25i() {
  subst shapefile/DecimalText.cpp \
    '  if (digitChars == 0 || digitChars - leadingZeros > 15 || decimals > 22)' \
    '  if (digitChars == 0 || digitChars - leadingZeros > 17 || decimals > 22)'
}

# Whole degrees of three digits written without to_chars lose their hundreds.
fault 25k "whole numbers of three digits are written one hundred short" \
  "xy2bl_numbers_test:Xy2blNumbers.WritesEveryAngleAsToChars"
mutant_25k() {
  subst tools/batch/Numbers.cpp \
    "    *p++ = static_cast<char>('0' + integer / 100);" \
    "    *p++ = static_cast<char>('0' + integer / 100 - 1);"
}

# With no scratch file to keep the check's conversions in, the registration takes the lines
# for no points instead of converting them again.
fault 25l "the points are not converted again when their conversions could not be kept" \
  "register_points_test:RegisterPoints.RegistersTheSameLayerWithNoScratchFile"
mutant_25l() {
  subst driver/RegisterPoints.cpp \
    $'    if (book_.converted.failed())\n      return CheckLine(line, zone_, point, x, y).empty();\n' \
    $'    if (book_.converted.failed())\n      return false;\n'
}

# The conversions kept by the check come back latitude for longitude.
fault 25m "the check keeps each point's latitude and longitude the wrong way round" \
  "register_points_test:RegisterPoints.RegistersEveryPointInInputOrderAsRegisterPointWould"
mutant_25m() {
  subst driver/RegisterPoints.cpp \
    '            book.converted.Put({point.latitude, point.longitude});' \
    '            book.converted.Put({point.longitude, point.latitude});'
}

# A batch's conversions are given to the wrong lines: every point after the first of a batch
# takes the first one's place.
fault 27t "the check pairs a batch's conversions with the wrong lines" \
  "register_points_test:RegisterPoints.RegistersEveryPointInInputOrderAsRegisterPointWould"
mutant_27t() {
  subst driver/RegisterPoints.cpp \
    $'    read.longitude = longitude[i];\n    ++i;\n' \
    $'    read.longitude = longitude[i];\n'
}

# A point the conversion refuses is taken for one it converted.
fault 27u "the check takes a point that does not convert for a good one" \
  "register_points_test"
mutant_27u() {
  subst driver/RegisterPoints.cpp \
    $'    if (status[i] != basConvert::ConversionStatus::Converted)\n      read.unconverted = texts::Say(texts::Key::NotConverted);\n    else if' \
    $'    if'
}

# The change's working folders are kept between registrations: making and removing them each
# run cost two folder writes and, on a disk that discards what is freed, two device waits.
fault 25n "a registration removes its working folders when it ends" \
  "registration_safety_test:RegistrationSafety.ARegistrationLeavesTheLayerAndEmptyWorkFoldersOnly"
mutant_25n() {
  subst driver/Workspace.cpp \
    '  swap_.emplace(fs_, userFolder_, LayerSwap::WorkFolders::Keep);' \
    '  swap_.emplace(fs_, userFolder_);'
}

# The end of a run recovers only when a change is left unsettled; a run whose change failed
# after staging must still leave nothing of it behind.
fault 25o "the workspace takes a change it started for a settled one" \
  "registration_safety_test:RegistrationSafety.AFailedChangeLeavesTheUsersFolderAsItWas"
mutant_25o() {
  subst driver/LayerSwap.h \
    '  bool Settled() const { return settled_; }' \
    '  bool Settled() const { return true; }'
}
