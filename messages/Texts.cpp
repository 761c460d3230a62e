/*
 * Holds the wording of the programs' messages and help in English and Japanese, and builds
 * finished sentences from it. A key's number is the position of its row in one constant table, so
 * a lookup is plain indexing, and a compile-time check keeps keys and rows in step. The text found
 * then goes through a filler that puts the caller's arguments in for {1} to {9}. A value of
 * unknown content can be made printable beforehand by a separate helper, which the filler does not
 * call. There is no changing state, so calls need no particular order.
 */
#include "messages/Texts.h"

#include "platform/CodePage932.h"
#include "platform/SystemReason.h"

#include <array>

namespace texts {
namespace {

// One message in both languages. The members are views, not strings, so the whole table can be a
// compile-time constant; they own nothing and must point at string literals. Help texts are rows
// like the others. Several of them hold placeholders too (RegisterHelp has {1} for the zone,
// RegisterPointsHelp {1} to {4}), so those need Format, as Text alone would show the braces. A raw
// literal ends at the first closing parenthesis followed directly by a double quote, so no help
// text may contain that pair.
struct Row {
  // Repeats what the row's position already says. Lookups do not read it; it is there so that
  // RowsInKeyOrder can prove at compile time that the position is right.
  Key key;
  // Also the fallback: Text returns it for any language value other than Japanese, so it has to be
  // filled in for each row. A {n} in it refers to the n-th argument given to Format, counted from
  // 1.
  std::string_view english;
  // Must use the same argument numbers for the same things as the English text, though not in the
  // same order. IdFieldFull shows it: English names the field {1} before the layer {2}, Japanese
  // the layer {2} before the field {1}, and one argument list serves both. The compile-time check
  // looks at keys only, so a wrong or forgotten {n} in one language still compiles.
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
    {Key::FourWordsNeeded, "four words are needed: USER NAME X Y",
     "ユーザー名 点名 X Y の 4 つの語が必要です"},
    {Key::NotPlainDecimal, "{1} \"{2}\" is not a plain decimal number",
     "{1} \"{2}\" は小数の数値ではありません"},
    {Key::RegisterUsage,
     "usage: register-point USER NAME X Y   (X metres north, Y metres east; the zone: see --help)",
     "使い方: register-point ユーザー名 点名 X Y   （X は北へ、Y は東へのメートル。系は --help "
     "を参照）"},
    {Key::NothingRegistered, "{1}; nothing was registered",
     "{1}。点は登録していません（ユーザーのレイヤーは元のままです）"},
    {Key::NothingRegisteredAlone, "nothing was registered",
     "点は 1 点も登録していません（ユーザーのレイヤーは元のままです）"},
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
     "フォルダー {1} を作れません。別のフォルダーで作業するには、NewData/ のコピーを置いた自分の"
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
    {Key::FolderOwnedByOther, "{1} belongs to another user, so it is not used",
     "{1} は別のユーザーのものなので使いません"},
    {Key::FolderWritableByOthers,
     "others than its owner may write in {1}, so it is not used; a volume without permissions "
     "of its own (FAT, exFAT, a share) must be mounted for one user, e.g. with the options "
     "uid=<your user id>,gid=<your group id>,umask=077 (for a share: file_mode=0600,dir_mode=0700)",
     "{1} は所有者以外も書き込めるので使いません。アクセス権のないボリューム（FAT、exFAT、共有）"
     "は 1 人のユーザー用にマウントしてください。例: オプション uid=<ユーザー ID>,gid=<グループ "
     "ID>,umask=077（共有では file_mode=0600,dir_mode=0700）"},
    {Key::NoUserDataFolder,
     "the program's folder is not a workspace this user may write, and no folder for the "
     "user's data is known (XDG_DATA_HOME or HOME); set REGISTER_POINT_WORKSPACE to a folder "
     "of yours that holds a copy of NewData/",
     "プログラムのフォルダーはこのユーザーが書き込めるワークスペースではなく、ユーザーのデータを"
     "置くフォルダー（XDG_DATA_HOME か HOME）もわかりません。NewData/ のコピーを置いた自分の"
     "フォルダーを REGISTER_POINT_WORKSPACE に指定してください"},
    {Key::FolderNotPrivate,
     "{1} is not a folder of this user's alone (owned by them, writable by no one else); it is "
     "not used as the workspace. Set REGISTER_POINT_WORKSPACE to a folder of yours that holds a "
     "copy of NewData/",
     "{1} はこのユーザーだけのフォルダー（所有者が本人で、ほかの誰も書き込めない）ではないため、"
     "ワークスペースに使いません。NewData/ のコピーを置いた自分のフォルダーを "
     "REGISTER_POINT_WORKSPACE に指定してください"},
    {Key::CannotCopyTemplate, "cannot copy the template {1} into the workspace {2}",
     "テンプレート {1} をワークスペース {2} にコピーできません"},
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
    {Key::SettingsNotPlainFile,
     "the settings file {1} is not a plain file (a symbolic link is not followed); it is not used",
     "設定ファイル {1} "
     "が通常のファイルではありません（シンボリックリンクはたどりません）。使いません"},
    {Key::SettingsNotTrusted,
     "the settings file {1} may be changed by others than the workspace's owner; it is not used",
     "設定ファイル {1} はワークスペースの所有者以外も変更できます。使いません"},
    {Key::SettingsCannotRead, "cannot read the settings file {1}",
     "設定ファイル {1} を読み込めません"},
    {Key::SettingsTooLarge,
     "the settings file {1} is larger than {2} bytes; a settings file is a few lines",
     "設定ファイル {1} が {2} バイトを超えています。設定ファイルは数行のものです"},
    {Key::SettingsNotText,
     "the settings file {1} is not plain text (UTF-16, say); save it as UTF-8 or ANSI",
     "設定ファイル {1} が普通のテキストではありません（UTF-16 など）。UTF-8 か ANSI で保存して"
     "ください"},
    {Key::SettingsNotASetting,
     "the settings file {1}, line {2}: \"{3}\" is no setting (the one setting is \"zone = N\")",
     "設定ファイル {1} の {2} 行目: \"{3}\" は設定ではありません（設定は \"zone = 系番号\" "
     "だけです）"},
    {Key::SettingsZoneTwice, "the settings file {1} sets the zone twice, on lines {2} and {3}",
     "設定ファイル {1} の {2} 行目と {3} 行目で系が二度設定されています"},
    {Key::SettingsBadZone,
     "{1}: the zone must be a number from 1 to 19 or its EPSG code 6669 to 6687 (JGD2011), not "
     "\"{2}\"",
     "{1}: 系には 1 から 19 までの系番号か EPSG コード 6669 から 6687（JGD2011）を指定してください"
     "（\"{2}\" は使えません）"},
    {Key::ZoneSetIn, "{1} (set in {2})", "第 {1} 系（{2} で設定）"},
    {Key::ZoneSetBy, "{1} (set by the environment variable {2})",
     "第 {1} 系（環境変数 {2} で設定）"},
    {Key::ZoneByDefault, "{1} (the default; set another in {2} or by the environment variable {3})",
     "第 {1} 系（既定。{2} か環境変数 {3} でほかの系を設定できます）"},
    {Key::ZoneNotKnown, "not known: {1}", "不明: {1}"},
    {Key::TakesNoOptions,
     "register-point takes no options, only the four words USER NAME X Y, and \"{1}\" is none of "
     "them; the zone is set in the workspace's {2} or by the environment variable {3}",
     "register-point にオプションはなく、ユーザー名 点名 X Y の 4 つの語だけを取ります（\"{1}\" は"
     "使えません）。系はワークスペースの {2} か環境変数 {3} で設定します"},
    {Key::UserNameSettings, "the user name \"{1}\" names the workspace's settings file",
     "ユーザー名 \"{1}\" はワークスペースの設定ファイルの名前です"},
    {Key::RegisterHelp,
     R"(usage: register-point USER NAME X Y

Registers one surveyed point for USER: NAME is the point's name, X and Y its plane
rectangular coordinates (X metres north, Y metres east of the zone origin).
The point is converted to latitude and longitude on GRS-80 (JGD2011) and written, with
its name, typed coordinates and the user's name, into the layer USER/point.shp of the
workspace, which every run starts afresh from the template NewData/point.*. Beside it
are its .shx and .dbf, the template's .prj and .dbt when it has them, and a .cpg naming
the table's encoding. Index files of the old layer (.qix, .sbn/.sbx, ...) are removed:
they would hide the new point.

The words are split at every blank: a name with a blank in it ("P 1") makes two words,
and words after the fourth are ignored. A first word starting with "-" is refused.

Zone in force: {1}.
The zone is the line "zone = N" (1 to 19, or the EPSG code 6669 to 6687) of the file
settings.ini in the workspace, or the environment variable REGISTER_POINT_ZONE, which
wins over the file; zone 7 when neither is set.

The workspace (the folder holding NewData/ and the users' folders) is the folder named by
the environment variable REGISTER_POINT_WORKSPACE; when it is not set, the folder of this
program if that holds NewData/ and you may write there; otherwise (an installed program)
register-point/ in your data folder ($XDG_DATA_HOME, or ~/.local/share), made on first use
with a copy of the installed template.

A run either registers the point or leaves the user's layer exactly as it was.
Exit status: 0 registered; 1 not registered (the reason on standard error or in a
warning); 2 the command line is wrong (nothing touched).

  register-point --help       show this help
  register-point --version    show the version
)",
     R"(使い方: register-point ユーザー名 点名 X Y

ユーザーの測点を 1 点登録します。点名は点の名前、X と Y は平面直角座標です（X は原点から北へ、
Y は東へのメートル）。点は GRS-80（JGD2011）の緯度と経度に変換され、点名、入力した座標、
ユーザー名とともに、ワークスペースのレイヤー ユーザー名/point.shp に書き込まれます。この
レイヤーは実行のたびにテンプレート NewData/point.* から作り直されます。隣には .shx と
.dbf、テンプレートにあればその .prj と .dbt、表の文字コードを示す .cpg を置きます。
古いレイヤーのインデックスファイル（.qix、.sbn/.sbx など）は、新しい点を隠してしまうので
削除します。

語は空白ごとに区切られます。空白を含む名前（"P 1"）は 2 つの語になり、4 つ目より後の語は
無視されます。"-" で始まる最初の語は受け付けません。

使用中の系: {1}。
系は、ワークスペースのファイル settings.ini の行 "zone = 系番号"（1 から 19、または EPSG
コード 6669 から 6687）か、ファイルより優先される環境変数 REGISTER_POINT_ZONE で設定します。
どちらもなければ第 7 系です。

ワークスペース（NewData/ と各ユーザーのフォルダーを置くフォルダー）は、環境変数
REGISTER_POINT_WORKSPACE が指すフォルダーです。設定されていなければ、このプログラムの
フォルダーに NewData/ があり書き込めるならそのフォルダー、そうでなければ（インストールした
プログラム）データフォルダー（$XDG_DATA_HOME または ~/.local/share）の register-point/ で、
最初の実行でテンプレートのコピーとともに作られます。

実行は点を登録するか、ユーザーのレイヤーをまったく元のままにするかのどちらかです。
終了状態: 0 登録した。1 登録していない（理由は標準エラー出力か警告に表示）。2 コマンドラインが
誤っている（何も変更していない）。

  register-point --help       この説明を表示
  register-point --version    バージョンを表示
)"},
    {Key::Usage, "usage: {1}", "使い方: {1}"},
    {Key::MakeTemplateHelp,
     R"(usage: make-template FOLDER

Writes the empty template point layer that register-point and register-points start
every user's layer from: point.shp, point.shx, point.dbf, point.prj and point.cpg, in
FOLDER (which must exist). The output is the same on every run. Files of these names
in FOLDER are replaced all at once, and a point.dbt and the index files (.qix, .sbn/.sbx,
...) of the layer they held are removed with them.

Options:
  -h, --help   show this help and exit
  --version    show the version and exit

Exit status: 0 written; 1 a file could not be written; 2 the command line is wrong.
)",
     R"(使い方: make-template フォルダー

register-point と register-points が各ユーザーのレイヤーを作るもとになる、空のテンプレートの
点レイヤー point.shp、point.shx、point.dbf、point.prj、point.cpg を フォルダー（すでにある
こと）に書き込みます。出力は実行のたびに同じです。フォルダーにあるこれらの名前のファイルは
一度にすべて置き換え、それまでのレイヤーの point.dbt とインデックスファイル（.qix、.sbn/.sbx
など）も一緒に削除します。

オプション:
  -h, --help   この説明を表示して終了
  --version    バージョンを表示して終了

終了状態: 0 書き込んだ。1 ファイルを書き込めなかった。2 コマンドラインが誤っている。
)"},
    {Key::Xy2blHelp,
     R"(usage: xy2bl [-z N] [--id] [--csv] [--dms] [--lonlat] [--decimals N] [-q] [FILE...]

Converts points of the Japanese plane rectangular coordinate system (zones 1 to 19) to
latitude, longitude and meridian convergence on the GRS-80 ellipsoid.

Input: the FILEs in turn, or standard input when none is given ("-" also names standard
input). One point per line:
  ZONE X Y     zone number 1-19, X northing and Y easting in metres
  X Y          the same when --zone N gives the zone for every line
  ID ...       with --id, an identifier first (any text without separators)
Each line has its own separator: the one of tab, semicolon and comma it holds most often
(blanks and tabs, a run counting as one, when it holds none or a single tab); with a
comma or semicolon an empty cell is an empty field. Quoted fields ("A,1", "" for a quote),
LF, CRLF or CR line ends and UTF-16 with its byte order mark are read. Blank lines, lines
whose first field starts with "#", rows of empty cells and a UTF-8 byte order mark at the
start of an input are skipped. Full-width digits and thousands separators (-54,395.672)
are read too. Numbers are plain decimals such as -54395.672, 30965, 1.5e3;
"nan" and "inf" are refused.
The first line of an input that is not blank or a comment is a header, and skipped, when
no field of it is a number and one names a column ("NAME,X,Y", "{1}", "B L").
Columns after the point (a height, a code) are passed through: written after the output
fields, separated by a blank (a comma with --csv), as they were. A line longer than
1048576 bytes is a bad line.

Output: one line per converted point, on standard output:
  B L GAMMA    latitude (north positive), longitude (east positive) and meridian
               convergence (negative east of the central meridian in the northern
               hemisphere), in decimal degrees with 10 decimals (see --decimals),
               separated by one blank,
               e.g. "35.5092158030 137.5080288777 -0.1982763182". A value that shows as
               nothing but zeros is written without a minus sign.
  ID B L GAMMA with --id: the line's identifier first, so that output lines stay matched
               to input lines when some are skipped

Options:
  -z, --zone N every line holds only X Y (after its ID), in zone N: 1-19, or the EPSG
               code of the zone's system, JGD2011 6669-6687 or JGD2000 2443-2461
               ("6675" and "EPSG:6675" are zone 7)
  --id         each line starts with an identifier, copied to its output line
  --csv        separate the output fields with commas instead of blanks
  --dms        write each angle as degrees, minutes and seconds: an optional "-", whole
               degrees, whole minutes and seconds with 5 decimals, separated by blanks,
               e.g. "35 30 33.17689 137 30 28.90396 -0 11 53.79475" (with --csv:
               "35 30 33.17689,137 30 28.90396,-0 11 53.79475"). Seconds that would show
               as 60.00000 carry into the minutes, and 60 minutes into the degrees.
  --lonlat     write longitude before latitude ("L B GAMMA"), the order of GIS software
  --decimals N decimals of the angles, 0-15 (default 10); with --dms the seconds get
               N - 5 decimals, at least 0
  -q, --quiet  do not report bad lines one by one (the exit status still says so)
  -h, --help   show this help and exit
  --version    show the version and exit

A line that is not a point (too few fields, not a number, zone outside 1-19),
or whose point cannot be converted (the footpoint latitude does not converge, the
arithmetic fails, or the result is off the globe: a latitude beyond 90 degrees or a
longitude beyond 180, as a point far outside its zone gives), is reported on standard
error as "xy2bl: FILE:LINE: reason"
("<stdin>" for standard input), and skipped; the other lines are still converted.
Messages are in Japanese when the locale (LC_ALL, LC_MESSAGES or LANG, the first one set)
starts with "ja", in English otherwise.

Exit status: 0 when every line was converted or skipped, 1 when any line was bad or a
file could not be read, 2 when the command line was wrong.
)",
     R"(使い方: xy2bl [-z N] [--id] [--csv] [--dms] [--lonlat] [--decimals N] [-q] [FILE...]

日本の平面直角座標系（第 1 系から第 19 系）の点を、GRS-80 楕円体上の緯度、経度と
子午線収差角に変換します。

入力: FILE を順に読みます。FILE がなければ標準入力を読みます（"-" も標準入力です）。
1 行に 1 点:
  ZONE X Y     系番号 1-19、X は北へ、Y は東へのメートル
  X Y          --zone N ですべての行の系を指定したとき
  ID ...       --id のとき、先頭に識別子（区切り文字を含まない任意の文字列）
区切り文字は行ごとに決めます。タブ、セミコロン、コンマのうちその行に最も多いものです（どれも
ないか、タブが 1 つだけのときは空白とタブで、続けて並んだものは 1 つとみなします）。コンマか
セミコロンで区切る行では、空のセルは空の欄です。引用符で囲んだ欄（"A,1"、引用符そのものは
""）、LF、CRLF、CR の行末、バイト順マーク付きの UTF-16 も読みます。空行、最初の欄が "#" で
始まる行、空のセルだけの行、入力の先頭の UTF-8 のバイト順マークは読み飛ばします。全角の数字と
桁区切り（-54,395.672）も読みます。
数は -54395.672、30965、1.5e3 のような普通の小数です。"nan" と "inf" は受け付けません。
入力の最初の空行でもコメントでもない行は、どの欄も数でなく、ある欄が列の名前である
とき（"NAME,X,Y"、"{1}"、"B L"）見出しとして読み飛ばします。
点の後ろの列（標高やコード）はそのまま出力します。出力の欄の後ろに、空白（--csv のときは
コンマ）で区切って、元のとおりに書きます。1048576 バイトより長い行は誤りのある行です。

出力: 変換した点ごとに 1 行を標準出力に書きます:
  B L GAMMA    緯度（北が正）、経度（東が正）と子午線収差角（北半球では中央子午線より
               東で負）を、小数 10 桁（--decimals を参照）の度で、空白 1 個で区切って
               書きます。例: "35.5092158030 137.5080288777 -0.1982763182"。ゼロだけに
               なる値はマイナス記号なしで書きます。
  ID B L GAMMA --id のとき、行の識別子を先頭に書きます。読み飛ばした行があっても、
               出力の行と入力の行の対応がわかります

オプション:
  -z, --zone N どの行も（ID の後ろに）X Y だけで、系は N: 1-19、またはその系の EPSG
               コード、JGD2011 の 6669-6687 か JGD2000 の 2443-2461
               （"6675" と "EPSG:6675" は第 7 系）
  --id         各行の先頭に識別子があり、出力の行にコピーします
  --csv        出力の欄を空白でなくコンマで区切ります
  --dms        角度を度分秒で書きます。"-"（あれば）、度の整数、分の整数、小数 5 桁の
               秒を空白で区切ります。例: "35 30 33.17689 137 30 28.90396 -0 11 53.79475"
               （--csv のとき: "35 30 33.17689,137 30 28.90396,-0 11 53.79475"）。
               60.00000 になる秒は分に、60 分は度に繰り上げます。
  --lonlat     経度を緯度の前に書きます（"L B GAMMA"、GIS ソフトの順）
  --decimals N 角度の小数の桁数 0-15（既定 10）。--dms のときの秒は N - 5 桁
               （0 桁以上）
  -q, --quiet  誤りのある行を 1 行ずつ報告しません（終了状態には表れます）
  -h, --help   この説明を表示して終了
  --version    バージョンを表示して終了

点でない行（欄が足りない、数でない、系が 1-19 にない）や、点を変換できない行（緯度の
反復計算が収束しない、計算が成り立たない、または結果が地球上にない: 系から大きく外れた点の
ように、緯度が 90 度を超えるか経度が 180 度を超える）は、標準エラー出力に
"xy2bl: FILE:LINE: 理由"（標準入力は "<stdin>"）と報告して読み飛ばし、ほかの行は変換を
続けます。メッセージは、ロケール（LC_ALL、LC_MESSAGES、LANG のうち最初に設定されて
いるもの）が "ja" で始まるときは日本語、それ以外は英語です。

終了状態: 0 すべての行を変換したか読み飛ばした。1 誤りのある行があったか、ファイルを
読めなかった。2 コマンドラインが誤っていた。
)"},
    {Key::Bl2xyHelp,
     R"(usage: bl2xy [-z N] [--id] [--csv] [--dms] [--lonlat] [--decimals N] [-q] [FILE...]

Converts latitude and longitude on the GRS-80 ellipsoid (JGD2000, JGD2011) to the Japanese
plane rectangular coordinate system (zones 1 to 19) and the meridian convergence.

Input: the FILEs in turn, or standard input when none is given ("-" also names standard
input). One point per line:
  ZONE B L     zone number 1-19, latitude B (north positive) and longitude L (east
               positive) in decimal degrees, e.g. "7 35.5092158030 137.5080288777"
  B L          the same when --zone N gives the zone for every line
  ID ...       with --id, an identifier first (any text without separators)
With --dms each angle is three fields, degrees minutes seconds: whole degrees with an
optional sign that stands for the whole angle, whole minutes 0-59 and seconds from 0 to
below 60, e.g. "7 35 30 33.17689 137 30 28.90396" (-0 11 53.79475 is -0.19827632 degree).
This is the form xy2bl --dms writes.
Each line has its own separator: the one of tab, semicolon and comma it holds most often
(blanks and tabs, a run counting as one, when it holds none or a single tab); with a
comma or semicolon an empty cell is an empty field. Quoted fields ("A,1", "" for a quote),
LF, CRLF or CR line ends and UTF-16 with its byte order mark are read. Blank lines, lines
whose first field starts with "#", rows of empty cells and a UTF-8 byte order mark at the
start of an input are skipped. Full-width digits and thousands separators (-54,395.672)
are read too. Numbers are plain decimals such as 35.5, -0.25, 1.375e2; "nan"
and "inf" are refused.
The first line of an input that is not blank or a comment is a header, and skipped, when
no field of it is a number and one names a column ("NAME,X,Y", "{1}", "B L").
Columns after the point (a height, a code) are passed through: written after the output
fields, separated by a blank (a comma with --csv), as they were. A line longer than
1048576 bytes is a bad line.

Output: one line per converted point, on standard output:
  X Y GAMMA    X northing and Y easting from the zone origin in metres with 4 decimals
               (see --decimals) and the meridian convergence in degrees with 10 decimals
               (negative east of the central meridian in the northern hemisphere, as
               xy2bl writes it), separated by one blank,
               e.g. "-54395.6720 30965.0110 -0.1982763183".
               A value that shows as nothing but zeros is written without a minus sign.
  ID X Y GAMMA with --id: the line's identifier first, so that output lines stay matched
               to input lines when some are skipped

Options:
  -z, --zone N every line holds only B L (after its ID), in zone N: 1-19, or the EPSG
               code of the zone's system, JGD2011 6669-6687 or JGD2000 2443-2461
               ("6675" and "EPSG:6675" are zone 7)
  --id         each line starts with an identifier, copied to its output line
  --csv        separate the output fields with commas instead of blanks
  --dms        read each angle as degrees, minutes and seconds (see above)
  --lonlat     read longitude before latitude ("ZONE L B"), the order of GIS software
  --decimals N decimals of X and Y, 0-15 (default 4); GAMMA gets N + 6
  -q, --quiet  do not report bad lines one by one (the exit status still says so)
  -h, --help   show this help and exit
  --version    show the version and exit

A line that is not a point (too few fields, not a number, zone outside 1-19), or
whose point cannot be converted (latitude beyond 90 degrees, or longitude 90 degrees or
more from the zone's central meridian), is reported on standard error as
"bl2xy: FILE:LINE: reason" ("<stdin>" for standard input), and skipped; the other lines
are still converted. Messages are in Japanese when the locale (LC_ALL, LC_MESSAGES or
LANG, the first one set) starts with "ja", in English otherwise.

The conversion is the transverse Mercator projection with scale factor 0.9999 on the
zone's central meridian, by Krueger's series to the sixth power of the third flattening;
it agrees with PROJ's to well under a micrometre.

Exit status: 0 when every line was converted or skipped, 1 when any line was bad or a
file could not be read, 2 when the command line was wrong.
)",
     R"(使い方: bl2xy [-z N] [--id] [--csv] [--dms] [--lonlat] [--decimals N] [-q] [FILE...]

GRS-80 楕円体上の緯度と経度（JGD2000、JGD2011）を、日本の平面直角座標系（第 1 系から
第 19 系）の座標と子午線収差角に変換します。

入力: FILE を順に読みます。FILE がなければ標準入力を読みます（"-" も標準入力です）。
1 行に 1 点:
  ZONE B L     系番号 1-19、緯度 B（北が正）と経度 L（東が正）を度で。
               例: "7 35.5092158030 137.5080288777"
  B L          --zone N ですべての行の系を指定したとき
  ID ...       --id のとき、先頭に識別子（区切り文字を含まない任意の文字列）
--dms のとき、各角度は度 分 秒の 3 つの欄です。度は整数で、符号（あれば）は角度全体に
かかります。分は 0-59 の整数、秒は 0 以上 60 未満です。例: "7 35 30 33.17689 137 30
28.90396"（-0 11 53.79475 は -0.19827632 度）。xy2bl --dms が書く形です。
区切り文字は行ごとに決めます。タブ、セミコロン、コンマのうちその行に最も多いものです（どれも
ないか、タブが 1 つだけのときは空白とタブで、続けて並んだものは 1 つとみなします）。コンマか
セミコロンで区切る行では、空のセルは空の欄です。引用符で囲んだ欄（"A,1"、引用符そのものは
""）、LF、CRLF、CR の行末、バイト順マーク付きの UTF-16 も読みます。空行、最初の欄が "#" で
始まる行、空のセルだけの行、入力の先頭の UTF-8 のバイト順マークは読み飛ばします。全角の数字と
桁区切り（-54,395.672）も読みます。
数は 35.5、-0.25、1.375e2 のような普通の小数です。"nan" と "inf" は受け付けません。
入力の最初の空行でもコメントでもない行は、どの欄も数でなく、ある欄が列の名前である
とき（"NAME,X,Y"、"{1}"、"B L"）見出しとして読み飛ばします。
点の後ろの列（標高やコード）はそのまま出力します。出力の欄の後ろに、空白（--csv のときは
コンマ）で区切って、元のとおりに書きます。1048576 バイトより長い行は誤りのある行です。

出力: 変換した点ごとに 1 行を標準出力に書きます:
  X Y GAMMA    系の原点から北への X と東への Y を小数 4 桁（--decimals を参照）の
               メートルで、子午線収差角を小数 10 桁の度で（北半球では中央子午線より
               東で負。xy2bl と同じ）、空白 1 個で区切って書きます。
               例: "-54395.6720 30965.0110 -0.1982763183"。
               ゼロだけになる値はマイナス記号なしで書きます。
  ID X Y GAMMA --id のとき、行の識別子を先頭に書きます。読み飛ばした行があっても、
               出力の行と入力の行の対応がわかります

オプション:
  -z, --zone N どの行も（ID の後ろに）B L だけで、系は N: 1-19、またはその系の EPSG
               コード、JGD2011 の 6669-6687 か JGD2000 の 2443-2461
               （"6675" と "EPSG:6675" は第 7 系）
  --id         各行の先頭に識別子があり、出力の行にコピーします
  --csv        出力の欄を空白でなくコンマで区切ります
  --dms        角度を度分秒で読みます（上を参照）
  --lonlat     経度を緯度の前に読みます（"ZONE L B"、GIS ソフトの順）
  --decimals N X と Y の小数の桁数 0-15（既定 4）。GAMMA は N + 6 桁
  -q, --quiet  誤りのある行を 1 行ずつ報告しません（終了状態には表れます）
  -h, --help   この説明を表示して終了
  --version    バージョンを表示して終了

点でない行（欄が足りない、数でない、系が 1-19 にない）や、点を変換できない行（緯度が
90 度を超える、または経度が系の中央子午線から 90 度以上離れている）は、標準エラー出力に
"bl2xy: FILE:LINE: 理由"（標準入力は "<stdin>"）と報告して読み飛ばし、ほかの行は変換を
続けます。メッセージは、ロケール（LC_ALL、LC_MESSAGES、LANG のうち最初に設定されて
いるもの）が "ja" で始まるときは日本語、それ以外は英語です。

変換は、系の中央子午線上の縮尺係数 0.9999 の横メルカトル図法で、第 3 扁平率の 6 乗までの
クリューゲルの級数によります。PROJ の結果と 1 マイクロメートルよりはるかに小さい差で
一致します。

終了状態: 0 すべての行を変換したか読み飛ばした。1 誤りのある行があったか、ファイルを
読めなかった。2 コマンドラインが誤っていた。
)"},
    {Key::RegisterPointsHelp,
     R"(usage: register-points [-z N] [--append] [--encoding NAME] [-q] USER [FILE...]

Registers the points of a field book for USER in one run: every point as register-point
would register it, in input order, in the layer USER/point.shp (.shx, .dbf, the .prj and
.dbt of the layer it starts from when that has them, and a .cpg naming the table's
encoding). Index files of the old layer (.qix, .sbn/.sbx, ...) are removed: they would
hide the new points.

Input: the FILEs in turn, or standard input when none is given ("-" also names standard
input). One point per line:
  NAME X Y     the point's name, X metres north and Y metres east of the zone origin
The book is read as the spreadsheet meant it: one separator for the book (tab, semicolon
or comma, the one its first line holds most often; blanks only when it holds none), every
separator counting (an empty cell is an empty field), quoted fields ("A,1", "" for a
quote), blanks around a field dropped, LF, CRLF or CR line ends. Blank lines, lines
starting with "#" and rows of empty cells are skipped; every other line has the book's
columns. Numbers may be written as spreadsheets show them (full-width digits,
-54,395.672); a decimal comma is refused. The first line is a header, and skipped, when
it names an X and a Y column ({1}; {2}; the name:
{3} ...); its columns then say where the name, X and Y are. A
column whose header names another field of the template ({4}, CODE) is stored there; the
others are ignored. The encoding is judged on the whole book: UTF-8 (a byte order mark or
not), UTF-16 with its byte order mark, or code page 932 (Shift_JIS, as Excel saves CSV
in Japan); a book mixing encodings is refused. A line longer than 65535 bytes stops the
run.

Options:
  -z, --zone N       the zone of the plane rectangular coordinates, 1 to 19 (default: the
                     workspace's settings.ini or REGISTER_POINT_ZONE, else 7)
  --append           add the points to the user's layer (the template when there is none)
                     instead of starting afresh from the template
  --encoding NAME    the book's encoding: utf-8, or cp932 (shift_jis, sjis)
  -q, --quiet        no progress and no summary on a terminal
  -h, --help         show this help and exit
  --version          show the version and exit

All or nothing: every line is checked and converted before anything is touched. Lines
that are not good points are reported as FILE:LINE: reason ("<stdin>" for standard
input; the first 100, then how many more), and nothing is registered. A run either
registers every point or leaves the user's layer exactly as it was.

The workspace (the folder holding NewData/ and the users' folders) is the folder named by
the environment variable REGISTER_POINT_WORKSPACE; when it is not set, the folder of this
program if that holds NewData/ and you may write there; otherwise (an installed program)
register-point/ in your data folder ($XDG_DATA_HOME, or ~/.local/share), made on first use
with a copy of the installed template.

Exit status: 0 registered; 1 not registered (the workspace, the template or the disk;
the reason on standard error); 2 the command line or the input is wrong.
)",
     R"(使い方: register-points [-z N] [--append] [--encoding NAME] [-q] USER [FILE...]

野帳の点を 1 回の実行で USER のために登録します。どの点も register-point が登録するとおりに、
入力の順に、レイヤー USER/point.shp（.shx、.dbf、もとにするレイヤーにあればその .prj と
.dbt、表の文字コードを示す .cpg）に登録します。古いレイヤーのインデックスファイル（.qix、
.sbn/.sbx など）は、新しい点を隠してしまうので削除します。

入力: FILE を順に読みます。FILE がなければ標準入力を読みます（"-" も標準入力です）。
1 行に 1 点:
  NAME X Y     点名、系の原点から北へ X メートル、東へ Y メートル
野帳は表計算ソフトが意図したとおりに読みます。区切り文字は野帳全体で 1 つです（タブ、
セミコロン、コンマのうち最初の行に最も多いもの。どれもないときだけ空白）。区切り文字はどれも
数えます（空のセルは空の欄です）。引用符で囲んだ欄（"A,1"、引用符そのものは ""）を読み、欄の
前後の空白は除きます。行末は LF、CRLF、CR のどれでもかまいません。空行、"#" で始まる行、空の
セルだけの行は読み飛ばし、ほかの行はどれも野帳の列をすべてもちます。数は表計算ソフトの表示の
とおりに書けます（全角の数字、-54,395.672）。小数点のコンマは受け付けません。
最初の行が X の列と Y の列を名指すとき（X: {1}、Y: {2}、
点名: {3} など）、その行は見出しとして読み飛ばし、
その列で点名、X、Y の位置を決めます。見出しがテンプレートのほかの欄の名前である列（{4}、
CODE）はその欄に書き込み、それ以外の列は無視します。
文字コードは野帳全体で判定します: UTF-8（バイト順マークの有無を問わない）、バイト順マーク
付きの UTF-16、またはコードページ 932（Shift_JIS。日本の Excel が CSV を保存する形式）。
文字コードが混ざった野帳は受け付けません。65535 バイトより長い行があると実行を止めます。

オプション:
  -z, --zone N       平面直角座標の系、1 から 19（既定: ワークスペースの settings.ini か
                     REGISTER_POINT_ZONE、どちらもなければ 7）
  --append           テンプレートから作り直すのでなく、ユーザーのレイヤー（なければ
                     テンプレート）に点を追加します
  --encoding NAME    野帳の文字コード: utf-8、または cp932（shift_jis、sjis）
  -q, --quiet        端末に進み具合と結果の要約を表示しません
  -h, --help         この説明を表示して終了
  --version          バージョンを表示して終了

何かを変更する前に、すべての行を確かめて変換します。正しい点でない行は FILE:LINE: 理由 の
形で報告し（標準入力は "<stdin>"。最初の 100 行、そのあとは残りの行数）、何も登録しません。実行はすべての点を登録するか、ユーザーの
レイヤーをまったく元のままにするかのどちらかです。

ワークスペース（NewData/ と各ユーザーのフォルダーを置くフォルダー）は、環境変数
REGISTER_POINT_WORKSPACE が指すフォルダーです。設定されていなければ、このプログラムの
フォルダーに NewData/ があり書き込めるならそのフォルダー、そうでなければ（インストールした
プログラム）データフォルダー（$XDG_DATA_HOME または ~/.local/share）の register-point/ で、
最初の実行でインストールしたテンプレートのコピーとともに作られます。

終了状態: 0 登録した。1 登録していない（ワークスペース、テンプレートまたはディスクの問題。
理由は標準エラー出力に表示）。2 コマンドラインか入力が誤っている。
)"},
    {Key::ZoneInForceLine, "Zone in force: {1}.", "使用中の系: {1}。"},
    // Windows as offices run it: spellings and path lengths.
    {Key::UserSpelledOtherwise,
     "the user name {1} reaches the folder {2}, which is spelled otherwise (letter case or a "
     "short name): give the user's name as that folder spells it",
     "ユーザー名 {1} は綴りの異なるフォルダー {2} を指します（大文字と小文字、または短い名前）。"
     "そのフォルダーと同じ綴りでユーザー名を指定してください"},
    {Key::PathTooLong,
     "the paths in the user's folder {1} would be longer than the system allows: choose a "
     "workspace with a shorter path or a shorter user name",
     "ユーザーのフォルダー {1} "
     "の中のパスがシステムの上限より長くなります。短いパスのワークスペースか"
     "短いユーザー名を選んでください"},
    {Key::DoesNotFitInTable,
     "{1} \"{2}\" does not fit the field {3} of {4} ({7} table: {6} bytes, the field holds {5} "
     "bytes)",
     "{1} \"{2}\" は {4} のフィールド {3} に入りません（{7} のテーブルで {6} バイト、フィールドは "
     "{5} バイト）"},
    {Key::EncodingCp932, "code page 932", "コードページ 932"},
    {Key::NotAPointLayer,
     "{1} is not a point layer: it holds {2} shapes (shape type {3}, where points are 1)",
     "{1} は点のレイヤーではありません。図形の種類が {2}（{3}）で、Point（1）ではありません"},
    {Key::LastRecordDeleted,
     "the last record of {1} is marked deleted, so the next ID cannot be taken from it",
     "{1} の最後のレコードは削除済みのため、次の ID を決められません"},
    {Key::BadLockWait, "{1} \"{2}\" is not a whole number of seconds from 0 to {3}",
     "{1} \"{2}\" は 0 から {3} までの秒数（整数）ではありません"},
    {Key::LayerBusy,
     "another run holds the layer in {1} and did not finish within {2} s; try again later "
     "(set {3} to wait longer)",
     "別の実行が {1} のレイヤーを使用中で、{2} 秒待っても終わりませんでした。あとでやり直して"
     "ください（もっと待つには {3} を指定します）"},
    {Key::LayerBusyWith,
     "another run ({4}) holds the layer in {1} and did not finish within {2} s; try again "
     "later (set {3} to wait longer)",
     "別の実行（{4}）が {1} のレイヤーを使用中で、{2} 秒待っても終わりませんでした。あとで"
     "やり直してください（もっと待つには {3} を指定します）"},
    {Key::LocksUnsupported,
     "the file system of {1} takes no file locks, so runs could not take turns; use a disk of "
     "this computer or a share mounted by the kernel's SMB (cifs) or NFS client with locking",
     "{1} のファイルシステムはファイルのロックに対応していないため、実行が順番を守れません。"
     "このコンピューターのディスクか、カーネルの SMB（cifs）または NFS クライアントでロックを"
     "有効にしてマウントした共有を使ってください"},
    {Key::LockFileUnusable, "cannot make or open the lock file {1}",
     "ロックファイル {1} を作成することも開くこともできません"},
    {Key::LocksStayHere,
     "warning: {1} is on a {2} file system, whose locks other computers do not see: a run on "
     "another computer could change the same layer at the same time; share the workspace "
     "through the kernel's SMB (cifs) or NFS client instead",
     "警告: {1} は {2} のファイルシステム上にあり、そのロックはほかのコンピューターから見えま"
     "せん。別のコンピューターの実行が同時に同じレイヤーを変更するおそれがあります。ワーク"
     "スペースはカーネルの SMB（cifs）または NFS クライアントで共有してください"},
    {Key::DiskFull, "the disk that holds {1} is full ({2})",
     "{1} のあるディスクがいっぱいです（{2}）"},
    {Key::ReadOnlyInTheWay, "{1} is read-only, so it is not replaced; make it writable first",
     "{1} は読み取り専用なので置き換えません。先に書き込めるようにしてください"},
    {Key::VolumeReadOnly, "the volume that holds {1} is mounted read-only ({2})",
     "{1} のあるボリュームは読み取り専用でマウントされています（{2}）"},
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

// Proves that indexing kRows by a key finds that key's row. The array's size comes from
// Key::Count, so a surplus row does not compile at all, while a forgotten one leaves an element at
// the end that is filled with zeros. That element has key number 0 at a position above 0, and the
// comparison fails there. Swapped, doubled or misplaced rows fail in the same way. It is constexpr
// so that the static_assert below can run it in the compiler.
constexpr bool RowsInKeyOrder() {
  // Goes over the full array size, not over the rows written out, so that the zero-filled elements
  // a missing row leaves at the end are looked at too.
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    // Compares the key's number with the row's position. With rows 4 and 5 exchanged, for
    // instance, position 4 holds key number 5 and the check ends there. One mismatch is enough,
    // since a table with a single row out of place would give at least one key the words of
    // another.
    if (static_cast<std::size_t>(kRows[i].key) != i)
      return false;
  }
  // Reached only when each position held its own key, which also means that no key occurs twice
  // and none is absent.
  return true;
}
// Stops the build instead of letting a program show the wrong sentence. A new key therefore needs
// its row in the same change and at the same place: a key put in the middle of the enumeration
// needs its row in the middle of the table, not at the end. Nothing of this check is left to do at
// run time.
static_assert(RowsInKeyOrder(), "kRows must hold one row per Key, in the enumeration's order");

} // namespace

