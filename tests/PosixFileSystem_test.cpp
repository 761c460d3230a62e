// The POSIX file seam's second names (LinkOrCopy), files opened for reading, piecewise writes
// and flushes waited for together (FlushAll), and the defaults every other file system gets for
// them.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

platform::FileSystem& Posix() {
  return platform::PosixFileSystem();
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Read(const std::string& path) {
  Bytes bytes;
  if (!Posix().ReadWholeFile(path, bytes))
    return "<unreadable>";
  return std::string(bytes.begin(), bytes.end());
}

struct stat Stat(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

std::vector<platform::WritePiece> Pieces(const std::vector<Bytes>& parts) {
  std::vector<platform::WritePiece> pieces;
  for (const Bytes& part : parts)
    pieces.push_back({part});
  return pieces;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..")
        names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LinkOrCopy, GivesTheTargetTheSourcesContentAsASecondName) {
  testing_support::TempFolder dir;
  const std::string from = dir.path() + "/a", to = dir.path() + "/b";
  Write(from, "layer bytes");
  Write(to, "old");
  ASSERT_TRUE(Posix().LinkOrCopy(from, to));
  EXPECT_EQ(Read(to), "layer bytes");
  EXPECT_EQ(Stat(to).st_ino, Stat(from).st_ino);
  // Replacing one name whole leaves the other as it was: that is what makes it a copy.
  ASSERT_TRUE(Posix().WriteWholeFile(from, Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(Read(to), "layer bytes");
  // Already the same file: nothing to do, and no temporary name is left behind.
  ASSERT_TRUE(Posix().LinkOrCopy(to, dir.path() + "/c"));
  ASSERT_TRUE(Posix().LinkOrCopy(to, dir.path() + "/c"));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(LinkOrCopy, RefusesWhatCopyFileRefuses) {
  testing_support::TempFolder dir;
  const std::string file = dir.path() + "/file", target = dir.path() + "/target";
  Write(file, "x");
  Write(target, "keep");
  ASSERT_EQ(::symlink(file.c_str(), (dir.path() + "/link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir.path() + "/folder").c_str(), 0777), 0);

  EXPECT_FALSE(Posix().LinkOrCopy(dir.path() + "/missing", target));
  EXPECT_FALSE(Posix().LinkOrCopy(dir.path() + "/link", target));
  EXPECT_FALSE(Posix().LinkOrCopy(dir.path() + "/folder", target));
  EXPECT_FALSE(Posix().LinkOrCopy("", target));
  EXPECT_FALSE(Posix().LinkOrCopy(file, ""));
  EXPECT_EQ(Read(target), "keep");
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  EXPECT_FALSE(Posix().LinkOrCopy(file, target));
  EXPECT_EQ(Read(target), "keep");
  EXPECT_FALSE(Posix().LinkOrCopy(file, dir.path() + "/absent/target"));
  // Nothing left behind by the refusals.
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"file", "folder", "link", "target"}));
}

TEST(LinkOrCopy, CopiesAcrossFileSystems) {
  testing_support::TempFolder dir;
  const std::string shm = "/dev/shm";
  struct stat a {
  }, b{};
  if (::stat(shm.c_str(), &a) != 0 || ::stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second file system to copy to";
  }
  const std::string from = dir.path() + "/a";
  const std::string to = shm + "/link-or-copy-" + std::to_string(::getpid());
  Write(from, "bytes");
  ASSERT_TRUE(Posix().LinkOrCopy(from, to));
  EXPECT_EQ(Read(to), "bytes");
  EXPECT_NE(Stat(to).st_dev, Stat(from).st_dev);
  ::unlink(to.c_str());
}

TEST(WriteWholeFilePieces, RangesAreWrittenAcrossFileSystemsToo) {
  testing_support::TempFolder dir;
  struct stat a {
  }, b{};
  if (::stat("/dev/shm", &a) != 0 || ::stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second file system to write to";
  }
  const std::string source = dir.path() + "/source";
  const std::string to = "/dev/shm/pieces-" + std::to_string(::getpid());
  Write(source, std::string(100000, 'q') + "end");
  const auto file = Posix().OpenForReading(source);
  ASSERT_NE(file, nullptr);
  const std::vector<platform::WritePiece> pieces = {{{}, file.get(), 99000, 1003}};
  ASSERT_TRUE(Posix().WriteWholeFilePieces(to, pieces));
  EXPECT_EQ(Read(to), std::string(1000, 'q') + "end");
  ::unlink(to.c_str());
}

TEST(WriteWholeFilePieces, WritesThePiecesInOrderThroughATemporaryFile) {
  testing_support::TempFolder dir;
  const std::string path = dir.path() + "/f";
  Write(path, "old content");
  const std::vector<Bytes> parts = {{'a', 'b'}, {}, {'c'}, {'a', 'b'}};
  const auto pieces = Pieces(parts);
  ASSERT_TRUE(Posix().WriteWholeFilePieces(path, pieces));
  EXPECT_EQ(Read(path), "abcab");
  ASSERT_TRUE(Posix().WriteWholeFilePieces(path, {}));
  EXPECT_EQ(Read(path), "");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_FALSE(Posix().WriteWholeFilePieces(path, pieces));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f"});
}

TEST(WriteWholeFilePieces, WritesMorePiecesThanOneCallTakes) {
  testing_support::TempFolder dir;
  const std::string path = dir.path() + "/f";
  std::vector<Bytes> parts;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    Bytes part(static_cast<size_t>(i % 7), static_cast<std::uint8_t>('a' + i % 26));
    expected.append(part.begin(), part.end());
    parts.push_back(std::move(part));
  }
  parts.emplace_back(1 << 20, 'z'); // one large piece at the end
  expected.append(1 << 20, 'z');
  ASSERT_TRUE(Posix().WriteWholeFilePieces(path, Pieces(parts)));
  EXPECT_TRUE(Read(path) == expected);
}

// Gives `blocks` one by one, then an empty block; or fails instead of giving block `failAt`.
class ListedBlocks final : public platform::BlockSource {
public:
  ListedBlocks(std::vector<std::string> blocks, std::size_t failAt = SIZE_MAX)
      : blocks_(std::move(blocks)), failAt_(failAt) {}
  bool NextBlock(std::span<const std::uint8_t>& block) noexcept override {
    if (next_ == failAt_)
      return false;
    if (next_ == blocks_.size()) {
      block = {};
      return true;
    }
    const std::string& text = blocks_[next_++];
    block = {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    return true;
  }

private:
  std::vector<std::string> blocks_;
  std::size_t failAt_;
  std::size_t next_ = 0;
};

TEST(WriteWholeFilePieces, MadePiecesAreWrittenBlockByBlockOrNotAtAll) {
  struct Case {
    std::vector<std::string> blocks;
    std::size_t failAt;
    const char* expected; // nullptr: the write fails and the old content stays
  };
  const std::string big(3 << 20, 'b');
  const Case cases[] = {
      {{"one", "", "two"}, SIZE_MAX, "<one>"}, // an empty block ends the piece
      {{"one", "two"}, SIZE_MAX, "<onetwo>"},  {{}, SIZE_MAX, "<>"}, {{"one", "two"}, 0, nullptr},
      {{"one", big, "two"}, 2, nullptr}, // fails after more than a buffer's worth went out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks.size());
    testing_support::TempFolder dir;
    const std::string path = dir.path() + "/f";
    Write(path, "old");
    ListedBlocks made(c.blocks, c.failAt);
    const Bytes open{'<'}, close{'>'};
    const std::vector<platform::WritePiece> pieces = {{open}, {{}, nullptr, 0, 0, &made}, {close}};
    EXPECT_EQ(Posix().WriteWholeFilePieces(path, pieces), c.expected != nullptr);
    EXPECT_EQ(Read(path), c.expected ? c.expected : "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f"});
  }
}

TEST(WriteWholeFilePieces, RangesOfOpenFilesGoInBetween) {
  testing_support::TempFolder dir;
  const std::string source = dir.path() + "/source", path = dir.path() + "/f";
  std::string big(3 << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 4099)
    big[i] = static_cast<char>('a' + i % 26);
  Write(source, big);
  const auto file = Posix().OpenForReading(source);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size(), big.size());
  const Bytes head{'<'}, tail{'>'};
  const std::vector<platform::WritePiece> pieces = {
      {head}, {{}, file.get(), 5, 2 << 20}, {tail}, {{}, file.get(), 0, 0}, {{}, file.get(), 7, 3}};
  ASSERT_TRUE(Posix().WriteWholeFilePieces(path, pieces));
  EXPECT_TRUE(Read(path) == "<" + big.substr(5, 2 << 20) + ">" + big.substr(7, 3));
  // The file itself may be rewritten, even from itself, while it is open.
  const std::vector<platform::WritePiece> itself = {{{}, file.get(), 1, 10}};
  ASSERT_TRUE(Posix().WriteWholeFilePieces(source, itself));
  EXPECT_EQ(Read(source), big.substr(1, 10));
  // A range past the end cannot be written, and nothing changes.
  const std::vector<platform::WritePiece> beyond = {{head}, {{}, file.get(), big.size() - 1, 2}};
  EXPECT_FALSE(Posix().WriteWholeFilePieces(path, beyond));
  EXPECT_TRUE(Read(path) == "<" + big.substr(5, 2 << 20) + ">" + big.substr(7, 3));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"f", "source"}));
}

