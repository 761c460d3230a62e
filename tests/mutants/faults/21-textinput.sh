# Reading field books and other text input: bounded lines, encodings, a book read twice.

fault 21f "a line read whole before it is judged too long, the buffer growing with it" \
  "textinput_test"
mutant_21f() {
  subst textinput/LineReader.cpp \
    '    if (length > maxLine_) {' \
    '    if (length > maxLine_ && (ended || eof_)) {'
  subst textinput/LineReader.cpp \
    '    return true; // full of an unfinished line: the caller decides' \
    '    buffer_.resize(buffer_.size() * 2);'
}

fault 21g "a field book that is not valid UTF-8 read as UTF-8 all the same" \
  "register_points_test field_books_test"
mutant_21g() {
  subst driver/RegisterPoints.cpp \
    '    in.encoding = encoding.value_or(textinput::Encoding::Cp932);' \
    '    in.encoding = encoding.value_or(textinput::Encoding::Utf8);'
}

fault 21h "the rest of a book read again not compared with what was checked" \
  "register_points_test"
mutant_21h() {
  subst driver/RegisterPoints.cpp \
    '            const bool unchanged = RestUnchanged();' \
    '            const bool unchanged = true;'
}

fault 21i "a pipe named as a file opened again for the second reading instead of kept" \
  "register_points_test:RegisterPointsProgram.PipesAreReadOnceAndEndlessLinesRefused"
mutant_21i() {
  subst driver/RegisterPoints.cpp \
    '  const bool spool = fromStdin || fs.Kind(in.file) != platform::EntryKind::File;' \
    '  const bool spool = fromStdin;'
}

fault 21j "progress and the summary written when standard error is no terminal" \
  "register_points_test:RegisterPointsProgram.ShowsProgressAndASummaryOnATerminalOnly"
mutant_21j() {
  subst driver/RegisterPoints.cpp \
    '!options->quiet && platform::StandardErrorIsTerminal()' \
    '!options->quiet'
}

fault 21k "EPSG codes of the zones counted from the wrong code" \
  "xy2bl_test"
mutant_21k() {
  subst tools/batch/Options.cpp \
    '  for (const std::int32_t first : {6669, 2443}) {' \
    '  for (const std::int32_t first : {6670, 2443}) {'
}