// One rule for the programs' messages and the system's reasons within them.
Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) noexcept {
  // The three values come in as arguments and this function reads no environment itself, so a
  // given locale can be tried without changing that of the process. The platform's answer is yes
  // or no, so a locale that is not judged Japanese, whatever else it is, ends up as English. A
  // third language would need more than a new column in the table: this choice and the one in
  // UserLanguage have only two outcomes.
  return platform::LocaleIsJapanese(lcAll, lcMessages, lang) ? Language::Japanese
                                                             : Language::English;
}

// The language for the person running the program, as opposed to LanguageOfLocale, which judges
// values handed to it. The answer is not stored here: each call asks the platform again, and so
// does each message made with Say. Code that needs many texts can ask once and pass the result to
// Text or Format.
Language UserLanguage() noexcept {
  // Both this function and LanguageOfLocale leave the judgement to the platform layer and only
  // translate its yes or no into a Language. A rule about locales added here alone would let the
  // two disagree.
  return platform::UserReadsJapanese() ? Language::Japanese : Language::English;
}

// Finds the raw wording of a key, placeholders included: CannotOpen in English comes back as "{1}:
// cannot open: {2}". The view points into string literals, so it stays valid for as long as the
// program runs and the caller has nothing to free. Use Format when the text has arguments. Being
// noexcept, it answers a key outside the table with an empty view and not with an exception.
std::string_view Text(Key key, Language language) noexcept {
  // The number is taken as an unsigned one, so that a single comparison covers both ends: a key
  // value below zero would turn into a very large index and be refused like one that is too high.
  const auto index = static_cast<std::size_t>(key);
  // Keeps the unchecked indexing below inside the array. Key::Count is refused here as well, since
  // its number equals the size of the table: it counts the keys and has no row. The view returned
  // then has length 0 and a null data pointer, so it must not be passed on as a C string.
  if (index >= kRows.size())
    return {};
  // The position alone selects the row and the key stored in it is not compared again; the
  // static_assert has settled that. Only Language::Japanese selects the second column, and
  // anything else gets English.
  return language == Language::Japanese ? kRows[index].japanese : kRows[index].english;
}

