// The zone the registration programs read typed coordinates in: the workspace's settings file,
// the environment variable over it, -z over both for register-points, zone 7 when none is set;
// and how register-point answers a caller's guess at an option.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "driver/RegisterPoints.h"
#include "driver/ZoneSetting.h"
#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "shapefile/clsMainFile.h"
#include "support/TempFolder.h"
#include "support/TemplateWorkspace.h"

namespace fs = std::filesystem;
using registration::FindZone;
using registration::ParseZone;
using registration::ZoneInForce;
using testing_support::Exists;
using testing_support::TempFolder;

namespace {

#if defined(_WIN32)
// Takes the POSIX parameters so that ScopedVariable::Set reads the same on both platforms. The
// unnamed last one, overwrite, is ignored: _putenv_s replaces an existing value in any case, which
// is what the 1 passed by Set asks for.
int setenv(const char* name, const char* value, int) {
  return _putenv_s(name, value);
}
// _putenv_s removes the variable when the value is empty. A ScopedVariable given an empty string
// therefore leaves it unset on Windows, while on POSIX it would exist with no text.
int unsetenv(const char* name) {
  return _putenv_s(name, "");
}
#endif

// Sets (or with std::nullopt removes) an environment variable for the object's life.
class ScopedVariable {
public:
  // The old value is copied into saved_ before Set runs, because the pointer getenv returns need
  // not stay valid once the environment is changed.
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name))
      saved_ = old;
    Set(value);
  }
  // An empty saved_ means the variable did not exist, and Set then removes it rather than leaving
  // it empty. Objects for the same variable may be nested: the inner one ends first and gives back
  // what the outer one had set.
  ~ScopedVariable() { Set(saved_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
  void Set(const std::optional<std::string>& value) {
    if (value)
      setenv(name_, value->c_str(), 1);
    else
      unsetenv(name_);
  }
  // Kept as a pointer, not copied, so the name must outlive the object, whose destructor still
  // reads it.
  const char* name_;
  std::optional<std::string> saved_;
};

// English messages, and no zone from the test's own environment.
struct Quiet {
  ScopedVariable lcAll{"LC_ALL", "C"};
  ScopedVariable zone{registration::kZoneVariable, std::nullopt};
  ScopedVariable workspace{"REGISTER_POINT_WORKSPACE", std::nullopt};
};

// Used both to write the file and to look for its path in messages, so the programs have to show
// the path in just this form, with a forward slash.
std::string SettingsFile(const std::string& root) {
  return root + "/" + std::string(registration::kSettingsFileName);
}

// The longitude of the only point of `base`.shp.
std::optional<double> OnlyLongitude(const std::string& base) {
  // Gives std::nullopt when the file cannot be opened or read, and also when it holds no point or
  // more than one, so a test that gets a value knows that exactly one point was registered.
  // Records are counted from 1.
  clsMainFile shp(platform::NativeFileSystem());
  if (!shp.Init(base + ".shp") || !shp.FileRead() || shp.RecordCount() != 1)
    return std::nullopt;
  const auto point = shp.PointRecord(1);
  if (!point)
    return std::nullopt;
  return point->X;
}

// The sample point, X -54395.672 m and Y 30965.011 m, lies this far east in zones 7 and 9: the
// zones' origins are at 137 10' E and 139 50' E.
constexpr double kLongitudeInZone7 = 137.50802888;
// The two origins are 2 degrees 40 minutes apart, and so are the two longitudes: 140.17469554 -
// 137.50802888 = 2.66666666. The point lies about 0.34136221 degrees east of either origin.
constexpr double kLongitudeInZone9 = 140.17469554;
// The words in the order register-point takes them: user folder, point name, X, Y.
const std::vector<std::string> kSample = {"a", "P1", "-54395.672", "30965.011"};

} // namespace

