// The POSIX file seam's second names (LinkOrCopy) and piecewise writes, and the defaults every
// other file system gets for them.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

platform::FileSystem& Posix() { return platform::PosixFileSystem(); }

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Read(const std::string& path) {
  Bytes bytes;
  if (!Posix().ReadWholeFile(path, bytes)) return "<unreadable>";
  return std::string(bytes.begin(), bytes.end());
}

struct stat Stat(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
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
  struct stat a {}, b {};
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

TEST(WriteWholeFilePieces, WritesThePiecesInOrderThroughATemporaryFile) {
  testing_support::TempFolder dir;
  const std::string path = dir.path() + "/f";
  Write(path, "old content");
  const Bytes a{'a', 'b'}, empty, c{'c'};
  const std::vector<std::span<const std::uint8_t>> pieces = {a, empty, c, a};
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
  parts.emplace_back(1 << 20, 'z');  // one large piece at the end
  expected.append(1 << 20, 'z');
  const std::vector<std::span<const std::uint8_t>> pieces(parts.begin(), parts.end());
  ASSERT_TRUE(Posix().WriteWholeFilePieces(path, pieces));
  EXPECT_TRUE(Read(path) == expected);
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
  bool ReadWholeFile(const std::string&, std::vector<std::uint8_t>&) override {
    return Call("ReadWholeFile");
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

TEST(FileSystemDefaults, LinkOrCopyCopiesAndPiecesAreWrittenWhole) {
  Minimal fs;
  EXPECT_TRUE(fs.LinkOrCopy("a", "b"));
  const Bytes x{'x'}, yz{'y', 'z'};
  const std::vector<std::span<const std::uint8_t>> pieces = {x, yz};
  EXPECT_TRUE(fs.WriteWholeFilePieces("p", pieces));
  EXPECT_EQ(fs.calls, (std::vector<std::string>{"CopyFile a b", "WriteWholeFile p"}));
  EXPECT_EQ(fs.written, "xyz");
}

}  // namespace
