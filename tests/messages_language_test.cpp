// Every line the programs write for a person follows the locale: their usage lines, the hint to
// --help, and the reason the system gives for a failure, which comes from one table in both
// languages on both platforms.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/SystemReason.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

using platform::Reason;
using testing_support::RunTool;
using testing_support::ToolRun;

namespace {

// Joins BIN_DIR and the bare name, with no .exe suffix on any platform, so RunTool must be able to
// start a program from that path.
std::string Program(const std::string& name) {
  return std::string(BIN_DIR) + "/" + name;
}

// True when each byte is printable ASCII, 0x20 to 0x7E; a tab, a line break or DEL makes it false,
// and empty text passes. UTF-8 bytes above 0x7F fail whether char is signed or not: 0xE4 is -28
// (below 0x20) or 228 (above 0x7E).
bool Ascii(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c >= 0x7F)
      return false;
  }
  return true;
}

} // namespace

TEST(SystemReasons, EveryReasonInBothLanguagesEachItsOwn) {
  // The sets keep views, not copies, so the texts ReasonText returns have to outlive the whole
  // loop.
  std::set<std::string_view> english, japanese;
  // Relies on the reasons being numbered from 0 without gaps and on Count coming last; a reason
  // added before Count is then checked with no change here.
  for (int i = 0; i < static_cast<int>(Reason::Count); ++i) {
    const auto reason = static_cast<Reason>(i);
    const std::string_view en = platform::ReasonText(reason, false);
    const std::string_view ja = platform::ReasonText(reason, true);
    EXPECT_FALSE(en.empty()) << i;
    EXPECT_TRUE(Ascii(en)) << i;
    EXPECT_FALSE(ja.empty()) << i;
    // One non-ASCII byte is enough to pass, so this catches a reason still worded in English, not
    // a partly translated one.
    EXPECT_FALSE(Ascii(ja)) << "no translation for " << i;
    EXPECT_TRUE(english.insert(en).second) << "the same words for two reasons: " << en;
    EXPECT_TRUE(japanese.insert(ja).second) << "the same words for two reasons: " << ja;
  }
  // Count is one past the last reason, and asking for it has to give empty text.
  EXPECT_TRUE(platform::ReasonText(Reason::Count, true).empty());
}