// A code is the zone plus 6668, so 6677 is zone 9, and 6668 and 6688 lie just outside the range
// 6669 to 6687. A bare number may be a zone or a code, but after "EPSG:" only a code will do,
// hence no zone for "EPSG:9". Blanks are allowed around the text and not inside it, a leading zero
// is allowed, and a sign is not.
TEST(ZoneSetting, ZoneNumbersAndTheirJgd2011EpsgCodes) {
  const struct {
    const char* text;
    std::optional<int> zone;
  } cases[] = {
      {"7", 7},       {" 9\t", 9},   {"19", 19},           {"1", 1},         {"09", 9},
      {"0", {}},      {"20", {}},    {"-9", {}},           {"+9", {}},       {"9.0", {}},
      {"9 9", {}},    {"", {}},      {"\xEF\xBC\x99", {}}, // a full-width 9
      {"6669", 1},    {"6687", 19},  {"EPSG:6677", 9},     {"epsg:6677", 9}, {" EPSG:6680 ", 12},
      {"6668", {}},   {"6688", {}},  {"2451", {}}, // JGD2000 zone 9: another datum
      {"EPSG:9", {}}, {"EPSG:", {}}, {"EPSG: 6677", {}},   {"99999", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseZone(c.text), c.zone) << '"' << c.text << '"';
}

TEST(ZoneSetting, TheFileGivesTheZoneOrIsRefusedNamingIt) {
  const Quiet quiet;
  const struct {
    // A std::string with an explicit length where needed, since the UTF-16 row holds zero bytes
    // that would end a C string early. Its 14 bytes are 2 for the byte order mark and 12 for the
    // six characters of zone=9.
    std::string content;
    // Rows that expect a refusal carry 0 here, and it is not compared. A file that is read but
    // sets nothing gives 7, the default.
    int zone;            // when read
    const char* refusal; // a part of the message when refused
  } cases[] = {
      {"zone = 9\n", 9, nullptr},
      {"# Tokyo\n; office\n\n  ZONE=EPSG:6677\r\n", 9, nullptr},
      {"\xEF\xBB\xBFzone\t=\t12", 12, nullptr}, // Notepad's UTF-8
      {"# \x93\x8C\x8B\x9E (Tokyo in code page 932)\nzone = 9\n", 9, nullptr},
      {"# nothing set\n", 7, nullptr},
      {"", 7, nullptr},
      {"zon = 9\n", 0, "line 1: \"zon = 9\" is no setting"},
      {"zone 9\n", 0, "is no setting"},
      {"[register-point]\nzone = 9\n", 0, "is no setting"},
      {"zone = 9\nzone = 10\n", 0, "sets the zone twice, on lines 1 and 2"},
      {"zone = 20\n", 0, "not \"20\""},
      {"zone = \n", 0, "not \"\""},
      {"zone = \xEF\xBC\x99\n", 0, "from 1 to 19"},
      {std::string("\xFF\xFEz\0o\0n\0e\0=\0009\0", 14), 0, "not plain text"}, // UTF-16
      {std::string(5000, '#'), 0, "larger than 4096 bytes"},
  };
  for (const auto& c : cases) {
    TempFolder root;
    // The bytes are taken from begin to end of the string, so the zero bytes of the UTF-16 row
    // reach the file.
    testing_support::WriteBytes(SettingsFile(root.path()),
                                std::vector<std::uint8_t>(c.content.begin(), c.content.end()));
    ZoneInForce found;
    std::string why;
    const bool read = FindZone(platform::NativeFileSystem(), root.path(), std::nullopt, found, why);
    // PrintToString escapes control and non-ASCII bytes, which keeps a failure readable for the
    // rows that are not plain text.
    const std::string shown = testing::PrintToString(c.content);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(read) << shown << ": " << why;
      EXPECT_EQ(found.zone, c.zone) << shown;
      // The expected source is worked out from the zone: 7 stands for the default. This holds
      // because no row sets zone 7 in its file; a row with "zone = 7" would need a source column
      // of its own.
      EXPECT_EQ(found.source,
                c.zone == 7 ? ZoneInForce::Source::Default : ZoneInForce::Source::File)
          << shown;
    } else {
      EXPECT_FALSE(read) << shown;
      EXPECT_NE(why.find(c.refusal), std::string::npos) << shown << ": " << why;
      EXPECT_NE(why.find(SettingsFile(root.path())), std::string::npos) << why;
    }
  }
}

