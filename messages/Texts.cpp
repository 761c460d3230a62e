#include "messages/Texts.h"

#include "platform/CodePage932.h"
#include "platform/ProgramInfo.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace texts {
namespace {

struct Row {
  Key key;
  std::string_view english;
  std::string_view japanese;
};

// One row per key, in the order of the enumeration (checked below at compile time).
constexpr std::array<Row, static_cast<std::size_t>(Key::Count)> kRows{{
    {Key::UnknownOption, "unknown option {1}", "不明なオプションです: {1}"},
    {Key::OptionNeedsValue, "{1} needs a value", "{1} には値が必要です"},
    {Key::BadZoneOption, "--zone needs a zone number from 1 to 19, not \"{1}\"",
     "--zone には 1 から 19 までの系番号を指定してください（\"{1}\" は使えません）"},
    {Key::BadDecimalsOption, "--decimals needs a whole number from 0 to 15, not \"{1}\"",
     "--decimals には 0 から 15 までの整数を指定してください（\"{1}\" は使えません）"},
    {Key::SeeHelp, "Try '{1} --help' for more information.",
     "詳しくは '{1} --help' を見てください。"},
    {Key::WrongFieldCount, "expected {1} fields: {2}", "{1} 個の欄が必要です: {2}"},
    {Key::BadZone, "zone is not a whole number from 1 to 19: \"{1}\"",
     "系番号が 1 から 19 までの整数ではありません: \"{1}\""},
    {Key::NotANumber, "{1} is not a finite number: \"{2}\"",
     "{1} が有限の数ではありません: \"{2}\""},
    {Key::BadDegrees, "{1} degrees are not a whole number: \"{2}\"",
     "{1} の度が整数ではありません: \"{2}\""},
    {Key::BadMinutes, "{1} minutes are not a whole number from 0 to 59: \"{2}\"",
     "{1} の分が 0 から 59 までの整数ではありません: \"{2}\""},
    {Key::BadSeconds, "{1} seconds are not a number from 0 to below 60: \"{2}\"",
     "{1} の秒が 0 以上 60 未満の数ではありません: \"{2}\""},
    {Key::NotConverged, "not converted: the footpoint latitude does not converge",
     "変換できません: 緯度の反復計算が収束しません"},
    {Key::ArithmeticFails, "not converted: the arithmetic fails for these coordinates",
     "変換できません: この座標では計算が成り立ちません"},
    {Key::TooLargeForDms, "not converted: the result is too large for degrees, minutes and seconds",
     "変換できません: 結果が大きすぎて度分秒で表せません"},
    {Key::OutOfDomain,
     "not converted: latitude beyond 90 degrees, or longitude 90 degrees or more from the "
     "central meridian",
     "変換できません: 緯度が 90 度を超えているか、経度が中央子午線から 90 度以上離れています"},
    {Key::CannotOpen, "{1}: cannot open: {2}", "{1}: 開けません: {2}"},
    {Key::CannotRead, "{1}: cannot read: {2}", "{1}: 読み込めません: {2}"},
    {Key::CannotWrite, "cannot write the output: {1}", "出力を書き込めません: {1}"},
    {Key::Failed, "failed: {1}", "処理できません: {1}"},
    {Key::UserNameEmpty, "the user name is empty", "ユーザー名が空です"},
    {Key::UserNameDots, "the user name may not be \".\" or \"..\"",
     "ユーザー名に \".\" や \"..\" は使えません"},
    {Key::UserNameTemplate, "the user name \"{1}\" names the template folder",
     "ユーザー名 \"{1}\" はテンプレートのフォルダーの名前です"},
    {Key::UserNameSlash, "the user name may not contain \"/\" or \"\\\"",
     "ユーザー名に \"/\" や \"\\\" は使えません"},
    {Key::UserNameWindowsCharacter, "the user name may not contain any of < > : \" | ? *",
     "ユーザー名に < > : \" | ? * は使えません"},
    {Key::UserNameEnd, "the user name may not end with \".\" or a blank",
     "ユーザー名の末尾に \".\" や空白は使えません"},
    {Key::UserNameDevice, "the user name \"{1}\" is the name of a Windows device",
     "ユーザー名 \"{1}\" は Windows の装置名です"},
    {Key::UserNameEquals, "the user name may not contain \"=\"", "ユーザー名に \"=\" は使えません"},
    {Key::UserNameTooLong, "the user name is longer than 255 bytes",
     "ユーザー名が 255 バイトを超えています"},
    {Key::UserNameControl, "the user name contains a control character",
     "ユーザー名に制御文字が含まれています"},
    {Key::UserNameNotCp932, "the user name is not text that code page 932 can hold",
     "ユーザー名にコードページ 932 で表せない文字があります"},
    {Key::PointNameEmpty, "the point name is empty", "点名が空です"},
    {Key::PointNameEquals, "the point name may not contain \"=\"", "点名に \"=\" は使えません"},
    {Key::PointNameControl, "the point name contains a tab or control character",
     "点名にタブまたは制御文字が含まれています"},
    {Key::PointNameNotCp932, "the point name is not text that code page 932 can hold",
     "点名にコードページ 932 で表せない文字があります"},
    {Key::FourWordsNeeded, "four words are needed", "4 つの語が必要です"},
    {Key::NotPlainDecimal, "{1} \"{2}\" is not a plain decimal number",
     "{1} \"{2}\" は小数の数値ではありません"},
    {Key::RegisterUsage,
     "usage: register-point USER NAME X Y   (X metres north, Y metres east, zone 7)",
     "使い方: register-point ユーザー 点名 X Y   （X は北へ、Y は東へのメートル、第 7 系）"},
    {Key::NothingRegistered, "{1}; nothing was registered", "{1}。登録していません"},
    {Key::NothingRegisteredAlone, "nothing was registered", "登録していません"},
    {Key::NotConverted, "the point could not be converted", "点を変換できません"},
    {Key::OffTheGlobe, "the point converts to a position off the globe",
     "点が地球上にない位置に変換されます"},
    {Key::Unexpected, "unexpected failure", "予期しない失敗"},
    {Key::NoProgramFolder, "cannot tell which folder this program is in",
     "このプログラムのフォルダーがわかりません"},
    {Key::ProgramFolderNotAbsolute, "the program's folder \"{1}\" is not an absolute path",
     "プログラムのフォルダー \"{1}\" が絶対パスではありません"},
    {Key::ProgramFolderNotFolder, "the program's folder \"{1}\" is not a folder",
     "プログラムのフォルダー \"{1}\" がフォルダーではありません"},
    {Key::WorkspaceNotAbsolute, "the workspace {1} \"{2}\" is not an absolute path",
     "ワークスペース {1} \"{2}\" が絶対パスではありません"},
    {Key::WorkspaceNotFolder, "the workspace {1} \"{2}\" is not a folder",
     "ワークスペース {1} \"{2}\" がフォルダーではありません"},
    {Key::CannotMakeFolder,
     "cannot make the folder {1}; to work in another folder, set REGISTER_POINT_WORKSPACE to "
     "a folder of yours that holds a copy of NewData/",
     "フォルダー {1} を作れません。別のフォルダーで作業するには、NewData/ の写しを置いた自分の"
     "フォルダーを REGISTER_POINT_WORKSPACE に指定してください"},
    {Key::FolderIsLink, "{1} is a symbolic link; it is not followed",
     "{1} はシンボリックリンクです。たどりません"},
    {Key::CannotLookAt, "cannot look at {1}", "{1} を調べられません"},
    {Key::NotAFolder, "{1} is not a folder", "{1} はフォルダーではありません"},
    {Key::CannotLock, "cannot lock the folder {1}", "フォルダー {1} をロックできません"},
    {Key::CannotRestore, "cannot restore the layer in {1} after an earlier run that failed",
     "以前に失敗した実行のあと {1} のレイヤーを元に戻せません"},
    {Key::CannotEmptyFolder, "cannot empty the folder {1}", "フォルダー {1} を空にできません"},
    {Key::FileDoesNotExist, "{1} does not exist", "{1} がありません"},
    {Key::NotAPlainFile, "{1} is not a plain file", "{1} は通常のファイルではありません"},
    {Key::CannotCopy, "cannot copy {1} to {2}", "{1} を {2} にコピーできません"},
    {Key::NewLayerIncomplete, "the new layer in {1} is incomplete",
     "{1} の新しいレイヤーがそろっていません"},
    {Key::CannotFlush, "cannot flush {1} to the disk", "{1} をディスクに書き出せません"},
    {Key::CannotWriteIn, "cannot write in the folder {1}", "フォルダー {1} に書き込めません"},
    {Key::CannotMoveAside, "cannot move {1} aside", "{1} を退避できません"},
    {Key::CannotPutInPlace, "cannot put {1} in place", "{1} を置けません"},
    {Key::OpenInOtherProgram,
     "{1} is open in another program that does not let it be changed; close it there and run "
     "again",
     "{1} は変更を許さない別のプログラムで開かれています。そちらで閉じてから実行し直してください"},
    {Key::OpenInNamedProgram,
     "{1} is open in {2}, which does not let it be changed; close it there and run again",
     "{1} は変更を許さない {2} で開かれています。そちらで閉じてから実行し直してください"},
    {Key::CannotRewrite, "cannot rewrite {1} in place", "{1} をその場で書き換えられません"},
    {Key::TemplateFile, "the template file {1}", "テンプレートのファイル {1}"},
    {Key::LayerFile, "the layer file {1}", "レイヤーのファイル {1}"},
    {Key::TemplateWord, "the template", "テンプレート"},
    {Key::LayerWord, "the layer", "レイヤー"},
    {Key::DoesNotLoadAsMainFile, "{1} does not load as a main file ({2})",
     "{1} を図形ファイルとして読み込めません（{2}）"},
    {Key::DoesNotHoldPoints, "{1} does not hold points", "{1} は点のレイヤーではありません"},
    {Key::DoesNotLoadAsIndex, "{1} does not load as an index file ({2})",
     "{1} をインデックスファイルとして読み込めません（{2}）"},
    {Key::DoesNotLoadAsTable, "{1} does not load as an attribute table ({2})",
     "{1} を属性テーブルとして読み込めません（{2}）"},
    {Key::HasNoFields, "{1} has no fields, so no ID field first",
     "{1} にフィールドがなく、先頭の ID フィールドもありません"},
    {Key::HasNoField, "{1} has no field {2}", "{1} にフィールド {2} がありません"},
    {Key::LastRecordNoId, "the last record of {1} has no ID",
     "{1} の最後のレコードに ID がありません"},
    {Key::LastIdTooLarge, "the last ID of {1} is too large", "{1} の最後の ID が大きすぎます"},
    {Key::IdFieldFull, "the ID field {1} of {2} ({3} characters) cannot hold the ID {4}",
     "{2} の ID フィールド {1}（{3} 文字）に ID {4} が入りません"},
    {Key::DoesNotFit, "{1} \"{2}\" does not fit the field {3} of {4}, which is {5} bytes wide",
     "{1} \"{2}\" は {4} のフィールド {3}（幅 {5} バイト）に入りません"},
    {Key::DoesNotFitDecimals,
     "{1} \"{2}\" does not fit the field {3} of {4}, which is {5} bytes wide with {6} decimals",
     "{1} \"{2}\" は {4} のフィールド {3}（幅 {5} バイト、小数 {6} 桁）に入りません"},
    {Key::CopyCouldNotBeOpened, "the copy of {1} in {2} could not be opened",
     "{2} にある {1} のコピーを開けません"},
    {Key::PointCouldNotBeAdded, "the point {1} could not be added to {2}",
     "点 {1} を {2} に追加できません"},
    {Key::LayerCouldNotBeWritten, "the new layer could not be written to {1}",
     "新しいレイヤーを {1} に書き込めません"},
    {Key::CannotReadStdin, "cannot read standard input: {1}", "標準入力を読み込めません: {1}"},
    {Key::ZoneNeedsNumber, "--zone needs a zone number", "--zone には系番号が必要です"},
    {Key::UserNameNeeded, "a user name is needed", "ユーザー名が必要です"},
    {Key::ThreeFieldsExpected, "expected three fields NAME X Y, found {1}",
     "点名 X Y の 3 つの欄が必要ですが、{1} 個あります"},
    {Key::NoPoints, "the input holds no points", "入力に点がありません"},
    {Key::LayerIncomplete,
     "{1} is missing: the layer is incomplete, and adding to it would lose its points",
     "{1} がありません。レイヤーがそろっていないため、追加するとその点が失われます"},
    {Key::UserNameNotKept,
     "the user name holds \"{1}\" ({2}), which code page 932 would store as another character",
     "ユーザー名の \"{1}\"（{2}）はコードページ 932 では別の文字として保存されます"},
    {Key::PointNameNotKept,
     "the point name holds \"{1}\" ({2}), which code page 932 would store as another character",
     "点名の \"{1}\"（{2}）はコードページ 932 では別の文字として保存されます"},
    {Key::DisagreesBecause, "{1} does not agree with {2}: {3}", "{1} が {2} と一致しません: {3}"},
    {Key::FaultRecordCount, "they hold different numbers of records", "レコードの数が異なります"},
    {Key::FaultShapeType, "they hold different shape types", "図形の種類が異なります"},
    {Key::FaultIndexEntries, "an entry gives another offset or length than its record",
     "インデックスのオフセットまたは長さがレコードと異なります"},
    {Key::FaultFileLength, "the file length in its header is not its length",
     "ヘッダーのファイル長が実際の長さと異なります"},
    {Key::FaultSizes, "their sizes cannot hold the same number of records",
     "ファイルの大きさが同じ数のレコードに合いません"},
    {Key::FaultShortHeader, "its header cannot be read", "ヘッダーを読み込めません"},
    {Key::FaultRecordsMissing, "it is shorter than the records its header counts",
     "ヘッダーが示すレコードの分だけの長さがありません"},
    {Key::PastRecordLimit,
     "{1} more points would give {2} more than {3} records, which other programs cannot read",
     "{1} 点を追加すると{2}のレコードが {3} を超え、ほかのプログラムで読めなくなります"},
    {Key::PastFileLimit,
     "{1} more points would make the .shp of {2} longer than {3} 16-bit words (4 GiB), which "
     "other programs cannot read",
     "{1} 点を追加すると{2}の .shp が {3} ワード（16 ビット、4 GiB）を超え、ほかのプログラムで"
     "読めなくなります"},
    {Key::FirstFieldNotId,
     "the first field {2} of {1} cannot take the automatic ID: it must be a number field "
     "other than TENNAME, X, Y and USER",
     "{1} の先頭のフィールド {2} には自動の ID を入れられません。TENNAME、X、Y、USER 以外の"
     "数値フィールドが必要です"},
    {Key::FolderOwnedByOther,
     "{1} belongs to another user; it is not used (nothing was registered)",
     "{1} は別のユーザーのものです。使いません (登録していません)"},
    {Key::FolderWritableByOthers,
     "others than its owner may write in {1}; it is not used (nothing was registered)",
     "{1} は所有者以外も書き込めます。使いません (登録していません)"},
    {Key::NoUserDataFolder,
     "the program's folder is not a workspace this user may write, and no folder for the "
     "user's data is known (XDG_DATA_HOME or HOME); set REGISTER_POINT_WORKSPACE to a folder "
     "of yours that holds a copy of NewData/",
     "プログラムのフォルダーはこのユーザーが書き込めるワークスペースではなく、ユーザーのデータを"
     "置くフォルダー（XDG_DATA_HOME か HOME）もわかりません。NewData/ の写しを置いた自分の"
     "フォルダーを REGISTER_POINT_WORKSPACE に指定してください"},
    {Key::FolderNotPrivate,
     "{1} is not a folder of this user's alone (owned by them, writable by no one else); it is "
     "not used as the workspace. Set REGISTER_POINT_WORKSPACE to a folder of yours that holds a "
     "copy of NewData/",
     "{1} はこのユーザーだけのフォルダー（所有者が本人で、ほかの誰も書き込めない）ではないため、"
     "ワークスペースに使いません。NewData/ の写しを置いた自分のフォルダーを "
     "REGISTER_POINT_WORKSPACE に指定してください"},
    {Key::CannotCopyTemplate, "cannot copy the template {1} into the workspace {2}",
     "ひな形 {1} をワークスペース {2} に写せません"},
    {Key::NameNotUtf8,
     "the point name is not UTF-8 text; for a book in code page 932 (Shift_JIS), give "
     "--encoding cp932",
     "点名が UTF-8 のテキストではありません。コードページ 932（Shift_JIS）の野帳には "
     "--encoding cp932 を指定してください"},
    {Key::NameNotCp932Bytes,
     "the point name holds bytes that are no code page 932 (Shift_JIS) text; for a book in "
     "UTF-8, give --encoding utf-8",
     "点名にコードページ 932（Shift_JIS）の文字でないバイトがあります。UTF-8 の野帳には "
     "--encoding utf-8 を指定してください"},
    {Key::LineTooLong, "the line is longer than {1} bytes, the longest taken",
     "行が受け付ける最大の {1} バイトより長くなっています"},
    {Key::BadEncodingOption, "--encoding needs utf-8 or cp932 (shift_jis), not \"{1}\"",
     "--encoding には utf-8 か cp932（shift_jis）を指定してください（\"{1}\" は使えません）"},
    {Key::CannotSpool, "cannot keep standard input in a temporary file: {1}",
     "標準入力を一時ファイルに保存できません: {1}"},
    {Key::MoreBadLines, "and {1} more lines that are no good points",
     "ほかに正しい点でない行が {1} 行あります"},
    {Key::BookChanged, "the field book changed while it was being registered",
     "登録中に野帳が変更されました"},
    {Key::ProgressReading, "reading the field book", "野帳を読んでいます"},
    {Key::ProgressChecking, "checking", "確認中"},
    {Key::ProgressAdding, "adding", "追加中"},
    {Key::ProgressWriting, "writing the layer", "レイヤーを書いています"},
    {Key::Summary, "registered {1} points for {2} in {3}", "{2} の {1} 点を {3} に登録しました"},
    // Field books as spreadsheets save them.
    {Key::FieldCountDiffers, "the line has {1} fields where the book has {2} columns",
     "この行の欄は {1} 個ですが、野帳の列は {2} 個です"},
    {Key::StrayQuote,
     "text follows a closing double quote; quote the whole field and double the quotes inside",
     "閉じる二重引用符の後に文字があります。欄全体を引用符で囲み、中の引用符は二つ重ねてください"},
    {Key::QuoteNotClosed, "a double quote opened on this line is not closed",
     "この行で開いた二重引用符が閉じていません"},
    {Key::ColumnCommaDecimal,
     "column {1}: \"{2}\" is not a number; write the decimals after a point (\"-54395.672\"), "
     "not after a comma",
     "列 {1}: \"{2}\" は数値ではありません。小数はコンマでなく小数点の後に書いてください"
     "（\"-54395.672\"）"},
    {Key::ColumnNotText, "column {1}: the value is not text in the book's encoding",
     "列 {1}: 値が野帳の文字コードのテキストではありません"},
    {Key::BookMixesEncodings,
     "this line is in another encoding than the lines before it (UTF-8 and code page 932 "
     "mixed); save the whole book in one encoding",
     "この行は前の行と文字コードが違います（UTF-8 とコードページ 932 の混在）。野帳全体を一つの"
     "文字コードで保存してください"},
    {Key::BookNotUtf8AfterMark,
     "the book starts with a UTF-8 byte order mark but this line is not UTF-8",
     "野帳は UTF-8 の BOM で始まっていますが、この行は UTF-8 ではありません"},
    {Key::BookNotUtf16, "the book is UTF-16 text but this line holds no UTF-16 character",
     "野帳は UTF-16 のテキストですが、この行に UTF-16 の文字でない部分があります"},
    {Key::BookNullByte,
     "the line holds a zero byte: the book is no text, or UTF-16 without a byte order mark "
     "(save it as UTF-8, or as Unicode text with its mark)",
     "行にゼロのバイトがあります。テキストでないか、BOM のない UTF-16 です（UTF-8 か、BOM "
     "付きの Unicode テキストで保存してください）"},
    {Key::ColumnsIgnored, "columns no field of the layer holds were ignored: {1}",
     "レイヤーに該当するフィールドのない列を無視しました: {1}"},
    {Key::CommaDecimalsSplit,
     "\"{1}...\" reads as X and Y written with decimal commas, split at them; write the "
     "decimals after a point, or give the book a header row naming its columns",
     "\"{1}...\" は小数をコンマで書いた X と Y がコンマで分かれたものと読めます。小数は小数点の"
     "後に書くか、列の名前を並べた見出し行を付けてください"},
}};

constexpr bool RowsInKeyOrder() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (static_cast<std::size_t>(kRows[i].key) != i)
      return false;
  }
  return true;
}
static_assert(RowsInKeyOrder(), "kRows must hold one row per Key, in the enumeration's order");

