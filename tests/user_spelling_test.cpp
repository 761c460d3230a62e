// One user, one spelling: a user name that reaches another user's folder once letter case is
// ignored is refused on every platform, before anything is made; and a user's folder whose
// paths would be too long for the system is refused before anything is made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/UserSpelling.h"
#include "driver/basMain.h"
#include "messages/Texts.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "support/LayerSnapshot.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

struct ProgramFolder {
  TempFolder dir;
  std::string root = dir.path();
  std::vector<platform::Message> messages;
  platform::ScopedMessageSink sink{[this](const platform::Message& m) { messages.push_back(m); }};

  ProgramFolder() {
    testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", root + "/NewData");
  }
  int Run(const std::string& user, const std::string& point = "P1") {
    return basMain::Main(platform::NativeFileSystem(), root,
                         {user, point, "-54395.672", "30965.011"});
  }
  std::vector<std::string> Entries() const {
    auto names = platform::NativeFileSystem().ListFolder(root).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(UserSpelling, NamesAreOneWhenTheyDifferOnlyInLetterCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"Abc", "abc", true},
      {"SURVEY", "survey", true},
      {"Ünïcode", "üNÏCODE", true},           // Latin-1
      {"Łódź", "łÓDŹ", true},                 // Latin Extended-A, both pairings
      {"Ωμέγα", "ωΜέΓΑ", true},               // Greek
      {"Жуков", "жУКОВ", true},               // Cyrillic
      {"Ｓｕｒｖｅｙ", "ｓＵＲＶＥＹ", true}, // fullwidth Latin
      {"測量士", "測量士", true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"a×b", "a÷b", false},    // the multiplication sign has no small letter
      {"İ", "i", false},        // dotted capital I stands alone
      {"a\xff", "A\xff", true}, // bytes that are not UTF-8 compare as bytes
      {"a\xff", "a\xfe", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(registration::SameIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(registration::SameIgnoringCase(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

// A second spelling of an existing user is refused, naming that user's folder, with nothing
// made and the existing layer as it was; the folder's own spelling still registers.
TEST(UserSpelling, AnotherSpellingOfAnExistingUserIsRefused) {
  for (const char* other : {"abc", "ABC", "aBc"}) {
    ProgramFolder program;
    ASSERT_EQ(program.Run("Abc"), 0);
    const auto entries = program.Entries();
    const auto before = testsupport::SnapshotLayer(program.root + "/Abc/");
    testing::internal::CaptureStderr();
    const int status = program.Run(other, "P2");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << other;
    EXPECT_NE(
        err.find(texts::Say(texts::Key::UserSpelledOtherwise, {other, program.root + "/Abc"})),
        std::string::npos)
        << err;
    EXPECT_EQ(program.Entries(), entries) << other;
    const auto after = testsupport::SnapshotLayer(program.root + "/Abc/");
    EXPECT_EQ(after, before) << testsupport::DescribeDifference(before, after);
    EXPECT_EQ(program.Run("Abc", "P3"), 0) << other;
  }
}

#if !defined(_WIN32)
// The paths a run makes in the user's folder are checked before the folder is made: none is
// left behind by a run that could not have finished. (Under Wine a Windows path that long
// would be a Linux path past PATH_MAX; windows_programs_test runs a deep workspace instead.)
TEST(UserSpelling, AUserFolderWhosePathsWouldBeTooLongIsRefusedBeforeAnythingIsMade) {
  ProgramFolder program;
  const std::size_t limit = 4096;
  // A workspace whose own path and user's folder fit, but not the files a change makes in the
  // user's Temp/replaced/.
  const std::string user(30, 'u');
  const std::size_t length = limit - 60;
  std::string deep = program.root;
  std::error_code error;
  while (deep.size() < length) {
    deep += "/" + std::string(std::min<std::size_t>(200, length - deep.size() - 1), 'd');
    fs::create_directory(fs::u8path(deep), error);
    ASSERT_FALSE(error) << error.message();
  }
  testing_support::CopyFolder(program.root + "/NewData", deep + "/NewData");
  testing::internal::CaptureStderr();
  const int status =
      basMain::Main(platform::NativeFileSystem(), deep, {user, "P1", "-54395.672", "30965.011"});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find(texts::Say(texts::Key::PathTooLong, {deep + "/" + user + "/"})),
            std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(fs::u8path(deep + "/" + user)));
}
#endif

} // namespace
