#pragma once
// A power cut, modelled the way a crash-simulating file layer does it, for the folder tree under
// one root: it follows every call a FaultInjectingFileSystem carries out and can then give every
// state of the disk that the machine losing its power at that moment may leave.
//
// Two models of what reaches the disk, for the names:
// - Journalled (ext4, XFS): names made, renamed and deleted reach the disk in the order they
//   were made, so after the cut the tree is as it was after some prefix of the calls; a flush of
//   a folder makes every change of its entries so far durable, so the prefix reaches at least the
//   last call that changed it.
// - PerFolder (FAT, exFAT: no journal): each folder's entries reach the disk on their own, in
//   order, up to some point no earlier than that folder's last flush, whatever became of the
//   other folders. A move from one folder to another is a removal and an addition that survive
//   apart: the file may be left under both names or under neither.
// In both, a file's content is what its last flush saw (a file never flushed is empty).

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/FaultInjectingFileSystem.h"

namespace testsupport {

/// Which of the models above a PowerCut follows.
enum class Volume { Journalled, PerFolder };

class PowerCut {
public:
  /// Models the tree under `root` (an absolute folder path, without "/" at the end) as it is
  /// now, all of it on the disk, and follows `twin` from now on under the model `volume`.
  /// Flushes through `twin` are only modelled from now on (they do not reach the device). The
  /// twin must outlive this.
  PowerCut(FaultInjectingFileSystem& twin, std::string root, Volume volume = Volume::Journalled);
  ~PowerCut();
  PowerCut(const PowerCut&) = delete;
  PowerCut& operator=(const PowerCut&) = delete;

  /// Cuts the power at call `k` of `twin` (1-based, counted from its last ResetCount): that
  /// call and every later one do nothing and fail.
  void At(std::int64_t k);

  /// Models the flushes that `which` picks as lost (answered, but nothing made durable), to
  /// show what a flush prevents; an empty function turns it off.
  void Drop(std::function<bool(const FileOperation&)> which) { drop_ = std::move(which); }

  /// How many states the disk may be in after the cut (at least 1); state 0 keeps the least,
  /// the last one keeps every change made.
  std::size_t States() const;
  /// Rewrites the tree under the root as state `i` leaves it. False when it cannot.
  bool Leave(std::size_t i) const;
  /// What state `i` holds, one entry a line, for failure messages.
  std::string Describe(std::size_t i) const;
  /// The names and contents state `i` would leave under the root, as one text: two states
  /// leave the same disk exactly when their keys are equal. Made without touching the disk, so
  /// that a state already checked need not be made again.
  std::string Key(std::size_t i) const;

private:
  struct Entry {
    bool folder = false;
    ino_t inode = 0;
    mode_t mode = 0;
    int generation = 0; // inode numbers are used again once freed
    auto operator<=>(const Entry&) const = default;
  };
  using Tree = std::map<std::string, Entry>; // by path relative to the root

  Tree Scan() const;
  void After(const FileOperation& op);
  std::string Relative(const std::string& path) const;
  const Tree& StateTree(std::size_t i) const;
  std::vector<Tree> SubtreeStates(const std::string& folder) const;

  FaultInjectingFileSystem& twin_;
  std::string root_;
  Volume volume_;
  std::function<bool(const FileOperation&)> drop_;
  std::vector<Tree> trees_;                       // [0]: at the start; then per change
  std::map<std::string, std::size_t> lastChange_; // folder -> trees_ index
  std::size_t durable_ = 0;                       // the least prefix that survives
  // Per folder: the trees_ indices at which its entries changed, and how many of those
  // changes its last flush made durable.
  std::map<std::string, std::vector<std::size_t>> changes_;
  std::map<std::string, std::size_t> flushedChanges_;
  mutable std::vector<Tree> perFolder_; // the states under PerFolder, once asked for
  mutable bool perFolderKnown_ = false;
  using File = std::pair<ino_t, int>;                 // inode and generation
  std::map<File, std::vector<std::uint8_t>> flushed_; // content as its last flush saw it
  std::map<ino_t, int> generations_;
};

} // namespace testsupport