TEST(ZoneSetting, TheVariableWinsOverTheFileAndIsCheckedAsStrictly) {
  const Quiet quiet;
  const struct {
    // std::nullopt is a variable that is not set, and "" one that is set but empty. The value goes
    // to FindZone as an argument, so both can be tried without changing the environment.
    std::optional<std::string> variable;
    const char* file;        // nullptr: none
    std::optional<int> zone; // std::nullopt: refused
    // Left as {} in the refused rows, where the loop goes on to the next case before comparing it.
    ZoneInForce::Source source;
  } cases[] = {
      {std::nullopt, nullptr, 7, ZoneInForce::Source::Default},
      {"12", "zone = 9\n", 12, ZoneInForce::Source::Variable},
      {"EPSG:6674", nullptr, 6, ZoneInForce::Source::Variable},
      {"", "zone = 9\n", 9, ZoneInForce::Source::File}, // set but empty: not set
      {std::nullopt, "zone = 9\n", 9, ZoneInForce::Source::File},
      // The variable is how a session gets past a shared file that is wrong.
      {"3", "zone = 99\n", 3, ZoneInForce::Source::Variable},
      {"zone 9", "zone = 9\n", std::nullopt, {}},
      {"20", nullptr, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    TempFolder root;
    if (c.file != nullptr)
      testing_support::WriteBytes(SettingsFile(root.path()),
                                  std::vector<std::uint8_t>(c.file, c.file + std::strlen(c.file)));
    ZoneInForce found;
    std::string why;
    const bool read = FindZone(platform::NativeFileSystem(), root.path(), c.variable, found, why);
    const std::string shown = c.variable ? '"' + *c.variable + '"' : "unset";
    if (!c.zone) {
      EXPECT_FALSE(read) << shown;
      // The message has to name the variable, not the file. In the "zone 9" row the file is good,
      // yet a wrong variable is refused instead of falling back to the file's zone.
      EXPECT_NE(why.find(registration::kZoneVariable), std::string::npos) << why;
      continue;
    }
    ASSERT_TRUE(read) << shown << ": " << why;
    EXPECT_EQ(found.zone, *c.zone) << shown;
    EXPECT_EQ(found.source, c.source) << shown;
  }
}

TEST(ZoneSetting, OnlyAPlainFileOfTheWorkspacesOwnersIsRead) {
  const Quiet quiet;
  const struct {
    const char* what;
    // A plain function pointer, so the lambdas below cannot capture anything. Each gets the
    // workspace folder as well as the settings file's path, because some cases turn on the
    // folder's mode.
    void (*make)(const std::string& root, const std::string& file);
    bool read;
  } cases[] = {
    {"a folder", [](const std::string&, const std::string& file) { fs::create_directory(file); },
     false},
#if !defined(_WIN32)
    {"a link to a good file",
     [](const std::string& root, const std::string& file) {
       // The target holds a good setting, so the link alone is the reason for the refusal.
       testing_support::WriteBytes(root + "/other.ini", {'z', 'o', 'n', 'e', '=', '9'});
       fs::create_symlink(root + "/other.ini", file);
     },
     false},
    {"a file others may write",
     [](const std::string&, const std::string& file) {
       // The content is good in this and the following cases, so the modes alone decide. They are
       // set with chmod after the file is written, which gives them exactly, whatever the umask.
       testing_support::WriteBytes(file, {'z', 'o', 'n', 'e', '=', '9'});
       ::chmod(file.c_str(), 0646);
     },
     false},
    {"a file its group may write, in a folder of the owner's",
     [](const std::string& root, const std::string& file) {
       ::chmod(root.c_str(), 0755);
       // This case and the next have the same file mode, 0664, and differ in the folder's. Under
       // 0755 the group may not write in the folder and the file is refused; under 02775 it may,
       // and the file is read.
       testing_support::WriteBytes(file, {'z', 'o', 'n', 'e', '=', '9'});
       ::chmod(file.c_str(), 0664);
     },
     false},
    {"a file its group may write, in a folder an office shares by that group",
     [](const std::string& root, const std::string& file) {
       ::chmod(root.c_str(), 02775);
       // The leading 2 in 02775 is the set-group-ID bit, by which, on Linux, a new file takes the
       // folder's group.
       testing_support::WriteBytes(file, {'z', 'o', 'n', 'e', '=', '9'});
       ::chmod(file.c_str(), 0664);
     },
     true},
    {"a good file in a workspace others may write in",
     [](const std::string& root, const std::string& file) {
       // The file itself, at 0644, would pass. The refusal comes from the folder: whoever may
       // write in it could replace the file.
       testing_support::WriteBytes(file, {'z', 'o', 'n', 'e', '=', '9'});
       ::chmod(file.c_str(), 0644);
       ::chmod(root.c_str(), 0757);
     },
     false},
#endif
    {"a good file",
     [](const std::string&, const std::string& file) {
       testing_support::WriteBytes(file, {'z', 'o', 'n', 'e', '=', '9'});
     },
     true},
  };
  for (const auto& c : cases) {
    TempFolder root;
    c.make(root.path(), SettingsFile(root.path()));
    ZoneInForce found;
    std::string why;
    const bool read = FindZone(platform::NativeFileSystem(), root.path(), std::nullopt, found, why);
    EXPECT_EQ(read, c.read) << c.what << ": " << why;
    if (read)
      EXPECT_EQ(found.zone, 9) << c.what;
    else
      EXPECT_NE(why.find("it is not used"), std::string::npos) << c.what << ": " << why;
  }
}

TEST(ZoneSetting, RegisterPointTakesItsZoneFromTheWorkspace) {
  const Quiet quiet;
  const struct {
    const char* file; // nullptr: none
    std::optional<std::string> variable;
    int status;
    double longitude; // when registered
  } cases[] = {
      {nullptr, std::nullopt, basMain::kRegistered, kLongitudeInZone7},
      {"zone = 9\n", std::nullopt, basMain::kRegistered, kLongitudeInZone9},
      {"zone = 9\n", "7", basMain::kRegistered, kLongitudeInZone7},
      {nullptr, "EPSG:6677", basMain::kRegistered, kLongitudeInZone9},
      {"zone = 90\n", std::nullopt, basMain::kNotRegistered, 0},
      {nullptr, "nine", basMain::kNotRegistered, 0},
  };
  for (const auto& c : cases) {
    testing_support::TemplateWorkspace workspace;
    if (c.file != nullptr)
      workspace.Write(std::string(registration::kSettingsFileName), c.file);
    // Here the variable is really set, since basMain::Main is not given its value as FindZone is.
    // It goes back to unset, as Quiet left it, at the end of each pass.
    const ScopedVariable variable(registration::kZoneVariable, c.variable);
    const std::string shown = std::string(c.file ? c.file : "no file, ") + c.variable.value_or("");
    testing::internal::CaptureStderr();
    const int status = basMain::Main(platform::NativeFileSystem(), workspace.path(), kSample);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, c.status) << shown << said;
    if (status != basMain::kRegistered) {
      // Refused before anything was made.
      EXPECT_FALSE(Exists(workspace.path() + "/a")) << shown;
      EXPECT_NE(said.find("nothing was registered"), std::string::npos) << said;
      continue;
    }
    const auto longitude = OnlyLongitude(workspace.path() + "/a/point");
    ASSERT_TRUE(longitude) << shown;
    // 1e-7 degrees of longitude is about a centimetre on the ground here, while a wrong zone would
    // be off by more than two degrees.
    EXPECT_NEAR(*longitude, c.longitude, 1e-7) << shown;
  }
}

