#pragma once
// Putting a new layer in place of a user's layer, all its files or none, so that neither a
// failed step, nor a process that dies, nor a power cut can leave the user with anything but the
// old layer or the new one; and the way back (or forward) that the next run takes.
//
// The new layer is built in Temp/staged/ (Workspace::Stage and the edit). Putting it in place
// renames each old layer file to its aside name beside it in the user's folder ("point.shp" to
// "point.shp-old"), then moves the new ones in from staged/. A change marker in the user's
// folder, renamed from one step's name to the next, is the journal: the step the change reached,
// and (its content) the names of the files that go in.
//
// The layer's files are all those kLayerExtensions lists (Workspace.h): the shapefile's three,
// its .prj, .cpg and .dbt, and the index files other programs make of it. An old file the new
// layer lacks (an index always is one) is renamed aside in step 3 like the others and removed in
// the tidying, or comes back on the way back: no index is ever beside a layer it does not
// describe. The steps below hold for any such set of files.
//
// Durability. After a power cut a volume with a journal (ext4, XFS, NTFS) holds the names made,
// renamed and deleted up to some point, in order, no earlier than the last flush of their
// folder. One without (FAT, exFAT) holds each folder's names so, on its own: a move from one
// folder to another may survive as a removal without its addition, or the reverse. On both, a
// file's content is what its last flush saw. So the way back (or forward) reads the user's
// folder only: every name it relies on is changed there, in order, after the marker that says
// how to read it. The new files' names in staged/ matter to neither way, only their content.
//
//   step                                  flush         prevents (on both kinds of volume)
//   1. new files complete in staged/      each file     a layer file in place but empty or short
//   2. marker "old out" written           the marker    a marker "new in" (step 4) whose name
//                                                       survives without the list of new files:
//                                                       the way back would not know which files
//                                                       to take out
//   3. old files renamed aside            -             (each rename changes one folder, after
//                                                       the marker's name in that folder)
//   4. marker advanced to "new in"        -             (the same folder, before any new name)
//   5. new files moved in from staged/    -             (a new file lost from both folders is
//                                                       not needed: the way back removes those
//                                                       that arrived and renames the old ones
//                                                       back)
//   6. marker advanced to "in place"      user folder   exit 0 with the mark not on the disk:
//                                                       the next run would take a registered
//                                                       point back out
//   7. only then success; the tidying (the old files removed, then the marker) needs no flush:
//      the next run finishes it from the mark.
//
// On Windows a folder's flush is FlushFileBuffers on the folder opened for writing: NTFS, ReFS,
// FAT and exFAT take a flush of a folder's handle (NtFlushBuffersFileEx) and write its entries,
// removals as much as renames, then have the disk flush its cache. Each rename there is besides
// made with MOVEFILE_WRITE_THROUGH, which returns only once the file is moved on the disk, and
// so is the rename over a file another program has open. A folder whose file system takes no
// such flush (a network share may refuse it) keeps only that: its renames, and so every step
// above, stay durable; a removal (the tidying, InPlaceChange's marker) may not.
//
// The flushes of steps 1 and 2 are done as one batch (platform::FileSystem::FlushAll, which
// starts every file's writeback before it waits for the first): neither is relied on before
// step 3, and a cut before they are both done leaves the old layer untouched with at most a
// marker "old out", whatever its content, which the way back removes without reading.
//
// Earlier versions moved the old files into Temp/replaced/, which on a volume without a journal
// could leave them under both names or under neither; a change such a version left is still
// taken back from there.
//
// A layer whose files another program holds open so that they cannot be renamed (on Windows, a
// GIS showing it: a handle without FILE_SHARE_DELETE) is changed the other way, each file
// rewritten in place under a journal of its old content (InPlaceChange.h, with its own table of
// durability points). That way is taken when a layer file is found so held before the change
// starts, or when moving one aside is refused for that reason (the change is then taken back to
// where it started first). Recover settles a change of either way. A file held without letting
// it be written cannot be changed either way: the run waits a little for the other program to
// let go, then gives up before touching the layer, saying which file and (where the system
// tells) which program.
//
// Folders the run makes are flushed in their parent before anything in them is relied on: the
// user's folder and Temp/ as soon as they are made (OwnFolders.h). Otherwise a layer put in
// place in a folder whose own name was never written could vanish with the power.
//
// A marker whose content is lost anyway (a disk that drops flushed data) need not leave the
// user stuck: a change that reached "new in" is then carried forward from the new files that
// are still in staged/, which were flushed before the marker could say "new in" (as long as
// their names there survived too).
//
// Everything here runs under the lock of the user's folder, and in folders held open
// (platform::HeldFolder): the user's folder and Temp/ by the workspace, staged/ (and an earlier
// version's replaced/) here, from when they are made or found until the change is settled.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/InPlaceChange.h"
#include "platform/FileSystem.h"

