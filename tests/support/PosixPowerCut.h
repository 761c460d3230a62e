#pragma once
// A power cut, modelled the way a crash-simulating file layer does it, for the folder tree under
// one root: it follows every call a FaultInjectingFileSystem carries out and can then give every
// state of the disk that the machine losing its power at that moment may leave.
//
// The model: names made, renamed and deleted reach the disk in the order they were made (a
// journalled file system), so after the cut the tree is as it was after some prefix of the
// calls; a flush of a folder makes every change of its entries so far durable, so the prefix
// reaches at least the last call that changed it. A file's content is what its last flush saw
// (a file never flushed is empty), in every state.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/FaultInjectingFileSystem.h"

namespace testsupport {

class PowerCut {
public:
  /// Models the tree under `root` (an absolute folder path, without "/" at the end) as it is
  /// now, all of it on the disk, and follows `twin` from now on. Flushes through `twin` are
  /// only modelled from now on (they do not reach the device). The twin must outlive this.
  PowerCut(FaultInjectingFileSystem& twin, std::string root);
  ~PowerCut();
  PowerCut(const PowerCut&) = delete;
  PowerCut& operator=(const PowerCut&) = delete;

  /// Cuts the power at call `k` of `twin` (1-based, counted from its last ResetCount): that
  /// call and every later one do nothing and fail.
  void At(std::int64_t k);

  /// How many states the disk may be in after the cut (at least 1); state 0 keeps the least,
  /// the last one keeps every change made.
  std::size_t States() const;
  /// Rewrites the tree under the root as state `i` leaves it. False when it cannot.
  bool Leave(std::size_t i) const;
  /// What state `i` holds, one entry a line, for failure messages.
  std::string Describe(std::size_t i) const;

private:
  struct Entry {
    bool folder = false;
    ino_t inode = 0;
    mode_t mode = 0;
    int generation = 0; // inode numbers are used again once freed
    bool operator==(const Entry&) const = default;
  };
  using Tree = std::map<std::string, Entry>; // by path relative to the root

  Tree Scan() const;
  void After(const FileOperation& op);
  std::string Relative(const std::string& path) const;

  FaultInjectingFileSystem& twin_;
  std::string root_;
  std::vector<Tree> trees_;                           // [0]: at the start; then per change
  std::map<std::string, std::size_t> lastChange_;     // folder -> trees_ index
  std::size_t durable_ = 0;                           // the least prefix that survives
  using File = std::pair<ino_t, int>;                 // inode and generation
  std::map<File, std::vector<std::uint8_t>> flushed_; // content as its last flush saw it
  std::map<ino_t, int> generations_;
};

} // namespace testsupport