TEST(ZoneSetting, RegisterPointsTakesTheWorkspacesZoneUnlessToldAnother) {
  const Quiet quiet;
  const struct {
    std::vector<std::string> options;
    const char* file;
    double longitude;
  } cases[] = {
      {{}, nullptr, kLongitudeInZone7},
      {{}, "zone = 9\n", kLongitudeInZone9},
      {{"-z", "7"}, "zone = 9\n", kLongitudeInZone7},
      {{"--zone=9"}, nullptr, kLongitudeInZone9},
  };
  for (const auto& c : cases) {
    testing_support::TemplateWorkspace workspace;
    if (c.file != nullptr)
      workspace.Write(std::string(registration::kSettingsFileName), c.file);
    const std::string book = workspace.Write("book.txt", "P1 -54395.672 30965.011\n");
    std::vector<std::string> args = c.options;
    // The case's options come first, then -q, the user folder and the book. The book has one line
    // because OnlyLongitude accepts a single point only.
    args.insert(args.end(), {"-q", "a", book});
    testing::internal::CaptureStderr();
    const int status =
        registration::RegisterPointsMain(platform::NativeFileSystem(), workspace.path(), args);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0) << said;
    const auto longitude = OnlyLongitude(workspace.path() + "/a/point");
    ASSERT_TRUE(longitude);
    EXPECT_NEAR(*longitude, c.longitude, 1e-7) << (c.file ? c.file : "no file");
  }
}