namespace registration {

class LayerSwap {
public:
  /// What becomes of staged/ once a change is settled.
  enum class WorkFolders {
    Remove, ///< removed, so that a Temp/ nothing else uses can go as well
    Keep,   ///< left empty for the next change: making and removing a folder costs every run
            ///< another folder write, and (on a disk that discards what is freed) a wait for
            ///< the device
  };

  /// The swap of the layer in `userFolder` (ending with "/"), working in its Temp/ folder
  /// through `fs`, which must outlive it.
  LayerSwap(platform::FileSystem& fs, std::string userFolder,
            WorkFolders folders = WorkFolders::Remove);

  /// The user's working folder Temp/, ending with "/".
  std::string WorkFolder() const { return userFolder_ + "Temp/"; }
  /// Where the new layer is built, ending with "/".
  std::string StagingFolder() const { return WorkFolder() + "staged/"; }
  /// Where earlier versions kept the old layer's files while the new one went in, ending with
  /// "/"; only a change they left is taken back from there.
  std::string ReplacedFolder() const { return WorkFolder() + "replaced/"; }

  /// Makes the staging folder empty (made when missing, emptied when there) and holds it open
  /// until the change is settled. False, with `why` set, when it cannot.
  bool MakeStagingFolder(std::string& why);

  /// Waits (about two seconds at most) while another program holds one of the user's layer
  /// files open without letting it be written. False, with `why` naming the file and, where
  /// the system tells, the program, when one is still held so.
  bool WaitForLayerFiles(std::string& why);

  /// Puts the staged layer in place of the user's layer, following the table above. On
  /// failure the old layer is restored exactly and the result is false, with `why` set.
  bool PutInPlace(std::string& why);

  /// Brings the user's folder back to a settled state after a run that died, failed or lost
  /// its power: a change that was not completed is undone (or, when its journal was lost,
  /// carried forward), one that was completed is tidied up; then the temporary files such runs
  /// left are removed. False when something could not be done (the next run tries again).
  bool Recover();

  /// Whether the last Recover settled the folder and no change has been started since: a
  /// Recover now would find nothing to do.
  bool Settled() const { return settled_; }

  /// The names (without folder) of the change markers, in the order of the steps.
  static std::vector<std::string> MarkerNames();
  /// The names earlier versions gave them, in the same order (taken over by Recover).
  static std::vector<std::string> EarlierMarkerNames();
  /// The name (without folder) under which the old `layerFile` ("point.shp") waits beside the
  /// new one while a change is under way: not a layer file's name, so no GIS takes it for one.
  static std::string AsideName(std::string_view layerFile);
  /// The layer files a marker's `content` names, one a line; std::nullopt when it is not a
  /// whole list (empty, cut short, or naming anything else), as after its content was lost.
  static std::optional<std::vector<std::string>>
  MarkedFiles(const std::vector<std::uint8_t>& content);

private:
  enum class Step { OldOut, NewIn, InPlace };
  std::string MarkerPath(Step step) const;
  bool Advance(Step from, Step to);
  bool MoveIn(const std::string& from, const std::string& to);
  bool SameBytes(const std::string& a, const std::string& b);
  std::optional<std::vector<std::string>> ReadMarker(Step step);
  bool WriteMarker(const std::vector<std::string>& newFiles);
  bool MarkerReadsBack(const std::vector<std::string>& newFiles);
  bool FlushStaged(const std::vector<std::string>& newFiles, std::string& why);
  bool TakeBack(Step reached);
  bool CarryForward();
  bool Tidy();
  bool RemoveAsides();
  std::string AsidePath(const std::string& name) const;
  bool RemoveLeftovers();
  bool MakeEmpty(std::unique_ptr<platform::HeldFolder>& held, const std::string& folder,
                 std::string& why);
  bool HoldIfThere(std::unique_ptr<platform::HeldFolder>& held, const std::string& folder);
  bool Empty(std::unique_ptr<platform::HeldFolder>& held, const std::string& folder);
  bool Rewrite(const std::vector<std::string>& newFiles, const std::vector<std::string>& kept,
               std::string& why);

  platform::FileSystem& fs_;
  std::string userFolder_;
  WorkFolders folders_;
  bool settled_ = false;
  InPlaceChange inPlace_;
  // staged/ and replaced/ while the run works in them: held open, so that moving files in and
  // out, emptying them and listing them all happen in these folders and nowhere else.
  std::unique_ptr<platform::HeldFolder> staged_;
  std::unique_ptr<platform::HeldFolder> replaced_;
};

} // namespace registration