TEST(OpenForReading, ReadsTheFileAsOpenedAndRefusesOnceItChangesInPlace) {
  testing_support::TempFolder dir;
  const std::string path = dir.path() + "/f";
  Write(path, "0123456789");
  const auto file = Posix().OpenForReading(path);
  ASSERT_NE(file, nullptr);
  Bytes two(2);
  ASSERT_TRUE(file->ReadAt(3, two));
  EXPECT_EQ(two, (Bytes{'3', '4'}));
  EXPECT_FALSE(file->ReadAt(9, two)); // past the end
  EXPECT_TRUE(file->Bytes().empty());
  // A new file under the name is another file: the one opened still reads.
  ASSERT_TRUE(Posix().WriteWholeFile(path, Bytes{'n', 'e', 'w'}));
  ASSERT_TRUE(file->ReadAt(8, two));
  EXPECT_EQ(two, (Bytes{'8', '9'}));
  // Changed in place (here: made longer), it no longer reads, and no range of it is written.
  const auto second = Posix().OpenForReading(path);
  ASSERT_NE(second, nullptr);
  std::ofstream(path, std::ios::binary | std::ios::app) << "er";
  EXPECT_FALSE(second->ReadAt(0, two));
  const std::vector<platform::WritePiece> pieces = {{{}, second.get(), 0, 2}};
  EXPECT_FALSE(Posix().WriteWholeFilePieces(dir.path() + "/g", pieces));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f"});

  EXPECT_EQ(Posix().OpenForReading(dir.path() + "/missing"), nullptr);
  ASSERT_EQ(::symlink(path.c_str(), (dir.path() + "/link").c_str()), 0);
  EXPECT_EQ(Posix().OpenForReading(dir.path() + "/link"), nullptr);
  EXPECT_EQ(Posix().OpenForReading(dir.path()), nullptr);
}

