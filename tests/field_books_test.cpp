// Field books as spreadsheets and editors save them, given as bytes: each book either registers
// the points it means or names the line that keeps it from being registered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/RegisterPoints.h"
#include "platform/CodePage932.h"
#include "platform/FileSystem.h"
#include "shapefile/clsDbfFile.h"
#include "support/TemplateWorkspace.h"
#include "support/ToolRun.h"

namespace {

// `utf8` (characters of the Basic Multilingual Plane) as UTF-16 with its byte order mark.
std::string Utf16(std::string_view utf8, bool bigEndian) {
  // The byte order mark also sets the order of the pairs appended below, and a caller that wants
  // text without it drops the first two bytes with substr(2).
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // A byte below 0xC0 stands for itself. The input must be well-formed UTF-8, because the
    // continuation bytes are read without a check.
    char32_t c = b;
    std::size_t n = 1;
    // The three-byte test comes first because such a lead byte would pass the 0xC0 test too. For 点
    // (E7 82 B9) the lead gives 7, the next byte 0x1C2 and the last 0x70B9, which goes out as B9
    // 70 in little-endian.
    if (b >= 0xE0) {
      c = b & 0x0F;
      n = 3;
    } else if (b >= 0xC0) {
      c = b & 0x1F;
      n = 2;
    }
    for (std::size_t k = 1; k < n; ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    // One pair of bytes is enough because a character of the Basic Multilingual Plane fits in 16
    // bits; no surrogate pairs are made.
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

std::string Cp932(std::string_view utf8) {
  // value() takes the conversion for granted, so the text given must consist of characters that
  // code page 932 has.
  return platform::Utf8ToCp932(utf8).value();
}

// Strips the blanks that pad a table field to its width. Only spaces go; a tab or a control byte
// stays visible in the comparison.
std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  // For a field of blanks the line above has already emptied the string; find_last_not_of then
  // gives npos, npos + 1 wraps to 0, and erase(0) on an empty string does nothing.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The layer's records as "NAME|north|east", north and east as the table holds them.
std::vector<std::string> Stored(const std::string& dbfPath) {
  clsDbfFile dbf(platform::NativeFileSystem());
  std::vector<std::string> out;
  // A table that cannot be read gives an empty list, which never equals the points of a book that
  // should register, so the caller's comparison fails.
  if (!(dbf.Init(dbfPath) && dbf.FileRead()))
    return out;
  // Records count from 1. The table's Y is the north value and its X the east, the reverse of the
  // books, whose X column is north: a book's X of -54395.672 is looked for in Y. A value that
  // cannot be had shows as "?", which keeps it apart from an empty field.
  for (std::int32_t n = 1; n <= dbf.RecordCount(); ++n)
    out.push_back(Trim(dbf.Value(n, "TENNAME").value_or("?")) + "|" +
                  Trim(dbf.Value(n, "Y").value_or("?")) + "|" +
                  Trim(dbf.Value(n, "X").value_or("?")));
  return out;
}

// One case of the table below. An empty `points` is what marks a book as refused, so a book that
// registers but yields no points cannot be expressed here.
struct Book {
  // Besides labelling failures, this text is the key by which the xy2bl test finds the book, so a
  // change here must be made in kReadByXy2bl too.
  const char* what;
  std::string bytes;
  std::vector<std::string> points; // "NAME|north|east" as stored; empty: refused
  int badLine = 0;                 // for a refused book: the line named
  const char* says = "";           // and part of what is said of it
};

// Must stay above kBooks: both are built at start-up in the order they are defined, and kBooks
// joins this string into its entries.
const std::string kHeader5 = "点名,コード,X座標,Y座標,標高\n";

// Coordinates are expected with three decimals, as the template's table stores them, so a book's
// -1 becomes -1.000. Entries that stop after the points leave the line at 0 and the text empty,
// which only suits books that register. In the lone surrogate entry the length 2 is given because
// the literal begins with a zero byte, which would otherwise end it at once; substr(2) there
// removes the second byte order mark, so that the pieces join into one UTF-16 text.
const Book kBooks[] = {
    // One separator for the book, and every separator counts.
    {"an empty cell is an empty field",
     kHeader5 + "P1,,-54395.672,30965.011,12.3\n",
     {"P1|-54395.672|30965.011"}},
    {"an empty name cell is an empty name",
     kHeader5 + ",A,-54395.672,30965.011,1\n",
     {},
     2,
     "empty"},
    {"blanks inside a comma field are the field's",
     "BM 1,-54395.672,30965.011\n",
     {"BM 1|-54395.672|30965.011"}},
    {"blanks around a field are not", "  P1 , -1 ,\t2 \n", {"P1|-1.000|2.000"}},
    {"a tab book", "点名\tX\tY\nP 1\t-1\t2\n", {"P 1|-1.000|2.000"}},
    {"a semicolon book", "P1;-1;2\nP2;3;4\n", {"P1|-1.000|2.000", "P2|3.000|4.000"}},
    {"a blank book: runs of blanks count as one", "P1    -1 \t 2\n", {"P1|-1.000|2.000"}},
    // Quoting.
    {"quoted fields", "\"P1\",\"-54395.672\",\"30965.011\"\n", {"P1|-54395.672|30965.011"}},
    {"a separator inside quotes", "\"A,1\",1,2\n", {"A,1|1.000|2.000"}},
    {"a doubled quote inside quotes", "\"A\"\"1\",1,2\n", {"A\"1|1.000|2.000"}},
    {"quotes in a blank book", "\"BM 1\" 1 2\n", {"BM 1|1.000|2.000"}},
    {"a line end inside quotes joins the lines; the next line is numbered on",
     "\"A\nB\",1,2\nP2,3,4\n",
     {},
     1,
     "control"},
    {"text after a closing quote", "P0,1,2\n\"A\"B,1,2\n", {}, 2, "closing double quote"},
    {"a quote never closed", "P0,1,2\n\"A,1,2\n", {}, 2, "not closed"},
    // Every line has the book's columns.
    {"more fields than the header",
     "点名,X,Y\nP1,1,2,3\n",
     {},
     2,
     "has 4 fields where the book has 3"},
    {"fewer fields than the header",
     kHeader5 + "P1,,1,2\n",
     {},
     2,
     "has 4 fields where the book has 5"},
    {"fewer fields than the first line",
     "P1,1,2,a\nP2,1,2\n",
     {},
     2,
     "has 3 fields where the book has 4"},
    {"empty fields at the end do not count", "点名,X,Y\nP1,1,2,,\n", {"P1|1.000|2.000"}},
    {"rows of empty cells are skipped", "点名,X,Y\n,,\nP1,1,2\n;\n", {"P1|1.000|2.000"}},
    // Line ends.
    {"lone CR line ends", "点名,X,Y\rP1,1,2\rP2,3,4\r", {"P1|1.000|2.000", "P2|3.000|4.000"}},
    {"CRLF, LF and CR in one book",
     "P1,1,2\r\nP2,3,4\nP3,5,6\rP4,7,8",
     {"P1|1.000|2.000", "P2|3.000|4.000", "P3|5.000|6.000", "P4|7.000|8.000"}},
    {"a CR line end is counted as a line", "P1,1,2\rP2,x,4\n", {}, 2, "\"x\""},
    // Numbers as spreadsheets show them.
    {"thousands separators in a tab book",
     "P1\t-54,395.672\t30,965.011\n",
     {"P1|-54395.672|30965.011"}},
    {"thousands separators quoted in a comma book",
     "P1,\"-54,395.672\",\"1,234,567\"\n",
     {"P1|-54395.672|1234567.000"}},
    {"full-width digits, sign and point",
     "P1,－５４３９５．６７２,＋３０９６５．０１１\n",
     {"P1|-54395.672|30965.011"}},
    {"the minus sign", "P1,−1,2\n", {"P1|-1.000|2.000"}},
    {"a comma that groups nothing", "P1\t1,5\t2\n", {}, 1, "after a point"},
    {"a comma decimal in a tab book",
     "P1\t-54395,672\t30965.011\n",
     {},
     1,
     "\"-54395,672\" is not a number; write the decimals after a point"},
    {"a comma decimal in a comma book with a header",
     "点名,X,Y\nP1,-54395,672,30965,011\n",
     {},
     2,
     "has 5 fields where the book has 3"},
    {"comma decimals in a comma book without a header",
     "P1,-54395,672,30965,011\n",
     {},
     1,
     "\"-54395,672...\" reads as X and Y written with decimal commas"},
    {"whole numbers and more columns in a comma book without a header",
     "P1,-54395,30965,12,7\n",
     {},
     1,
     "decimal commas"},
    {"the same with a header",
     "点名,X,Y,標高,コード\nP1,-54395,30965,12,7\n",
     {"P1|-54395.000|30965.000"}},
    {"a point in a comma book without a header, more columns after it",
     "P1,-54395.5,672,30965,011\n",
     {"P1|-54395.500|672.000"}},
    {"a thousands separator after the point", "P1\t1.234,5\t2\n", {}, 1, "after a point"},
    // Encodings judged on the whole book.
    {"a code page 932 book",
     Cp932("点名,X座標,Y座標,標高\r\n基準点3,-1,2,10\r\n"),
     {"基準点3|-1.000|2.000"}},
    {"code page 932 katakana that are UTF-8 by chance",
     Cp932("ﾎｼ1,1,2\nﾎｼ2,3,4\n"),
     {"ﾎｼ1|1.000|2.000", "ﾎｼ2|3.000|4.000"}},
    {"a UTF-8 book whose characters are three bytes",
     "東京1,1,2\nμ2,3,4\n",
     {"東京1|1.000|2.000", "μ2|3.000|4.000"}},
    {"a UTF-8 book with a two-byte character no katakana pair gives",
     "μ\xC2\x80,1,2\n",
     {},
     1,
     "not text that code page 932 can hold"},
    {"a UTF-8 book with one code page 932 line",
     "東京1,1,2\n" + Cp932("東京2,3,4\n"),
     {},
     2,
     "another encoding"},
    {"a code page 932 book with one UTF-8 line",
     Cp932("東京1,1,2\n") + "P2,1,2\n東京3,3,4\n",
     {},
     3,
     "another encoding"},
    {"a UTF-8 byte order mark and a line that is not UTF-8",
     "\xEF\xBB\xBF"
     "P1,1,2\n" +
         Cp932("東京2,3,4\n"),
     {},
     2,
     "byte order mark"},
    {"a UTF-8 byte order mark before katakana", "\xEF\xBB\xBFμ1,1,2\n", {"μ1|1.000|2.000"}},
    {"UTF-16 little-endian",
     Utf16("点名\tX\tY\r\n東京1\t-1\t2\r\nP2\t3\t4\r\n", false),
     {"東京1|-1.000|2.000", "P2|3.000|4.000"}},
    {"UTF-16 big-endian", Utf16("東京1,-1,2\n", true), {"東京1|-1.000|2.000"}},
    {"UTF-16 with a lone surrogate",
     Utf16("P1,1,2\n", false) + std::string("\x00\xD8", 2) + Utf16("\n", false).substr(2),
     {},
     2,
     "UTF-16"},
    {"UTF-16 without its mark", Utf16("P1,1,2\n", false).substr(2), {}, 1, "zero byte"},
    // Messages quote the value decoded, its control bytes escaped.
    {"a code page 932 value quoted as text",
     Cp932("点名,X,Y\nP1,１２ａ,3\n"),
     {},
     2,
     "X \"１２ａ\""},
    {"a column named by its header", "点名,北,東\nP1,1,y\x1B\n", {}, 2, "東 \"y\\x1B\""},
};

TEST(FieldBooks, EachBookRegistersThePointsItMeansOrNamesTheBadLine) {
  for (const Book& book : kBooks) {
    SCOPED_TRACE(book.what);
    // A fresh workspace for each book, so that no points of an earlier book are in the layer that
    // is read back.
    testing_support::TemplateWorkspace w;
    const std::string file = w.Write("book.csv", book.bytes);
    // Only one capture of stderr can be open at a time, so it is closed by GetCapturedStderr
    // before anything is checked or the next book begins.
    testing::internal::CaptureStderr();
    const int status =
        registration::RegisterPointsMain(platform::NativeFileSystem(), w.path(), {"u", file});
    const std::string said = testing::internal::GetCapturedStderr();
    if (book.points.empty()) {
      EXPECT_EQ(status, 2) << said;
      const std::string named = file + ":" + std::to_string(book.badLine) + ": ";
      EXPECT_NE(said.find(named), std::string::npos) << said;
      EXPECT_NE(said.find(book.says), std::string::npos) << said;
    } else {
      EXPECT_EQ(status, 0) << said;
      // Comparing whole lists checks the number and the order of the points as well as their
      // values.
      EXPECT_EQ(Stored(w.path() + "/u/point.dbf"), book.points) << said;
    }
  }
}

// The books xy2bl, which takes a line as ID X Y (and more columns after them), reads as
// register-points does.
const char* const kReadByXy2bl[] = {
    "blanks inside a comma field are the field's",
    "blanks around a field are not",
    "a tab book",
    "a semicolon book",
    "a blank book: runs of blanks count as one",
    "quoted fields",
    "a separator inside quotes",
    "a doubled quote inside quotes",
    "quotes in a blank book",
    "empty fields at the end do not count",
    "rows of empty cells are skipped",
    "lone CR line ends",
    "CRLF, LF and CR in one book",
    "thousands separators in a tab book",
    "thousands separators quoted in a comma book",
    "full-width digits, sign and point",
    "the minus sign",
    "a code page 932 book",
    "code page 932 katakana that are UTF-8 by chance",
    "a UTF-8 book whose characters are three bytes",
    "UTF-16 little-endian",
    "UTF-16 big-endian",
};

// No angles are written down here. Each book's expected points are fed to the same program in the
// plainest form, and the book itself must then give the same angles.
TEST(FieldBooks, Xy2blReadsTheSameBooksAsTheSamePoints) {
  testing_support::TempFolder dir;
  const std::string xy2bl = std::string(BIN_DIR) + "/xy2bl";
  // Both runs get the same arguments, so their lines can differ only by what the input holds.
  const std::vector<std::string> args = {"--id", "-z", "7", "--csv"};
  for (const char* what : kReadByXy2bl) {
    SCOPED_TRACE(what);
    const Book* book = nullptr;
    for (const Book& b : kBooks) {
      // The string_view makes this a comparison of text; two plain char pointers would be compared
      // by address.
      if (std::string_view(b.what) == what)
        book = &b;
    }
    // Catches a title that was changed in one of the two tables but not in the other.
    ASSERT_NE(book, nullptr);
    // The points as plain lines: what xy2bl must make of the book.
    std::string plain;
    for (const std::string& point : book->points) {
      // For "P1|-54395.672|30965.011" the bars are at 2 and 13, which gives the line
      // "P,-54395.672,30965.011". The search runs from the left, so a name in these books must not
      // contain a bar.
      const std::size_t bar = point.find('|'), second = point.find('|', bar + 1);
      // The fixed ID "P" keeps names such as A,1 or BM 1 out of the plain input, and its single
      // byte is what substr(1) takes off again below.
      plain +=
          "P," + point.substr(bar + 1, second - bar - 1) + "," + point.substr(second + 1) + "\n";
    }
    const auto expected = testing_support::RunTool(dir.path(), xy2bl, args, plain);
    const auto run = testing_support::RunTool(dir.path(), xy2bl, args, book->bytes);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = testing_support::Lines(run.out);
    const auto wanted = testing_support::Lines(expected.out);
    // The loop below uses one index for lines and points, so the counts must agree first. This
    // also shows that headers and rows of empty cells produce no output line.
    ASSERT_EQ(lines.size(), book->points.size()) << run.out << run.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The ID as the book has it (code page 932 bytes for such a book), then the angles, then
      // the other columns.
      const std::string name = book->points[i].substr(0, book->points[i].find('|'));
      // The line is searched, not split at commas, because the ID A,1 holds a comma itself and is
      // expected without quotes. Whatever stands before the angles is the ID; columns after them,
      // such as the height of the code page 932 book, are left out of the comparison.
      const std::size_t angles = lines[i].find(wanted[i].substr(1));
      ASSERT_NE(angles, std::string::npos) << lines[i] << "\n" << wanted[i];
      const std::string id = lines[i].substr(0, angles);
      // The first test serves books in UTF-8 and UTF-16 whose IDs come out as UTF-8, the second
      // those whose IDs come out as code page 932 bytes.
      EXPECT_TRUE(id == name || platform::Cp932ToUtf8(id) == name) << id;
    }
  }
}

// A template whose table has, besides the fields every registration fills, a height and a
// code, and X and Y as QGIS and GDAL make a Real field: N(24,15).
std::vector<std::uint8_t> TableWithOtherFields() {
  struct Field {
    std::string name; // in code page 932
    char type;
    int width, decimals;
  };
  const Field fields[] = {{"ID", 'N', 10, 0}, {"TENNAME", 'C', 40, 0}, {"X", 'N', 24, 15},
                          {"Y", 'N', 24, 15}, {"USER", 'C', 40, 0},    {Cp932("標高"), 'N', 8, 2},
                          {"Code", 'C', 4, 0}};
  const std::size_t count = std::size(fields);
  // 32 bytes of file header, 32 for each field, then the two closing bytes. With seven fields that
  // is 258 bytes. The record count in bytes 4 to 7 stays zero, so the table starts empty.
  std::vector<std::uint8_t> dbf(32 + 32 * count + 2, 0);
  dbf[0] = 0x03;
  dbf[1] = 126;
  dbf[2] = dbf[3] = 1;
  // The header length includes the 0x0D that ends the field list: 257 here, stored low byte first
  // as 01 01.
  const std::size_t header = 32 + 32 * count + 1;
  // Starts at 1 for the deletion flag in front of each record; the seven widths bring it to 151.
  std::size_t record = 1;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* d = dbf.data() + 32 + 32 * i;
    // The name has 11 bytes and the zeros already there end it. It must be at most 10 bytes in
    // code page 932, as a longer one would run into the type at byte 11.
    std::copy(fields[i].name.begin(), fields[i].name.end(), d);
    d[11] = static_cast<std::uint8_t>(fields[i].type);
    d[16] = static_cast<std::uint8_t>(fields[i].width);
    d[17] = static_cast<std::uint8_t>(fields[i].decimals);
    record += static_cast<std::size_t>(fields[i].width);
  }
  dbf[8] = static_cast<std::uint8_t>(header & 0xFF);
  dbf[9] = static_cast<std::uint8_t>(header >> 8);
  dbf[10] = static_cast<std::uint8_t>(record & 0xFF);
  dbf[11] = static_cast<std::uint8_t>(record >> 8);
  dbf[29] = 0x13; // code page 932
  dbf[header - 1] = 0x0D;
  // The end-of-file mark comes straight after the header because there are no records.
  dbf[header] = 0x1A;
  return dbf;
}

// Like Book, but the expected rows also hold the height and the code, and an empty `stored` marks
// a refused book.
struct OtherBook {
  const char* what;
  std::string text;
  std::vector<std::string> stored; // per point "TENNAME|Y|X|標高|Code" as stored; empty: refused
  int badLine = 0;
  const char* says = ""; // part of what is said (of the bad line, or of a registered book)
};

TEST(FieldBooks, OtherColumnsGoToTheTemplatesFieldsOfTheirNames) {
  // Headers "code" and "CODE" both fill the field "Code", so case does not count. The height 1.005
  // must become 1.01: the nearest double lies just below 1.005, so rounding that would give 1.00.
  // The height 123456 needs nine characters as 123456.00 and its field has eight; ABCDE is one
  // character too long for its field of four.
  const OtherBook books[] = {
      {"a height and a code",
       "点名,code,X座標,Y座標,標高\nP1,AB,-54395.672,30965.011,12.3\n",
       {"P1|-54395.672000000000000|30965.011000000000000|12.30|AB"}},
      {"the typed number, rounded on its digits",
       "点名,X,Y,標高\nP1,0.1,2,1.005\n",
       {"P1|0.100000000000000|2.000000000000000|1.01|"}},
      {"full-width digits in a height",
       "点名,X,Y,標高\nP1,1,2,１２．５\n",
       {"P1|1.000000000000000|2.000000000000000|12.50|"}},
      {"an empty cell leaves its field empty",
       "点名,X,Y,標高,CODE\nP1,1,2,,\nP2,3,4,5,C\n",
       {"P1|1.000000000000000|2.000000000000000||",
        "P2|3.000000000000000|4.000000000000000|5.00|C"}},
      {"columns no field holds are said once",
       "点名,X,Y,備考,メモ\nP1,1,2,a,b\nP2,3,4,c,d\n",
       {"P1|1.000000000000000|2.000000000000000||", "P2|3.000000000000000|4.000000000000000||"},
       0,
       "ignored: 備考, メモ\n"},
      {"a height that is no number",
       "点名,X,Y,標高\nP1,1,2,1\nP2,1,2,high\n",
       {},
       3,
       "標高 \"high\" is not a plain decimal"},
      {"a height with a decimal comma",
       "点名\tX\tY\t標高\nP1\t1\t2\t12,5\n",
       {},
       2,
       "after a point"},
      {"a code wider than its field", "点名,X,Y,CODE\nP1,1,2,ABCDE\n", {}, 2, "ABCDE"},
      {"a height wider than its field", "点名,X,Y,標高\nP1,1,2,123456\n", {}, 2, "123456"},
  };
  for (const OtherBook& book : books) {
    SCOPED_TRACE(book.what);
    testing_support::TemplateWorkspace w;
    // Replaces the template's table before the run, since the user's layer takes its fields from
    // the template.
    testing_support::WriteBytes(w.templateFile(".dbf"), TableWithOtherFields());
    const std::string file = w.Write("book.csv", book.text);
    testing::internal::CaptureStderr();
    const int status =
        registration::RegisterPointsMain(platform::NativeFileSystem(), w.path(), {"u", file});
    const std::string said = testing::internal::GetCapturedStderr();
    if (book.stored.empty()) {
      EXPECT_EQ(status, 2) << said;
      EXPECT_NE(said.find(file + ":" + std::to_string(book.badLine) + ": "), std::string::npos)
          << said;
      EXPECT_NE(said.find(book.says), std::string::npos) << said;
      // A refused book has no stored rows to compare.
      continue;
    }
    EXPECT_EQ(status, 0) << said;
    // Books with no text to look for pass here, as an empty string is found in any message.
    EXPECT_NE(said.find(book.says), std::string::npos) << said;
    clsDbfFile dbf(platform::NativeFileSystem());
    ASSERT_TRUE(dbf.Init(w.path() + "/u/point.dbf") && dbf.FileRead());
    std::vector<std::string> stored;
    for (std::int32_t n = 1; n <= dbf.RecordCount(); ++n) {
      std::string row;
      // Y comes before X to give north first, and the height's field is asked for in UTF-8
      // although the table names it in code page 932. The bar is left out only while the row is
      // still empty, so the names must not be empty; an empty height and code still leave their
      // bars, as in "P1|1.000000000000000|2.000000000000000||".
      for (const char* field : {"TENNAME", "Y", "X", "標高", "Code"})
        row += (row.empty() ? "" : "|") + Trim(dbf.Value(n, field).value_or("?"));
      stored.push_back(row);
    }
    EXPECT_EQ(stored, book.stored) << said;
  }
}

} // namespace