// Fills the placeholders of a text in one pass from left to right. WrongFieldCount with the
// arguments "3" and "NAME X Y" gives "expected 3 fields: NAME X Y". Arguments are found by number,
// not by order of appearance, so each language can arrange its sentence freely and may use one
// argument twice. Surplus arguments are ignored. What has been inserted is not scanned again, so
// an argument that itself contains "{2}", such as an odd file name, appears as it is.
std::string Format(Key key, Language language, std::initializer_list<std::string_view> args) {
  // A key outside the table gives an empty text here. The loop then has nothing to do and the
  // result is an empty string, whatever the arguments were.
  const std::string_view text = Text(key, language);
  std::string out;
  // Saves reallocations for short arguments and sets no limit: the string grows past it when the
  // arguments are longer, as a path easily is.
  out.reserve(text.size() + 32);
  // Steps through bytes, not characters. That works for Japanese text in UTF-8, where each byte of
  // a multi-byte character is 0x80 or above and so cannot be mistaken for a brace or a digit. The
  // index also moves inside the body, when a placeholder has been replaced. The length test in the
  // condition below comes before the two look-aheads, so a text ending in "{" or "{1" is copied
  // and not read past its end.
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "{n}" with n from 1 to 9 names the n-th argument.
    if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
        text[i + 2] == '}') {
      // Turns the digit into a position counted from 0: "{1}" gives 0 and "{9}" gives 8. The
      // condition above has made sure that it is a digit from 1 to 9, so the subtraction cannot go
      // below zero. "{0}" and "{10}" do not get this far and stay in the output as written, which
      // makes nine arguments the most a text can name.
      const auto n = static_cast<std::size_t>(text[i + 1] - '1');
      // A number with no argument behind it is no error. Control falls through to the plain copy
      // below, which writes the brace, and the next two turns write the digit and the closing
      // brace. With only one argument, "{1}: cannot open: {2}" therefore ends in a visible "{2}",
      // which points to the call that gave too few.
      if (n < args.size()) {
        // An initializer_list has no index operator, but its begin() is a pointer to consecutive
        // elements. The bytes are copied into the result, so the arguments have to live only until
        // Format returns; temporary strings made in the call itself are fine.
        out += args.begin()[n];
        // Skips two of the placeholder's three characters; the loop's own increment skips the
        // third. For "{1}: cannot open: {2}" the index goes from 0 to 2 here and then to 3, the
        // colon.
        i += 2;
        // Goes on with the next character, past the plain copy. Without it the closing brace,
        // where the index now stands, would be written after the argument.
        continue;
      }
    }
    // Takes ordinary text, braces that start no placeholder, and placeholders without an argument.
    // A multi-byte character passes through here one byte per turn and comes out whole, because
    // nothing is put between its bytes.
    out += text[i];
  }
  return out;
}

