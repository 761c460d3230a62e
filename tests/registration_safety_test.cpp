// A registration either registers the point or leaves every file of the user's layer exactly as
// it was, whatever the workspace holds: links where folders belong, a template that cannot take
// the point, read-only files, restrictive modes, leftovers of runs that died.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/RegisterPoints.h"
#include "driver/Workspace.h"
#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/LayerSnapshot.h"
#include "support/PointTemplate.h"
#include "support/TableHeader.h"
#include "support/TempFolder.h"
#include "support/TemplateWorkspace.h"

namespace fs = std::filesystem;
using testing_support::Exists;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;
using testsupport::RenameField;
using testsupport::SetFieldWidth;
using testsupport::SnapshotLayer;

namespace {

const std::vector<std::string> kFirst = {"a", "FIRST", "-54000", "31000"};
const std::vector<std::string> kSecond = {"a", "SECOND", "-54395.672", "30965.011"};

// A program folder with the shipped template, and the messages its runs show.
struct Workspace : testing_support::TemplateWorkspace {
  std::string user(const std::string& name = "a") const { return path() + "/" + name + "/"; }
  int Run(const std::vector<std::string>& words,
          platform::FileSystem& files = platform::NativeFileSystem()) {
    return basMain::Main(files, path(), words);
  }
};

// Every file under `folder` with its bytes (links as their targets' names), to see that a run
// changed nothing there.
std::vector<std::pair<std::string, std::string>> Tree(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::string content;
    if (e.is_symlink()) {
      content = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      const auto bytes = ReadBytes(e.path().string());
      content.assign(bytes.begin(), bytes.end());
    }
    entries.emplace_back(e.path().string(), content);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(RegistrationSafety, LinkedUserOrTempFoldersAreNotFollowed) {
  struct Case {
    const char* name;
    std::function<void(Workspace&, const std::string& outside)> prepare;
  };
  const Case cases[] = {
#if !defined(_WIN32) // no symbolic links under Wine
    {"user folder is a link",
     [](Workspace& w, const std::string& outside) {
       fs::create_directory_symlink(outside, w.user().substr(0, w.user().size() - 1));
     }},
    {"Temp is a link",
     [](Workspace& w, const std::string& outside) {
       ASSERT_EQ(w.Run(kFirst), basMain::kRegistered);
       fs::remove_all(w.user() + "Temp");
       fs::create_directory_symlink(outside, w.user() + "Temp");
     }},
#endif
    {"Temp is a file",
     [](Workspace& w, const std::string&) {
       ASSERT_EQ(w.Run(kFirst), basMain::kRegistered);
       fs::remove_all(w.user() + "Temp");
       WriteBytes(w.user() + "Temp", {'x'});
     }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    TempFolder outside;
    // What a link would lead to: another user's layer, or anything else outside.
    testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", outside.path());
    WriteBytes(outside.path() + "/point.shp.tmp-AbCdEf", {'k', 'e', 'e', 'p'});
    c.prepare(w, outside.path());
    const auto outsideBefore = Tree(outside.path());
    const auto layerBefore = SnapshotLayer(w.user());

    EXPECT_EQ(w.Run(kSecond), basMain::kNotRegistered);
    EXPECT_EQ(Tree(outside.path()), outsideBefore);
    EXPECT_EQ(SnapshotLayer(w.user()), layerBefore);
  }
}

#if !defined(_WIN32) // no symbolic links under Wine
TEST(RegistrationSafety, TwoUsersCannotShareATempFolderThroughALink) {
  Workspace w;
  ASSERT_EQ(w.Run({"a", "A1", "-54000", "31000"}), basMain::kRegistered);
  ASSERT_EQ(w.Run({"b", "B1", "-54000", "31000"}), basMain::kRegistered);
  fs::remove_all(w.user("b") + "Temp");
  fs::create_directory_symlink(w.user("a") + "Temp", w.user("b") + "Temp");
  const auto a = SnapshotLayer(w.user("a"));
  const auto b = SnapshotLayer(w.user("b"));

  EXPECT_EQ(w.Run({"b", "B2", "-54000", "31000"}), basMain::kNotRegistered);
  EXPECT_EQ(SnapshotLayer(w.user("a")), a);
  EXPECT_EQ(SnapshotLayer(w.user("b")), b);
  EXPECT_EQ(w.Run({"a", "A2", "-54000", "31000"}), basMain::kRegistered);
}
#endif

TEST(RegistrationSafety, WithoutAProgramFolderNothingIsWrittenAnywhere) {
  TempFolder cwd;
  const auto saved = fs::current_path();
  fs::current_path(cwd.path());
  for (const char* folder : {"", "relative/folder"}) {
    EXPECT_EQ(basMain::Main(platform::NativeFileSystem(), folder, kSecond), basMain::kNotRegistered)
        << folder;
  }
  fs::current_path(saved);
  EXPECT_TRUE(fs::is_empty(cwd.path()));
  EXPECT_FALSE(Exists("/" + kSecond[0]));
}

// A template that cannot take the point refuses the run before the user's layer is touched,
// with a message that names the template's file.
TEST(RegistrationSafety, ATemplateThatCannotTakeThePointChangesNothing) {
  struct Case {
    const char* name;
    const char* namedFile; // the template file the message must name
    std::function<void(Workspace&)> damage;
  };
  const auto patchDbf = [](std::function<void(std::vector<std::uint8_t>&)> patch) {
    return [patch](Workspace& w) {
      auto bytes = ReadBytes(w.templateFile(".dbf"));
      patch(bytes);
      WriteBytes(w.templateFile(".dbf"), bytes);
    };
  };
  const Case cases[] = {
    {"missing .shx", ".shx", [](Workspace& w) { fs::remove(w.templateFile(".shx")); }},
    {".dbf is a folder", ".dbf",
     [](Workspace& w) {
       fs::remove(w.templateFile(".dbf"));
       fs::create_directory(w.templateFile(".dbf"));
     }},
#if !defined(_WIN32) // no symbolic links under Wine
    {".shp is a link", ".shp",
     [](Workspace& w) {
       fs::rename(w.templateFile(".shp"), w.path() + "/elsewhere.shp");
       fs::create_symlink(w.path() + "/elsewhere.shp", w.templateFile(".shp"));
     }},
#endif
    {".shp cut short", ".shp",
     [](Workspace& w) {
       auto bytes = ReadBytes(w.templateFile(".shp"));
       bytes.resize(50);
       WriteBytes(w.templateFile(".shp"), bytes);
     }},
    {"a line layer", ".shp",
     [](Workspace& w) {
       for (const char* ext : {".shp", ".shx"}) {
         auto bytes = ReadBytes(w.templateFile(ext));
         bytes[32] = 3; // shape type, little-endian at byte 32
         WriteBytes(w.templateFile(ext), bytes);
       }
     }},
    {".shx of another layer", ".shx",
     [](Workspace& w) {
       TempFolder other;
       testsupport::WritePointTemplate(other.path() + "/point", 2, w.templateFile(".dbf"));
       // Removed first: mingw-w64's copy_file does not overwrite.
       fs::remove(w.templateFile(".shx"));
       fs::copy_file(other.path() + "/point.shx", w.templateFile(".shx"));
     }},
    {"no TENNAME field", ".dbf", patchDbf([](auto& dbf) { RenameField(dbf, 1, "NAME"); })},
    {"no USER field", ".dbf", patchDbf([](auto& dbf) { RenameField(dbf, 4, "OWNER"); })},
    {"an ID field too narrow for the next ID", ".dbf",
     [](Workspace& w) {
       testsupport::WritePointTemplate(w.path() + "/NewData/point", 9, w.templateFile(".dbf"));
       auto bytes = ReadBytes(w.templateFile(".dbf"));
       // Nine records numbered in one-character IDs: the tenth cannot be numbered.
       const std::size_t headerLength = bytes[8] | (bytes[9] << 8);
       const std::size_t recordLength = bytes[10] | (bytes[11] << 8);
       std::vector<std::uint8_t> rebuilt(bytes.begin(), bytes.begin() + headerLength);
       for (int i = 0; i < 9; ++i) {
         const auto record =
             bytes.begin() + static_cast<std::ptrdiff_t>(headerLength + recordLength * i);
         rebuilt.push_back(record[0]);
         rebuilt.push_back(record[10]); // the last of the ten ID characters
         rebuilt.insert(rebuilt.end(), record + 11,
                        record + static_cast<std::ptrdiff_t>(recordLength));
       }
       rebuilt.push_back(0x1A);
       SetFieldWidth(rebuilt, 0, 1, 0);
       WriteBytes(w.templateFile(".dbf"), rebuilt);
     }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    ASSERT_EQ(w.Run(kFirst), basMain::kRegistered);
    const auto before = SnapshotLayer(w.user());
    c.damage(w);
    testing::internal::CaptureStderr();
    EXPECT_EQ(w.Run(kSecond), basMain::kNotRegistered);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(SnapshotLayer(w.user()), before);
    std::string shown = said;
    for (const auto& m : w.messages)
      shown += m.text;
    EXPECT_NE(shown.find(w.templateFile(c.namedFile)), std::string::npos) << shown;
  }
}

TEST(RegistrationSafety, ValuesWiderThanTheTemplateFieldsAreABadCommandLine) {
  struct Case {
    std::vector<std::string> words;
    const char* field;
    const char* width;
  };
  const Case cases[] = {
      {{"a", "P", "-54395.672", "30965.011"}, "X", "7 bytes wide with 3 decimals"},
      {{"a", "P", "-54395.672", "1.5"}, "Y", "9 bytes wide with 3 decimals"},
      {{"a", "ABCDEFGHIJK", "0", "0"},
       "TENNAME",
       "(code page 932 table: 11 bytes, the field holds 10 bytes)"},
      {{"a", "点点点点点点", "0", "0"},
       "TENNAME",
       "(code page 932 table: 12 bytes, the field holds 10 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[1] + " " + c.words[2] + " " + c.words[3]);
    Workspace w;
    auto dbf = ReadBytes(w.templateFile(".dbf"));
    SetFieldWidth(dbf, 1, 10, 0); // TENNAME
    SetFieldWidth(dbf, 2, 7, 3);  // X: "30965.011" does not fit, "0.000" does
    SetFieldWidth(dbf, 3, 9, 3);  // Y: "-54395.672" does not fit, "0.000" does
    WriteBytes(w.templateFile(".dbf"), dbf);
    testing::internal::CaptureStderr();
    EXPECT_EQ(w.Run(c.words), basMain::kBadCommandLine);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(std::string("field ") + c.field + " "), std::string::npos) << said;
    EXPECT_NE(said.find(c.width), std::string::npos) << said;
    EXPECT_FALSE(Exists(w.user()));
  }
  // What fits is registered.
  Workspace w;
  auto dbf = ReadBytes(w.templateFile(".dbf"));
  SetFieldWidth(dbf, 1, 10, 0);
  WriteBytes(w.templateFile(".dbf"), dbf);
  EXPECT_EQ(w.Run({"a", "点点点点点", "0", "0"}), basMain::kRegistered);
}

TEST(RegistrationSafety, AnyReadOnlyLayerFileIsReportedAndTheLayerStaysWhole) {
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
    SCOPED_TRACE(ext);
    Workspace w;
    ASSERT_EQ(w.Run(kFirst), basMain::kRegistered);
    const std::string file = w.user() + "point" + ext;
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const auto before = SnapshotLayer(w.user());
    w.messages.clear();

    EXPECT_EQ(w.Run(kSecond), basMain::kNotRegistered);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].text, "ファイルが読取専用になっています。[" + file + "]");
    EXPECT_EQ(w.messages[0].title, "図形編集");
    EXPECT_EQ(w.messages[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(SnapshotLayer(w.user()), before);
  }
}

// A write-protected template and a umask that takes every write bit must not leave files that
// block the next run.
TEST(RegistrationSafety, RestrictiveModesNeverBlockTheNextRun) {
  Workspace w;
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
    ASSERT_EQ(::chmod(w.templateFile(ext).c_str(), 0444), 0);
  }
  const mode_t saved = ::umask(0222);
  const int first = w.Run(kFirst);
  const int second = w.Run(kSecond);
  const int other = w.Run({"b", "B", "0", "0"});
  ::umask(saved);
  EXPECT_EQ(first, basMain::kRegistered);
  EXPECT_EQ(second, basMain::kRegistered);
  EXPECT_EQ(other, basMain::kRegistered);
  EXPECT_TRUE(w.messages.empty());
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
    struct stat st {};
    ASSERT_EQ(::stat((w.user() + "point" + ext).c_str(), &st), 0) << ext;
    EXPECT_NE(st.st_mode & S_IWUSR, 0u) << ext;
  }
}

TEST(RegistrationSafety, TheNextRunRemovesWhatKilledRunsLeftAndNothingElse) {
  Workspace w;
  ASSERT_EQ(w.Run(kFirst), basMain::kRegistered);
  const std::vector<std::string> leftovers = {"point.shp.tmp-Ab12Cd",
                                              "point.dbf.tmp-zzzzzz",
                                              "point@.shx.lnk-4242-7",
                                              "Temp/point.dbf.tmp-Q1w2E3",
                                              "Temp/point.shp.lnk-17-1",
                                              ".point-change-1-old-out.tmp-aaaaaa",
                                              "point-change-3-in-place.tmp-bbbbbb"};
  const std::vector<std::string> keep = {
      "notes.txt",     "point.shp.tmp-toolong1", "other.shp.tmp-Ab12Cd", "point.txt.tmp-Ab12Cd",
      "Temp/mine.dbf", "point.shp.lnk-12-x"};
  for (const auto& name : leftovers)
    WriteBytes(w.user() + name, {'x'});
  for (const auto& name : keep)
    WriteBytes(w.user() + name, {'k'});

  ASSERT_EQ(w.Run(kSecond), basMain::kRegistered);
  for (const auto& name : leftovers)
    EXPECT_FALSE(Exists(w.user() + name)) << name;
  for (const auto& name : keep)
    EXPECT_TRUE(Exists(w.user() + name)) << name;
}

// On Windows a file deleted while another program still holds it keeps its name until that
// program lets go, and then goes by itself: a run may list such a name and find it gone when it
// deletes it. What was to be removed is then removed, and the run goes on.
TEST(RegistrationSafety, LeftoversGoneByTheTimeTheyAreDeletedDoNotStopARun) {
  Workspace w;
  ASSERT_EQ(w.Run(kFirst), basMain::kRegistered);
  fs::create_directories(w.user() + "Temp/staged");
  const std::vector<std::string> leftovers = {"point.shp.tmp-Ab12Cd", "Temp/point.dbf.tmp-Q1w2E3",
                                              "Temp/staged/point@.shp", "Temp/staged/point.dbf"};
  for (const auto& name : leftovers)
    WriteBytes(w.user() + name, {'x'});
  testsupport::FaultInjectingFileSystem goneAlready;
  goneAlready.FailIf([](const testsupport::FileOperation& op) { return op.name == "DeleteFile"; },
                     testsupport::FaultMode::FailAfter);
  EXPECT_EQ(w.Run(kSecond, goneAlready), basMain::kRegistered);
  EXPECT_TRUE(w.messages.empty());
  for (const auto& name : leftovers)
    EXPECT_FALSE(Exists(w.user() + name)) << name;
}

// The end state of a registration: the layer, and in Temp only the change's working folder,
// empty (kept for the next run), nothing else of ours: no old file left beside the new one. The
// working copies are moved into the new layer, not left as second names of its files (which a
// program holding the layer open on Windows would hold with it).
TEST(RegistrationSafety, ARegistrationLeavesTheLayerAndEmptyWorkFoldersOnly) {
  Workspace w;
  ASSERT_EQ(w.Run(kFirst), basMain::kRegistered);
  ASSERT_EQ(w.Run(kSecond), basMain::kRegistered);
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(w.user())) {
    names.push_back(e.path().string().substr(w.user().size()));
    std::replace(names.back().begin(), names.back().end(), '\\', '/');
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(
      names,
      (std::vector<std::string>{
          ".folder-lock", // the lock of the user's folder (a byte-range lock needs a file)
          "Temp", "Temp/staged", "point.cpg", "point.dbf", "point.prj", "point.shp", "point.shx"}));
}

// A registration that fails once the new layer is being built leaves the user's folder exactly
// as it was: the layer, and nothing of the change in Temp.
TEST(RegistrationSafety, AFailedChangeLeavesTheUsersFolderAsItWas) {
  using Operation = testsupport::FileOperation;
  struct Case {
    const char* what;
    std::function<bool(const Operation&)> fails;
  };
  const Case cases[] = {
      {"a working copy cannot be written",
       [](const Operation& op) {
         return op.name == "WriteFile" && op.path.find("/Temp/point.dbf") != std::string::npos;
       }},
      {"a working copy cannot be given its staged name",
       [](const Operation& op) {
         return op.name == "Rename" && op.path2.ends_with("/Temp/staged/point.shx");
       }},
      {"a staged file cannot be flushed",
       [](const Operation& op) {
         return op.name == "FlushFile" && op.path.ends_with("/Temp/staged/point.dbf");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    ASSERT_EQ(w.Run(kFirst), basMain::kRegistered);
    const auto before = Tree(w.user());
    testsupport::FaultInjectingFileSystem failing;
    failing.FailIf(c.fails);
    EXPECT_EQ(w.Run(kSecond, failing), basMain::kNotRegistered);
    EXPECT_TRUE(failing.Injected());
    EXPECT_EQ(Tree(w.user()), before);
  }
}

// The user's layer shares no file with the template: a program that saves one of the layer's
// files in place (a GIS writing its .prj) must not change the template every later run starts
// from.
TEST(RegistrationSafety, TheUsersLayerSharesNoFileWithTheTemplate) {
  Workspace w;
  ASSERT_EQ(w.Run(kFirst), basMain::kRegistered);
  auto& native = platform::NativeFileSystem();
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
    const std::string file = w.user() + "point" + ext;
    ASSERT_TRUE(Exists(file)) << ext;
    EXPECT_FALSE(native.SameFile(file, w.templateFile(ext))) << ext;
  }
}

// Before a successful run ends, every new layer file was flushed before it was given its name in
// the user's folder, and the user's folder was flushed after the last name was given. A .prj or
// .cpg that already holds the template's bytes is left as it is; one that differs is replaced.
TEST(RegistrationSafety, ARegistrationIsOnTheDiskBeforeItEnds) {
  Workspace w;
  ASSERT_EQ(w.Run(kFirst), basMain::kRegistered);
  WriteBytes(w.user() + "point.cpg", {'U', 'T', 'F', '-', '8'});
  testsupport::FaultInjectingFileSystem logging;
  logging.RecordLog(true);
  ASSERT_EQ(w.Run(kSecond, logging), basMain::kRegistered);
  const auto& log = logging.Log();
  const std::string folder = w.user().substr(0, w.user().size() - 1);
  std::size_t lastIntoPlace = 0;
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
    const std::string target = w.user() + "point" + ext;
    const auto rename = std::find_if(log.begin(), log.end(), [&](const auto& op) {
      return (op.name == "Rename" || op.name == "RenameToNew") && op.policy.empty() &&
             op.path2 == target && op.result;
    });
    if (std::string(ext) == ".prj") {
      EXPECT_EQ(rename, log.end()) << "an unchanged .prj was replaced";
      continue;
    }
    ASSERT_NE(rename, log.end()) << ext;
    const auto flush = std::find_if(log.begin(), rename, [&](const auto& op) {
      return op.name == "FlushFile" && op.path == rename->path && op.result;
    });
    EXPECT_NE(flush, rename) << ext << " was not flushed before it was put in place";
    lastIntoPlace = std::max(lastIntoPlace, static_cast<std::size_t>(rename - log.begin()));
  }
  const auto folderFlush =
      std::find_if(log.begin() + static_cast<std::ptrdiff_t>(lastIntoPlace), log.end(),
                   [&](const auto& op) { return op.name == "FlushFolder" && op.path == folder; });
  EXPECT_NE(folderFlush, log.end()) << logging.LogText();
  EXPECT_EQ(ReadBytes(w.user() + "point.cpg"), ReadBytes(w.templateFile(".cpg")));
}

#if !defined(_WIN32) // a held folder cannot be renamed on Windows
// The template a run reads is the one in the folder it took hold of: another process that
// renames NewData/ and puts another template in its place once the run has begun cannot give it
// that one, whether the layer starts from the template or points are added to a user who has
// none yet.
TEST(RegistrationSafety, TheTemplateIsReadFromTheFolderTheRunHolds) {
  struct Case {
    const char* name;
    std::function<int(Workspace&, platform::FileSystem&)> run;
  };
  const Case cases[] = {
      {"register-point",
       [](Workspace& w, platform::FileSystem& files) { return w.Run(kFirst, files); }},
      {"register-points --append, new user",
       [](Workspace& w, platform::FileSystem& files) {
         const std::string book = w.Write("book.csv", "NAME,X,Y\nP1,-54000,31000\n");
         return registration::RegisterPointsMain(files, w.path(),
                                                 {"--quiet", "--append", "a", book});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    const std::string templateFolder = w.path() + "/NewData";
    const auto realPrj = ReadBytes(w.templateFile(".prj"));
    testsupport::FaultInjectingFileSystem files;
    bool swapped = false;
    // At the first look at a template file, the folder is swapped for an impostor that differs
    // in its .prj only.
    files.Observe([&](const testsupport::FileOperation& op) {
      if (swapped || !op.path.starts_with(templateFolder + "/point"))
        return;
      swapped = true;
      fs::rename(templateFolder, w.path() + "/NewData-real");
      fs::create_directory(templateFolder);
      for (const char* ext : {".shp", ".shx", ".dbf", ".cpg"})
        fs::copy_file(w.path() + "/NewData-real/point" + ext, templateFolder + "/point" + ext);
      WriteBytes(templateFolder + "/point.prj", {'I', 'M', 'P', 'O', 'S', 'T', 'O', 'R'});
    });
    ASSERT_EQ(c.run(w, files), 0);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(ReadBytes(w.user() + "point.prj"), realPrj);
  }
}
#endif

} // namespace
