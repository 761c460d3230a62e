/*
 * Holds the wording of each failure reason in two languages and decides which language the user
 * gets. ReasonText finds its row by the reason's numeric value, so the table's order is checked at
 * compile time. The choice of language comes from the locale variables, and from the system's own
 * setting only when none of them has a value.
 */
#include "platform/SystemReason.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/ProgramInfo.h"

namespace platform {
namespace {

// The views point at string literals, so text handed out from a row stays valid for the whole run.
struct Row {
  Reason reason;
  std::string_view english;
  std::string_view japanese;
};

// One row per reason, in the order of the enumeration (checked below).
constexpr std::array<Row, static_cast<std::size_t>(Reason::Count)> kRows{{
    {Reason::NotFound, "no such file or folder", "そのファイルまたはフォルダーはありません"},
    {Reason::NoPermission, "permission denied", "アクセスが許可されていません"},
    {Reason::DiskFull, "no space left on the disk", "ディスクに空きがありません"},
    {Reason::QuotaExceeded, "the disk quota is exceeded", "ディスクの使用量の上限を超えています"},
    {Reason::ReadOnlyDisk, "the disk is read-only", "ディスクが読み取り専用です"},
    {Reason::AlreadyExists, "it already exists", "すでにあります"},
    {Reason::NotAFolder, "a part of the path is not a folder",
     "パスの途中にフォルダーでないものがあります"},
    {Reason::IsAFolder, "it is a folder", "フォルダーです"},
    {Reason::TooManyLinks, "too many levels of symbolic links",
     "シンボリックリンクが多すぎる段数でつながっています"},
    {Reason::InUse, "it is in use by another program", "別のプログラムが使用中です"},
    {Reason::InputOutput, "the disk could not be read or written (input/output error)",
     "ディスクを読み書きできません（入出力エラー）"},
    {Reason::NameTooLong, "the name is too long", "名前が長すぎます"},
    {Reason::TooManyOpen, "too many files are open", "開いているファイルが多すぎます"},
    {Reason::OutOfMemory, "not enough memory", "メモリーが足りません"},
    {Reason::FileTooLarge, "the file would be too large", "ファイルが大きくなりすぎます"},
    {Reason::InvalidName, "the name is not valid here", "この名前は使えません"},
    {Reason::FolderNotEmpty, "the folder is not empty", "フォルダーが空ではありません"},
    {Reason::OtherDevice, "it is on another disk", "別のディスクにあります"},
    {Reason::Stale, "the network file is no longer there (stale file handle)",
     "ネットワーク上のファイルがなくなっています"},
}};

// Also catches a missing row: the array's size follows Reason::Count, so a reason added as number
// 19 without a row leaves a zero-filled one there, whose reason is 0 and not 19.
constexpr bool RowsInOrder() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (static_cast<std::size_t>(kRows[i].reason) != i)
      return false;
  }
  return true;
}
static_assert(RowsInOrder(), "kRows must hold one row per Reason, in the enumeration's order");

bool Set(const char* value) {
  return value != nullptr && value[0] != '\0';
}

} // namespace

std::string_view ReasonText(Reason reason, bool japanese) noexcept {
  const auto index = static_cast<std::size_t>(reason);
  // Reason::Count is one past the last row and gets an empty view here.
  if (index >= kRows.size())
    return {};
  return japanese ? kRows[index].japanese : kRows[index].english;
}

bool LocaleIsJapanese(const char* lcAll, const char* lcMessages, const char* lang) noexcept {
  // The first value that is not empty ends the search, even when it is not Japanese: with LC_ALL
  // empty, LC_MESSAGES "en_US" and LANG "ja_JP", the answer is false.
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (Set(value))
      return std::strncmp(value, "ja", 2) == 0;
  }
  return false;
}

bool UserReadsJapanese() noexcept {
  const char* lcAll = std::getenv("LC_ALL");
  const char* lcMessages = std::getenv("LC_MESSAGES");
  const char* lang = std::getenv("LANG");
  // Windows users set no locale variables: there the interface language says it.
  if (!Set(lcAll) && !Set(lcMessages) && !Set(lang))
    return UserInterfaceIsJapanese();
  return LocaleIsJapanese(lcAll, lcMessages, lang);
}

} // namespace platform