// A change of the modification time alone leaves the bytes read as they were: the file still
// reads and its ranges are still written. A change of the bytes themselves, in place and with
// the size kept, is refused as before.
TEST(OpenForReading, TellsAFileOnlyTouchedFromOneChangedInPlace) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
    bool stillReads;
  };
  const auto later = [](const std::string& path) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {}};
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec += 100;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  const auto overwrite = [&](const std::string& path, std::size_t at, const std::string& text) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(at));
    f << text;
    f.close();
    later(path); // a time of its own, whatever the clock's resolution
  };
  const Case cases[] = {
      {"touched", later, true},
      {"its own bytes written again in place", [&](const std::string& p) { overwrite(p, 2, "23"); },
       true},
      {"touched twice",
       [&](const std::string& p) {
         later(p);
         later(p);
       },
       true},
      {"one byte changed in place", [&](const std::string& p) { overwrite(p, 7, "X"); }, false},
      {"the first byte changed in place", [&](const std::string& p) { overwrite(p, 0, "X"); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempFolder dir;
    const std::string path = dir.path() + "/f";
    Write(path, "0123456789");
    const auto file = Posix().OpenForReading(path);
    ASSERT_NE(file, nullptr);
    Bytes all(10);
    ASSERT_TRUE(file->ReadAt(0, all));
    c.change(path);
    EXPECT_EQ(file->ReadAt(0, all), c.stillReads);
    const std::vector<platform::WritePiece> pieces = {{{}, file.get(), 2, 6}};
    EXPECT_EQ(Posix().WriteWholeFilePieces(dir.path() + "/g", pieces), c.stillReads);
    if (c.stillReads) {
      EXPECT_EQ(Read(dir.path() + "/g"), "234567");
    }
  }
}

// Every target is flushed as what it is said to be, whatever became of the others, and each
// one's failure is told: by the POSIX side, which opens them all and starts the files' writeback
// before it flushes any, and by the default, which flushes them one after the other (here through
// the test twin, which keeps it).
TEST(FlushAll, FlushesEveryTargetAndTellsWhichFailed) {
  struct Target {
    const char* name; // in the test's folder; "" for the folder itself
    bool folder;
    bool flushes;
  };
  struct Case {
    const char* what;
    std::vector<Target> targets;
  };
  const Case cases[] = {
      {"files and folders",
       {{"a", false, true}, {"b", false, true}, {"sub", true, true}, {"", true, true}}},
      {"a missing file first", {{"gone", false, false}, {"a", false, true}, {"sub", true, true}}},
      {"a missing file among others",
       {{"a", false, true}, {"gone", false, false}, {"b", false, true}, {"", true, true}}},
      {"a missing folder last", {{"a", false, true}, {"b", false, true}, {"gone", true, false}}},
      {"a file flushed as a folder", {{"b", false, true}, {"a", true, false}}},
      {"a file flushed as a folder, alone", {{"a", true, false}}},
      {"every one fails", {{"gone", false, false}, {"a", true, false}}},
      {"nothing to flush", {}},
  };
  testsupport::FaultInjectingFileSystem defaultWay;
  const std::pair<const char*, platform::FileSystem*> systems[] = {{"POSIX", &Posix()},
                                                                   {"default", &defaultWay}};
  for (const auto& [system, fs] : systems) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(system) + ": " + c.what);
      testing_support::TempFolder dir;
      Write(dir.path() + "/a", "a");
      Write(dir.path() + "/b", "b");
      ASSERT_EQ(::mkdir((dir.path() + "/sub").c_str(), 0700), 0);
      std::vector<platform::FlushTarget> targets;
      bool all = true;
      for (const Target& t : c.targets) {
        const std::string path = *t.name ? dir.path() + "/" + t.name : dir.path();
        // Each answer starts as the wrong one: FlushAll must give every one of them.
        targets.push_back({path, t.folder, !t.flushes});
        all = all && t.flushes;
      }
      EXPECT_EQ(fs->FlushAll(targets), all);
      for (std::size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(targets[i].flushed, c.targets[i].flushes) << targets[i].path;
    }
  }
}