TEST(ZoneSetting, RegisterPointsRefusesABadSettingBeforeReadingTheBook) {
  const Quiet quiet;
  testing_support::TemplateWorkspace workspace;
  // Zone 0 is just below the range 1 to 19. The book is good, so the failure can come only from
  // the setting, and the message must give this path.
  const std::string file = workspace.Write(std::string(registration::kSettingsFileName), "zone=0");
  const std::string book = workspace.Write("book.txt", "P1 -54395.672 30965.011\n");
  testing::internal::CaptureStderr();
  const int status = registration::RegisterPointsMain(platform::NativeFileSystem(),
                                                      workspace.path(), {"-q", "a", book});
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(said.find(file), std::string::npos) << said;
  EXPECT_FALSE(Exists(workspace.path() + "/a"));
}

TEST(ZoneSetting, HelpShowsTheZoneInForceAndWhereItIsSet) {
  const Quiet quiet;
  using Main = int (*)(platform::FileSystem&, const std::string&, const std::vector<std::string>&);
  const Main programs[] = {
      [](platform::FileSystem& fs, const std::string& folder, const std::vector<std::string>& w) {
        return basMain::Main(fs, folder, w);
      },
      [](platform::FileSystem& fs, const std::string& folder, const std::vector<std::string>& w) {
        return registration::RegisterPointsMain(fs, folder, w);
      },
  };
  for (const Main program : programs) {
    testing_support::TemplateWorkspace workspace;
    // Each call runs the program again, so it shows the settings of that moment. Status 0 is
    // expected every time, even with the bad setting below: a wrong zone is shown in the help and
    // does not make it fail.
    const auto help = [&] {
      testing::internal::CaptureStdout();
      EXPECT_EQ(program(platform::NativeFileSystem(), workspace.path(), {"--help"}), 0);
      return testing::internal::GetCapturedStdout();
    };
    const std::string file = SettingsFile(workspace.path());
    EXPECT_NE(help().find("Zone in force: 7 (the default; set another in " + file),
              std::string::npos)
        << help();
    workspace.Write(std::string(registration::kSettingsFileName), "zone=9");
    EXPECT_NE(help().find("Zone in force: 9 (set in " + file + ")"), std::string::npos) << help();
    {
      // The block ends this variable before the next check. Still set, it would win over the file,
      // and the refusal of zone 99 would not be shown.
      const ScopedVariable variable(registration::kZoneVariable, "12");
      EXPECT_NE(help().find("Zone in force: 12 (set by the environment variable "
                            "REGISTER_POINT_ZONE)"),
                std::string::npos)
          << help();
    }
    // Written over the same file, so the workspace should still hold two entries at the end: the
    // template and the settings file.
    workspace.Write(std::string(registration::kSettingsFileName), "zone=99");
    EXPECT_NE(help().find("Zone in force: not known: " + file), std::string::npos) << help();
    // The help made nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(workspace.path()), fs::directory_iterator()), 2);
  }
}

