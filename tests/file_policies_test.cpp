// The policies of the file seam (replace through a temporary file, link or copy, rewrite in
// place) with each of their primitive steps failed in turn, through the twin over the native
// file system.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

namespace {

using testsupport::FaultInjectingFileSystem;
using testsupport::FaultMode;
using Bytes = std::vector<std::uint8_t>;

const Bytes kOld = {'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'};
const Bytes kNew = {'n', 'e', 'w'};

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Makes the end of the new content ("ew") a block at a time.
class MadeEnd final : public platform::BlockSource {
public:
  bool NextBlock(std::span<const std::uint8_t>& block) noexcept override {
    block = next_ < 2 ? std::span<const std::uint8_t>(kNew).subspan(1 + next_, 1)
                      : std::span<const std::uint8_t>();
    ++next_;
    return true;
  }

private:
  std::size_t next_ = 0;
};

struct PolicyCase {
  const char* name;
  // Gives "target" in `folder` the content of "source" (kNew) by the policy.
  std::function<bool(platform::FileSystem&, const std::string& folder)> run;
  // The primitive steps an undisturbed run takes, in order.
  std::vector<std::string> steps;
  // Whether a failure may leave the target in any state (not all-or-nothing).
  bool inPlace = false;
};

const std::vector<PolicyCase>& Cases() {
  static const std::vector<PolicyCase> cases = {
      {"WriteWholeFile",
       [](platform::FileSystem& fs, const std::string& folder) {
         return fs.WriteWholeFile(folder + "/target", kNew);
       },
       {"CreateNewFile", "WriteFile", "CloseFile", "Rename"}},
      {"WriteWholeFilePieces from a file and a made piece",
       [](platform::FileSystem& fs, const std::string& folder) {
         const auto source = fs.OpenForReading(folder + "/source");
         if (source == nullptr)
           return false;
         MadeEnd made;
         const std::vector<platform::WritePiece> pieces = {{{}, source.get(), 0, 1},
                                                           {{}, nullptr, 0, 0, &made}};
         return fs.WriteWholeFilePieces(folder + "/target", pieces);
       },
       {"OpenForReading", "CreateCopy", "SeekFile", "SetFileEnd", "WriteFile", "CloseFile",
        "Rename"}},
      {"WriteWholeFilePieces from memory and a made piece",
       [](platform::FileSystem& fs, const std::string& folder) {
         static const std::uint8_t head[] = {'n'};
         MadeEnd made;
         const std::vector<platform::WritePiece> pieces = {{head}, {{}, nullptr, 0, 0, &made}};
         return fs.WriteWholeFilePieces(folder + "/target", pieces);
       },
       {"CreateNewFile", "WriteFile", "CloseFile", "Rename"}},
      {"WriteWholeFilePieces over a whole copy of a file, cut and grown",
       [](platform::FileSystem& fs, const std::string& folder) {
         const auto source = fs.OpenForReading(folder + "/source");
         if (source == nullptr)
           return false;
         static const std::uint8_t head[] = {'n'};
         static const std::uint8_t tail[] = {'w'};
         const std::vector<platform::WritePiece> pieces = {
             {head}, {{}, source.get(), 1, 1}, {tail}};
         return fs.WriteWholeFilePieces(folder + "/target", pieces);
       },
       {"OpenForReading", "CreateCopy", "WriteFile", "SeekFile", "SetFileEnd", "WriteFile",
        "CloseFile", "Rename"}},
      {"CopyFile",
       [](platform::FileSystem& fs, const std::string& folder) {
         return fs.CopyFile(folder + "/source", folder + "/target");
       },
       {"OpenForReading", "CreateCopy", "CloseFile", "Rename"}},
      {"LinkOrCopy",
       [](platform::FileSystem& fs, const std::string& folder) {
         return fs.LinkOrCopy(folder + "/source", folder + "/target");
       },
       {"SameFile", "LinkToNew", "Rename"}},
      {"RewriteInPlace",
       [](platform::FileSystem& fs, const std::string& folder) {
         const platform::WritePiece piece{kNew};
         return fs.RewriteInPlace(folder + "/target", {&piece, 1});
       },
       {"OpenForRewrite", "WriteFile", "SetFileEnd", "FlushOpenFile", "CloseFile"},
       true},
  };
  return cases;
}

void Arrange(const std::string& folder) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  testing_support::WriteBytes(folder + "/target", kOld);
  testing_support::WriteBytes(folder + "/source", kNew);
}

TEST(FilePolicies, TakeTheirStepsThroughThePrimitives) {
  testing_support::TempFolder dir;
  const std::string folder = dir.path() + "/f";
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    Arrange(folder);
    FaultInjectingFileSystem twin;
    twin.RecordLog(true);
    ASSERT_TRUE(c.run(twin, folder)) << twin.LogText();
    std::vector<std::string> steps;
    for (const auto& op : twin.Log())
      steps.push_back(op.name);
    EXPECT_EQ(steps, c.steps) << twin.LogText();
    EXPECT_EQ(testing_support::ReadBytes(folder + "/target"), kNew);
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"source", "target"}));
  }
}