// A file system that implements only the required operations, recording what is called.
class Minimal final : public platform::FileSystem {
public:
  std::vector<std::string> calls;
  std::string written;
  bool FolderExists(const std::string&) override { return Call("FolderExists"); }
  bool CreateFolder(const std::string&) override { return Call("CreateFolder"); }
  bool PlainFileExists(const std::string&) override { return Call("PlainFileExists"); }
  bool IsReadOnly(const std::string&) override { return Call("IsReadOnly"); }
  bool DeleteFile(const std::string&) override { return Call("DeleteFile"); }
  bool CopyFile(const std::string& from, const std::string& to) override {
    return Call("CopyFile " + from + " " + to);
  }
  bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) override {
    bytes.assign(path.begin(), path.end()); // a file holds its own name
    return Call("ReadWholeFile " + path);
  }
  bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) override {
    written.assign(bytes.begin(), bytes.end());
    return Call("WriteWholeFile " + path);
  }
  bool Rename(const std::string&, const std::string&) override { return Call("Rename"); }

private:
  bool Call(const std::string& what) {
    calls.push_back(what);
    return true;
  }
};

TEST(FileSystemDefaults, CopyReadWholeAndWriteWhole) {
  Minimal fs;
  EXPECT_TRUE(fs.LinkOrCopy("a", "b"));
  const auto file = fs.OpenForReading("name");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size(), 4u);
  EXPECT_EQ(std::string(file->Bytes().begin(), file->Bytes().end()), "name");
  Bytes two(2);
  EXPECT_TRUE(file->ReadAt(2, two));
  EXPECT_EQ(two, (Bytes{'m', 'e'}));
  EXPECT_FALSE(file->ReadAt(3, two));
  const Bytes x{'x'}, yz{'y', 'z'};
  const std::vector<platform::WritePiece> pieces = {{x}, {{}, file.get(), 1, 2}, {yz}};
  EXPECT_TRUE(fs.WriteWholeFilePieces("p", pieces));
  EXPECT_EQ(fs.calls,
            (std::vector<std::string>{"CopyFile a b", "ReadWholeFile name", "WriteWholeFile p"}));
  EXPECT_EQ(fs.written, "xamyz");
  // A range that is not there is not written at all.
  const std::vector<platform::WritePiece> beyond = {{x}, {{}, file.get(), 3, 2}};
  EXPECT_FALSE(fs.WriteWholeFilePieces("q", beyond));
  EXPECT_EQ(fs.calls.back(), "WriteWholeFile p");
  // Made pieces are joined too, and one that cannot be made writes nothing.
  ListedBlocks made({"m", "ade"});
  const std::vector<platform::WritePiece> withMade = {{x}, {{}, nullptr, 0, 0, &made}, {yz}};
  EXPECT_TRUE(fs.WriteWholeFilePieces("r", withMade));
  EXPECT_EQ(fs.written, "xmadeyz");
  ListedBlocks failing({"m"}, 1);
  const std::vector<platform::WritePiece> broken = {{x}, {{}, nullptr, 0, 0, &failing}};
  EXPECT_FALSE(fs.WriteWholeFilePieces("s", broken));
  EXPECT_EQ(fs.calls.back(), "WriteWholeFile r");
}

} // namespace
