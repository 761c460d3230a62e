# Field books as spreadsheets save them: one separator, quotes, line ends, numbers, encodings,
# the book's columns, and what the layer keeps of them.

fault 21l "runs of a book's separator count as one: an empty cell shifts the columns" \
  "field_books_test"
mutant_21l() {
  subst textinput/BookFields.cpp \
    '    if (text[i] != sep)
      return Status::BadQuote;
    ++i;' \
    '    if (text[i] != sep)
      return Status::BadQuote;
    while (i < n && text[i] == sep)
      ++i;'
}

fault 21m "quoted fields not read: the quotes kept, a separator inside them splitting" \
  "field_books_test"
mutant_21m() {
  subst textinput/BookFields.cpp \
    "    if (i < n && text[i] == '\"') {" \
    '    if (false) {'
}

fault 21n "a lone CR ends no line" \
  "field_books_test textinput_test"
mutant_21n() {
  subst textinput/LineReader.cpp \
    "  while (p != end && *p != '\\n' && *p != '\\r')" \
    "  while (p != end && *p != '\\n')"
}

fault 21o "a comma taken as a thousands separator wherever it stands" \
  "field_books_test"
mutant_21o() {
  subst textinput/SpreadsheetNumber.cpp \
    '  if (comma < point && GroupsByThree(whole)) {' \
    '  if (comma < point) {'
}

fault 21p "full-width digits, signs and point not read as the number they show" \
  "field_books_test"
mutant_21p() {
  subst textinput/SpreadsheetNumber.cpp \
    '      if (b2 >= 0x8B && b2 <= 0x99 && b2 != 0x8F) {' \
    '      if (false) {'
}

fault 21q "a code page 932 book that is UTF-8 by chance read as UTF-8" \
  "field_books_test"
mutant_21q() {
  subst textinput/BookEncoding.cpp \
    '  if (last.firstSure_ != 0 || last.twoByteNotKatakana_ || !last.twoByte_)' \
    '  if (true)'
}

fault 21r "a book that mixes UTF-8 and code page 932 lines read all the same" \
  "field_books_test"
mutant_21r() {
  subst textinput/BookEncoding.cpp \
    '  if (last.firstInvalid_ != 0 && last.firstSure_ != 0)' \
    '  if (false)'
}

fault 21s "a line with more or fewer fields than the book's columns taken" \
  "field_books_test FieldBook_test"
mutant_21s() {
  subst driver/FieldBook.cpp \
    '    if (width_ != 0 && (count > width_ || fields_.size() < width_)) {' \
    '    if (false) {'
}

fault 21t "a UTF-16 book read as its bytes" \
  "field_books_test"
mutant_21t() {
  subst textinput/BookEncoding.cpp \
    '  if (order == Utf16Order::None)
    return raw;' \
    '  if (order != Utf16Order::LittleEndian || order == Utf16Order::None)
    return raw;'
}

fault 21u "a column the layer has a field for dropped all the same" \
  "field_books_test:FieldBooks.OtherColumnsGoToTheTemplatesFieldsOfTheirNames"
mutant_21u() {
  subst driver/RegisterPoints.cpp \
    '      if (const auto field = name.empty() ? std::nullopt : base.OtherField(name)) {' \
    '      if (const auto field = std::optional<TemplateLayer::Field>()) {'
}

fault 21v "a numeric field given a text that is no number" \
  "field_books_test:FieldBooks.OtherColumnsGoToTheTemplatesFieldsOfTheirNames"
mutant_21v() {
  subst driver/RegisterPoints.cpp \
    '    if (!other[i].numeric) {' \
    '    if (true) {'
}

fault 21w "a typed decimal stored with the digits of the double nearest to it" \
  "field_books_test:FieldBooks.OtherColumnsGoToTheTemplatesFieldsOfTheirNames NumberText_test"
mutant_21w() {
  subst shapefile/NumberText.cpp \
    '      (point != std::string_view::npos && fraction.empty()) || decimals < 0 || decimals > 15)' \
    '      (point != std::string_view::npos && fraction.empty()) || decimals < 0 || decimals > 3)'
}

fault 21x "a character cut by a line end taken whole across it" \
  "textinput_test:EncodingJudge.*"
mutant_21x() {
  subst textinput/BookEncoding.cpp \
    '  if (need_ > 0) {
    lineInvalid_ = true;
    need_ = 0;
  }
  if (lineInvalid_ && firstInvalid_ == 0)' \
    '  if (lineInvalid_ && firstInvalid_ == 0)'
}

fault 21y "X and Y split at their decimal commas read as two other numbers" \
  "field_books_test:FieldBooks.EachBook*"
mutant_21y() {
  subst driver/FieldBook.cpp \
    '    if (SplitByDecimalCommas()) {' \
    '    if (false) {'
}