// Makes a value of any content fit to be shown in a message. Well-formed UTF-8 and printable ASCII
// pass unchanged, other bytes become "\xHH", and a long value is cut and ends in "...". No
// quotation marks are added: where a message has them, they stand in the table's text around the
// placeholder. The result is for reading and not for decoding back, since a backslash already in
// the value is copied as it is and looks the same as one written here.
std::string Quote(std::string_view value) {
  // Indexed with half a byte, 0 to 15, to give one hexadecimal digit.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Counts what the reader sees as units of the value, not bytes: a Japanese character of three
  // bytes counts as one, and so does an escaped byte, although it takes four characters of output.
  // Each unit adds at most four bytes, so the result is never longer than four times
  // kQuotedCharacters plus the three dots.
  std::size_t characters = 0;
  // Consumes the value from the front. Each turn takes off at least one byte, because a length of
  // 0 is set to 1 before the view is moved, so the loop ends for any input.
  while (!value.empty()) {
    // Tested at the top of the loop, when at least one more byte is known to be waiting. A value
    // of exactly kQuotedCharacters characters is therefore shown in full without dots, and one
    // with a single character more gets them. As the cut falls between turns, it cannot split a
    // character or an escape.
    if (characters == kQuotedCharacters)
      return out + "...";
    // The conversion to unsigned is needed because plain char is signed on many platforms. A byte
    // such as 0xE3 would then be negative, would fail the test for 0x80 and above, and would give
    // a wrong index into the hexadecimal digits.
    const auto byte = static_cast<unsigned char>(value.front());
    // Right for ASCII, which skips the block below. Inside that block 0 comes to mean that no
    // character could be recognised at this place.
    std::size_t length = 1;
    // The first byte of a UTF-8 character tells its length: 0xC2 to 0xDF start two bytes, 0xE0 to
    // 0xEF three, and 0xF0 upwards are tried as four. The bytes 0x80 to 0xC1 cannot start a
    // character and give 0. This is only a first guess, which the check after it has to confirm:
    // 0xE7 at the start of E7 82 B9 suggests three bytes, and those three are then judged
    // together.
    if (byte >= 0x80) {
      // The whole character when it is well-formed UTF-8, else the one byte escaped.
      length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
      // The comparison with the remaining size catches a character cut off at the end of the
      // value. It has to be made here because substr would quietly return fewer bytes, while the
      // removal at the end of the turn needs the full length to be there. The second test refuses
      // sequences whose first byte looked right but whose other bytes do not fit. If the length is
      // already 0, it stays 0 whichever way the check answers.
      if (length > value.size() || !platform::IsValidUtf8(value.substr(0, length)))
        length = 0;
    }
    // Chooses between escaping and copying. Besides bytes that form no character, ASCII control
    // characters and DEL (0x7F) are escaped, so a line feed in the value shows as "\x0A" and does
    // not break the message into two lines. A character of several bytes starts at 0xC2 or above,
    // so the last two comparisons concern single bytes only.
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      // The doubled backslash is one character in the output, so an escape is always four
      // characters long: a backslash, an x and two digits.
      out += "\\x";
      // The upper half of the byte comes first, as a number is read: 0x93 gives "9" here and "3"
      // from the next line, together "\x93".
      out += kHex[byte >> 4];
      // The mask leaves the lower four bits. Leading zeros are kept, since both digits are written
      // whatever their value: a tab, 0x09, becomes "\x09".
      out += kHex[byte & 0xF];
      // Only the byte just escaped is used up and the next one is judged afresh, so reading finds
      // its way back to good text after a bad byte. In code page 932 the bytes 93 5F form one
      // character; here the first is escaped and the second passes as ASCII, giving "\x93_". If
      // the length stayed 0, the same byte would be written again and again up to the character
      // limit.
      length = 1;
    } else {
      // Copies one complete character, one to four bytes long, so the output never holds part of a
      // sequence.
      out.append(value.substr(0, length));
    }
    // Needs a length no greater than what is left, which holds in both branches: it is 1 with the
    // value not empty, or it passed the size test above. Only this function's own view is
    // shortened; the caller's view and text stay as they were.
    value.remove_prefix(length);
    // One step per turn for either branch. It belongs after the work, so that the test at the top
    // compares the number of characters already written.
    ++characters;
  }
  // Reached when the value ran out within the limit, so nothing was dropped. An empty value skips
  // the loop and gives an empty string.
  return out;
}

// The short form for messages to the person at the machine: Format with the language looked up at
// the time of the call. Use Format directly where the language is already fixed, for instance to
// keep several lines of one output in the same language. The arguments go in untouched, so a value
// that may hold control characters or bytes that are not UTF-8 should be passed through Quote by
// the caller first.
std::string Say(Key key, std::initializer_list<std::string_view> args) {
  return Format(key, UserLanguage(), args);
}

} // namespace texts