// Every step failed, not done or done with its answer lost: the policy reports failure with the
// target as it was (or, the final rename done and only its answer lost, wholly new), or carries
// on by another way to the new content; no temporary file or second name is left behind.
TEST(FilePolicies, EveryFailedStepLeavesTheTargetWholeAndNoTemporary) {
  testing_support::TempFolder dir;
  const std::string folder = dir.path() + "/f";
  for (const auto& c : Cases()) {
    for (const auto mode : {FaultMode::FailBefore, FaultMode::FailAfter}) {
      for (std::int64_t k = 1; k <= static_cast<std::int64_t>(c.steps.size()); ++k) {
        const std::string step = c.steps[static_cast<std::size_t>(k - 1)];
        SCOPED_TRACE(std::string(c.name) + ", " + step +
                     (mode == FaultMode::FailAfter ? " done, answer lost" : " not done"));
        Arrange(folder);
        FaultInjectingFileSystem twin;
        twin.RecordLog(true);
        twin.FailAt(k, mode);
        const bool ok = c.run(twin, folder);
        ASSERT_TRUE(twin.Injected()) << twin.LogText();
        const Bytes target = testing_support::ReadBytes(folder + "/target");
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"source", "target"})) << twin.LogText();
        if (ok) {
          EXPECT_EQ(target, kNew) << twin.LogText();
        } else if (c.inPlace) {
          // Not all-or-nothing: what is left is for the caller's journal to put right.
        } else if (step == "Rename" && mode == FaultMode::FailAfter) {
          EXPECT_EQ(target, kNew) << twin.LogText();
        } else {
          EXPECT_EQ(target, kOld) << twin.LogText();
        }
      }
    }
  }
}

// Pieces that begin with a stretch of a file at its own offset are written through a whole copy
// of that file: the new content is still exactly the pieces, whatever the copy held besides.
TEST(FilePolicies, AWholeCopyIsPatchedToExactlyThePieces) {
  const Bytes base = {'H', 'E', 'A', 'D', 'r', 'e', 'c', 's', 0x1A, 'x'};
  const Bytes head = {'h', 'e', 'a', 'd'};
  const Bytes tail = {'m', 'o', 'r', 'e'};
  const std::span<const std::uint8_t> he(head.data(), 2), ad(head.data() + 2, 2);
  struct Case {
    const char* name;
    std::vector<platform::WritePiece> pieces; // the file piece's file is set below
    Bytes expected;
    bool throughCopy;
  };
  const Case cases[] = {
      {"a new head, the stretch cut short of the file's end, more behind",
       {{head}, {{}, nullptr, 4, 4}, {tail}},
       {'h', 'e', 'a', 'd', 'r', 'e', 'c', 's', 'm', 'o', 'r', 'e'},
       true},
      {"the stretch to the file's end, more behind",
       {{head}, {{}, nullptr, 4, 6}, {tail}},
       {'h', 'e', 'a', 'd', 'r', 'e', 'c', 's', 0x1A, 'x', 'm', 'o', 'r', 'e'},
       true},
      {"a head in two pieces, nothing behind, cut",
       {{he}, {ad}, {{}, nullptr, 4, 1}},
       {'h', 'e', 'a', 'd', 'r'},
       true},
      {"no head: the start of the file, cut", {{{}, nullptr, 0, 3}}, {'H', 'E', 'A'}, true},
      {"a stretch not where it lay is copied as a range",
       {{head}, {{}, nullptr, 5, 2}},
       {'h', 'e', 'a', 'd', 'e', 'c'},
       false},
  };
  testing_support::TempFolder dir;
  const std::string folder = dir.path() + "/f";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arrange(folder);
    testing_support::WriteBytes(folder + "/source", base);
    FaultInjectingFileSystem twin;
    twin.RecordLog(true);
    const auto source = twin.OpenForReading(folder + "/source");
    ASSERT_NE(source, nullptr);
    std::vector<platform::WritePiece> pieces = c.pieces;
    for (auto& piece : pieces) {
      if (piece.length > 0)
        piece.file = source.get();
    }
    ASSERT_TRUE(twin.WriteWholeFilePieces(folder + "/target", pieces)) << twin.LogText();
    EXPECT_EQ(testing_support::ReadBytes(folder + "/target"), c.expected);
    EXPECT_EQ(testing_support::ReadBytes(folder + "/source"), base);
    const bool copied = std::any_of(twin.Log().begin(), twin.Log().end(),
                                    [](const auto& op) { return op.name == "CreateCopy"; });
    EXPECT_EQ(copied, c.throughCopy) << twin.LogText();
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"source", "target"}));
  }
}

// The twin passes a rename to a new name on as one step, as the programs take it: not as a
// look and a rename, between which another program could put a file at the new name.
TEST(FilePolicies, TheTwinRenamesToANewNameInOneStep) {
  testing_support::TempFolder dir;
  const std::string folder = dir.path() + "/f";
  Arrange(folder);
  FaultInjectingFileSystem twin;
  twin.RecordLog(true);
  EXPECT_FALSE(twin.RenameToNew(folder + "/source", folder + "/target"));
  EXPECT_EQ(testing_support::ReadBytes(folder + "/target"), kOld);
  twin.FailAt(2, FaultMode::FailAfter);
  EXPECT_FALSE(twin.RenameToNew(folder + "/source", folder + "/moved"));
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"moved", "target"}));
  ASSERT_EQ(twin.Log().size(), 2u) << twin.LogText();
  EXPECT_EQ(twin.Log()[0].name, "RenameToNew");
  EXPECT_EQ(twin.Log()[1].name, "RenameToNew");
}

#if !defined(_WIN32)
// The fast path: the target becomes a second name of the source, no byte copied.
TEST(FilePolicies, LinkOrCopyMakesASecondName) {
  testing_support::TempFolder dir;
  const std::string folder = dir.path() + "/f";
  Arrange(folder);
  auto& fs = platform::NativeFileSystem();
  ASSERT_TRUE(fs.LinkOrCopy(folder + "/source", folder + "/target"));
  EXPECT_TRUE(fs.SameFile(folder + "/source", folder + "/target"));
  // Once they are one file, a second call changes nothing and leaves no name behind.
  EXPECT_TRUE(fs.LinkOrCopy(folder + "/source", folder + "/target"));
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"source", "target"}));
}
#endif

} // namespace