TEST(CommandLineSlips, AFirstWordLikeAnOptionIsRefusedSayingWhereTheZoneIsSet) {
  const Quiet quiet;
  // The second and the last case have four words, as many as a proper registration, so it is the
  // first word's leading hyphen that must get them refused and not the number of words.
  const std::vector<std::string> cases[] = {
      {"-z", "9", "a", "P", "1", "2"}, {"--zone=9", "a", "P", "1"}, {"--verison"}, {"-"},
      {"-a", "P", "1", "2"},
  };
  for (const auto& words : cases) {
    testing_support::TemplateWorkspace workspace;
    testing::internal::CaptureStderr();
    const int status = basMain::Main(platform::NativeFileSystem(), workspace.path(), words);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, basMain::kBadCommandLine) << words[0];
    EXPECT_NE(said.find("register-point takes no options"), std::string::npos) << said;
    // The message has to quote the word as it was typed.
    EXPECT_NE(said.find("\"" + words[0] + "\""), std::string::npos) << said;
    EXPECT_NE(said.find("settings.ini"), std::string::npos) << said;
    EXPECT_NE(said.find("REGISTER_POINT_ZONE"), std::string::npos) << said;
    // Nothing made beside the template.
    EXPECT_EQ(std::distance(fs::directory_iterator(workspace.path()), fs::directory_iterator()), 1)
        << words[0];
  }
}

TEST(CommandLineSlips, NoUserFolderCanTakeTheSettingsFilesName) {
  const Quiet quiet;
  // Refused in any letter case and on every platform, since on a file system that ignores case
  // each of these is the settings file's own name. The point's name and coordinates are good, so
  // the user name is the only cause.
  for (const char* user : {"settings.ini", "SETTINGS.INI", "Settings.Ini"}) {
    testing_support::TemplateWorkspace workspace;
    testing::internal::CaptureStderr();
    const int status = basMain::Main(platform::NativeFileSystem(), workspace.path(),
                                     {user, "P", "-54395.672", "30965.011"});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, basMain::kBadCommandLine) << user;
    EXPECT_NE(said.find("names the workspace's settings file"), std::string::npos) << said;
    EXPECT_FALSE(Exists(workspace.path() + "/" + user));
  }
}

#if !defined(_WIN32)
// An installed program's workspace is made by its first registration, never by its help.
TEST(ZoneSetting, HelpOfAnInstalledProgramMakesNoWorkspace) {
  const Quiet quiet;
  TempFolder prefix;
  // The layout of an installed program: the folder passed to Main is bin, and the template lies
  // beside it under share/register-point.
  const std::string bin = prefix.path() + "/bin";
  fs::create_directories(bin);
  testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData",
                              prefix.path() + "/share/register-point/NewData");
  // Not created here, so that the check after the help can show that not even this parent folder
  // was made. The registration further down then has to make it together with the workspace.
  const std::string data = prefix.path() + "/data";
  const ScopedVariable dataHome("XDG_DATA_HOME", data);
  const std::string workspace = data + "/register-point";

  testing::internal::CaptureStdout();
  EXPECT_EQ(basMain::Main(platform::NativeFileSystem(), bin, {"--help"}), 0);
  const std::string help = testing::internal::GetCapturedStdout();
  EXPECT_NE(
      help.find("Zone in force: 7 (the default; set another in " + workspace + "/settings.ini"),
      std::string::npos)
      << help;
  EXPECT_FALSE(Exists(data));

  testing::internal::CaptureStderr();
  EXPECT_EQ(basMain::Main(platform::NativeFileSystem(), bin, kSample), basMain::kRegistered);
  // The text is not needed, but the call is: it ends the capture, and gtest allows one capture of
  // stderr at a time.
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Exists(workspace + "/a/point.shp"));
}
#endif