#if !defined(_WIN32)
TEST(SystemReasons, CommonErrnoValuesAreWordedInTheUsersLanguage) {
  // Several codes may share a reason, as EACCES and EPERM do, although no two reasons may share
  // their words.
  const struct {
    int code;
    Reason reason;
  } cases[] = {
      {ENOENT, Reason::NotFound},      {EACCES, Reason::NoPermission},
      {EPERM, Reason::NoPermission},   {ENOSPC, Reason::DiskFull},
      {EDQUOT, Reason::QuotaExceeded}, {EROFS, Reason::ReadOnlyDisk},
      {EEXIST, Reason::AlreadyExists}, {ENOTDIR, Reason::NotAFolder},
      {EISDIR, Reason::IsAFolder},     {ELOOP, Reason::TooManyLinks},
      {EBUSY, Reason::InUse},          {ETXTBSY, Reason::InUse},
      {EIO, Reason::InputOutput},      {ENAMETOOLONG, Reason::NameTooLong},
      {EMFILE, Reason::TooManyOpen},   {ENOMEM, Reason::OutOfMemory},
      {EFBIG, Reason::FileTooLarge},   {ENOTEMPTY, Reason::FolderNotEmpty},
      {EXDEV, Reason::OtherDevice},    {ESTALE, Reason::Stale},
  };
  const char* const saved = std::getenv("LC_ALL");
  // Copied before the first setenv, which may invalidate the pointer from getenv; afterwards that
  // pointer only tells whether the variable was set.
  const std::string old = saved ? saved : "";
  // Both languages are tried in one process, so ErrnoReason has to look at the locale on each call
  // and not remember the first answer.
  for (const bool japanese : {false, true}) {
    ::setenv("LC_ALL", japanese ? "ja_JP.UTF-8" : "C", 1);
    for (const auto& c : cases)
      EXPECT_EQ(platform::ErrnoReason(c.code), platform::ReasonText(c.reason, japanese))
          << std::strerror(c.code);
    // A cause outside the table: as the C library words it.
    EXPECT_EQ(platform::ErrnoReason(EPIPE), std::strerror(EPIPE));
  }
  // An unset variable is unset again rather than left empty. The checks above are EXPECTs, which
  // go on after a failure; an ASSERT would return early and leave LC_ALL changed for later tests.
  if (saved)
    ::setenv("LC_ALL", old.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
}
#endif

TEST(MessagesLanguage, UsageLinesAndTheHintToHelpFollowTheLocale) {
  // Each row's arguments must be refused as a usage error: an unknown option, zone 0, or too few
  // arguments. In the last row the operand names are translated too, not just the leading word.
  const struct {
    const char* program;
    std::vector<std::string> args;
    const char* english;
    const char* japanese;
  } cases[] = {
      {"xy2bl", {"--bogus"}, "usage: xy2bl [-z N]", "使い方: xy2bl [-z N]"},
      {"bl2xy", {"--zone", "0"}, "usage: bl2xy [-z N]", "使い方: bl2xy [-z N]"},
      {"register-points",
       {"--bogus"},
       "usage: register-points [-z N]",
       "使い方: register-points [-z N]"},
      {"make-template", {}, "usage: make-template FOLDER", "使い方: make-template FOLDER"},
      {"register-point",
       {"a"},
       "usage: register-point USER NAME X Y",
       "使い方: register-point ユーザー名 点名 X Y"},
  };
  testing_support::TempFolder dir;
  for (const auto& c : cases) {
    const ToolRun english = RunTool(dir.path(), Program(c.program), c.args, "", "C");
    const ToolRun japanese = RunTool(dir.path(), Program(c.program), c.args, "", "ja_JP.UTF-8");
    // The locale changes the words but never the exit status.
    EXPECT_EQ(english.status, 2) << c.program;
    EXPECT_EQ(japanese.status, 2) << c.program;
    EXPECT_NE(english.err.find(c.english), std::string::npos) << english.err;
    EXPECT_NE(english.err.find(std::string("Try '") + c.program + " --help'"), std::string::npos)
        << english.err;
    EXPECT_NE(japanese.err.find(c.japanese), std::string::npos) << japanese.err;
    EXPECT_NE(japanese.err.find(std::string("詳しくは '") + c.program + " --help'"),
              std::string::npos)
        << japanese.err;
    // Finding the Japanese lines is not enough: a program that printed both languages would pass
    // the checks above.
    EXPECT_EQ(japanese.err.find("usage:"), std::string::npos) << japanese.err;
    EXPECT_EQ(japanese.err.find("Try "), std::string::npos) << japanese.err;
  }
}

TEST(MessagesLanguage, TheSystemsReasonForAFailureFollowsTheLocale) {
  // Nothing creates missing.txt in this new folder, so opening it has to fail as not found.
  testing_support::TempFolder dir;
  for (const char* program : {"xy2bl", "bl2xy"}) {
    const ToolRun english = RunTool(dir.path(), Program(program), {"missing.txt"}, "", "C");
    const ToolRun japanese =
        RunTool(dir.path(), Program(program), {"missing.txt"}, "", "ja_JP.UTF-8");
    EXPECT_NE(english.err.find("missing.txt: cannot open: no such file or folder"),
              std::string::npos)
        << english.err;
    EXPECT_NE(
        japanese.err.find("missing.txt: 開けません: そのファイルまたはフォルダーはありません"),
        std::string::npos)
        << japanese.err;
  }
}

TEST(MessagesLanguage, HelpFollowsTheLocale) {
  testing_support::TempFolder dir;
  // Help that was asked for is a success: status 0 and text on standard output, where a usage
  // error gives 2 and writes to standard error.
  for (const char* program :
       {"register-point", "register-points", "make-template", "xy2bl", "bl2xy"}) {
    const ToolRun japanese = RunTool(dir.path(), Program(program), {"--help"}, "", "ja_JP.UTF-8");
    EXPECT_EQ(japanese.status, 0) << program;
    // rfind from position 0 matches only at the very start. The space after the name keeps
    // "register-points" from passing as "register-point".
    EXPECT_EQ(japanese.out.rfind(std::string("使い方: ") + program + " ", 0), 0u) << japanese.out;
    EXPECT_NE(japanese.out.find("終了状態"), std::string::npos) << japanese.out;
    const ToolRun english = RunTool(dir.path(), Program(program), {"--help"}, "", "C");
    EXPECT_EQ(english.out.rfind(std::string("usage: ") + program + " ", 0), 0u) << english.out;
    // Only the first line is checked. It is cut at \r as well as \n because Ascii rejects both;
    // without a line break, the whole text is checked.
    EXPECT_TRUE(Ascii(english.out.substr(0, english.out.find_first_of("\r\n")))) << english.out;
  }
}