bool Set(const char* value) {
  return value != nullptr && value[0] != '\0';
}

} // namespace

Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) noexcept {
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (Set(value))
      return std::strncmp(value, "ja", 2) == 0 ? Language::Japanese : Language::English;
  }
  return Language::English;
}

Language UserLanguage() noexcept {
  const char* lcAll = std::getenv("LC_ALL");
  const char* lcMessages = std::getenv("LC_MESSAGES");
  const char* lang = std::getenv("LANG");
  // Windows users set no locale variables: there the interface language says it.
  if (!Set(lcAll) && !Set(lcMessages) && !Set(lang) && platform::UserInterfaceIsJapanese())
    return Language::Japanese;
  return LanguageOfLocale(lcAll, lcMessages, lang);
}

std::string_view Text(Key key, Language language) noexcept {
  const auto index = static_cast<std::size_t>(key);
  if (index >= kRows.size())
    return {};
  return language == Language::Japanese ? kRows[index].japanese : kRows[index].english;
}

std::string Format(Key key, Language language, std::initializer_list<std::string_view> args) {
  const std::string_view text = Text(key, language);
  std::string out;
  out.reserve(text.size() + 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "{n}" with n from 1 to 9 names the n-th argument.
    if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
        text[i + 2] == '}') {
      const auto n = static_cast<std::size_t>(text[i + 1] - '1');
      if (n < args.size()) {
        out += args.begin()[n];
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string Quote(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t characters = 0;
  while (!value.empty()) {
    if (characters == kQuotedCharacters)
      return out + "...";
    const auto byte = static_cast<unsigned char>(value.front());
    std::size_t length = 1;
    if (byte >= 0x80) {
      // The whole character when it is well-formed UTF-8, else the one byte escaped.
      length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
      if (length > value.size() || !platform::IsValidUtf8(value.substr(0, length)))
        length = 0;
    }
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
      length = 1;
    } else {
      out.append(value.substr(0, length));
    }
    value.remove_prefix(length);
    ++characters;
  }
  return out;
}

std::string Say(Key key, std::initializer_list<std::string_view> args) {
  return Format(key, UserLanguage(), args);
}

} // namespace texts
