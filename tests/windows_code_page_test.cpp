// Messages as a program reading a file or a pipe on Japanese Windows reads them: in the ANSI
// code page 932, unless it asks for UTF-8. ctest runs this program with LC_ALL=ja_JP.UTF-8,
// which gives Wine's processes code page 932 (and, with no such Unix locale installed, file
// names in ASCII only: the user's name here is one).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/CodePage932.h"
#include "platform/StandardStreams.h"
#include "platform/WindowsApi.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

TEST(WindowsCodePage, MessagesToAFileAreInTheAnsiCodePageOrUtf8WhenAskedFor) {
  ASSERT_EQ(::GetACP(), 932u) << "this test needs LC_ALL=ja_JP.UTF-8 under Wine";
  TempFolder program;
  testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", program.path() + "/NewData");
  const std::string exe = program.path() + "/register-point.exe";
  fs::copy_file(std::string(BIN_DIR) + "/register-point.exe", exe);
  const std::string dbf = program.path() + "/a/point.dbf";
  const std::string warning = "図形編集: ファイルが読取専用になっています。[" + dbf + "]\n";
  struct Case {
    const char* utf8Variable; ///< REGISTER_POINT_UTF8, or nullptr for unset
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, *platform::Utf8ToCp932(warning)},
      {"0", *platform::Utf8ToCp932(warning)},
      {"1", warning},
  };
  const std::string error = program.path() + "/err.txt";
  ASSERT_EQ(testsupport::WaitProgram(testsupport::StartWithArgumentText(
                exe, "a P1 -54395.672 30965.011", {{}, error, error, false, {}})),
            0)
      << [&] {
           const auto bytes = testing_support::ReadBytes(error);
           return std::string(bytes.begin(), bytes.end());
         }();
  ASSERT_TRUE(::SetFileAttributesW(platform::NativePath(dbf)->c_str(), FILE_ATTRIBUTE_READONLY));
  for (const Case& c : cases) {
    const auto value = c.utf8Variable ? platform::Widen(c.utf8Variable) : std::nullopt;
    ::SetEnvironmentVariableW(L"REGISTER_POINT_UTF8", value ? value->c_str() : nullptr);
    const int status = testsupport::WaitProgram(testsupport::StartWithArgumentText(
        exe, "a P2 -54000 31000", {{}, error, error, false, {}}));
    EXPECT_EQ(status, 1) << (c.utf8Variable ? c.utf8Variable : "unset");
    const auto bytes = testing_support::ReadBytes(error);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected)
        << (c.utf8Variable ? c.utf8Variable : "unset");
  }
  ::SetEnvironmentVariableW(L"REGISTER_POINT_UTF8", L"1");
  ::SetFileAttributesW(platform::NativePath(dbf)->c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The batch converters' error lines likewise. A value a line quotes is UTF-8 by then, whatever
// the input held (a field that is not UTF-8 is read as code page 932, and what is no text in
// either becomes U+FFFD, which the code page lacks: "?"), so it reaches the code page as the
// rest of the line does.
TEST(WindowsCodePage, BatchConvertersReportBadLinesInTheAnsiCodePage) {
  ASSERT_EQ(::GetACP(), 932u) << "this test needs LC_ALL=ja_JP.UTF-8 under Wine";
  struct Case {
    const char* name;
    const char* line; ///< a line the converters refuse
  };
  const Case cases[] = {
      {"a Japanese value", "7 \xE3\x81\x82 0\n"},
      {"a value in code page 932", "7 \x82\xA0 0\n"},
      {"bytes that are no text in either encoding", "7 \xFF\xFE 0\n"},
  };
  TempFolder dir;
  const std::string input = dir.path() + "/points.txt";
  const std::string error = dir.path() + "/err.txt";
  const auto said = [&](const char* program, const wchar_t* utf8Variable) {
    ::SetEnvironmentVariableW(L"REGISTER_POINT_UTF8", utf8Variable);
    fs::remove(fs::u8path(error));
    testsupport::WaitProgram(testsupport::StartRedirected(
        std::string(BIN_DIR) + "/" + program + ".exe", {input}, {{}, {}, error, false, {}}));
    const auto bytes = testing_support::ReadBytes(error);
    return std::string(bytes.begin(), bytes.end());
  };
  for (const char* program : {"xy2bl", "bl2xy"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + ": " + c.name);
      const std::string line = c.line;
      testing_support::WriteBytes(input, {line.begin(), line.end()});
      const std::string utf8 = said(program, L"1");
      ASSERT_TRUE(platform::IsValidUtf8(utf8)) << utf8;
      ASSERT_NE(utf8.find("\xE3"), std::string::npos) << "no Japanese in: " << utf8;
      EXPECT_EQ(said(program, nullptr), platform::Utf8ToCp932Replacing(utf8));
    }
  }
  ::SetEnvironmentVariableW(L"REGISTER_POINT_UTF8", L"1");
}

} // namespace
