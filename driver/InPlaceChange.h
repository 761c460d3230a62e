#pragma once
// The second way of putting a new layer in place (LayerSwap.h), for a layer whose files another
// program holds open so that they cannot be renamed, replaced or deleted but may be written (a
// GIS showing the layer, on Windows): each file is rewritten through its own name, protected as
// a database protects its file by a journal of the old content kept until the change is done.
// The reader keeps its handle and sees the new layer when it reads again.
//
// Durability, in order (the two kinds of volume of LayerSwap.h: with a journal, names reach the
// disk in one order; without, each folder's on their own):
//
//   step                                  flush         prevents
//   1. new files complete in staged/      each file     a file moved in (step 4) but empty or
//                                         the old layer short; the others are only read, into
//                                         lacks         the old files
//   2. old content of each file to be     each copy     a marker that names journal copies
//      changed copied to Temp/ (journal)                that are short: the way back would
//                                                       write them over the layer
//                                         Temp/         without a journal only: a marker whose
//                                                       journal copies' names never reached
//                                                       the disk (with one, the marker's name
//                                                       comes after theirs)
//   3. marker written, naming each file   the marker,   files rewritten with nothing on the
//      and whether it was there before    user folder   disk saying how to take them back
//   4. each file rewritten in place       each file     (flushed by the rewrite itself)
//      (written, cut at its end); a file
//      the old layer lacked moved in;     -             (its name changes in the user's
//      one the new layer lacks removed                  folder before the marker's removal)
//      (an index file held so that it
//      cannot be: emptied in place)
//   5. marker removed                     user folder   exit 0 with the marker on the disk:
//                                                       the next run would take the
//                                                       registered point back out
//   6. only then success; the journal copies are removed (no flush needed: without a marker
//      they are leftovers that the next run removes).
//
// The flush of step 5 is what makes the marker's removal durable: on Windows a flush of the
// folder's handle (LayerSwap.h), which NTFS, ReFS, FAT and exFAT take. On a file system that
// takes none (some network shares) a power cut soon after exit 0 may bring the marker back, and
// the next run then takes the registered points back out.
//
// A marker whose content is lost (its name written, its content not yet flushed) was never
// acted on: no file is rewritten before it is read back whole. The way back rewrites each file
// from its journal copy, removes the files the old layer lacked, flushes, and only then removes
// the marker: a run that dies while going back goes back again.

#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace registration {

class InPlaceChange {
public:
  /// The change of the layer in `userFolder`, with its journal in `workFolder` (both ending
  /// with "/").
  InPlaceChange(platform::FileSystem& fs, std::string userFolder, std::string workFolder);

  /// Rewrites the user's layer files named in `newFiles` from `stagedFolder` (ending with "/"),
  /// and removes those named in `goneFiles`, following the table above. On failure the old
  /// layer is restored (as far as the way back can go: what it cannot is left for the next
  /// run) and the result is false, with `why` set.
  bool Apply(const std::string& stagedFolder, const std::vector<std::string>& newFiles,
             const std::vector<std::string>& goneFiles, std::string& why);

  /// Takes back a change that was not completed, then removes journal copies left behind.
  /// True when nothing is left to take back.
  bool Recover();

  /// The name (without folder) of the marker in the user's folder.
  static std::string MarkerName();
  /// The names (without folder) of the journal copies in the work folder, one per layer file.
  static std::vector<std::string> JournalNames();

  /// One file of the change: its name in the user's folder, and whether the old layer had it
  /// (its old content then in the journal).
  struct Entry {
    std::string name;
    bool hadOld = false;
    bool operator==(const Entry&) const = default;
  };
  /// The entries a marker's `content` lists; std::nullopt when it is not a whole list.
  static std::optional<std::vector<Entry>> ParseMarker(const std::string& content);
  /// The content of a marker listing `entries`.
  static std::string MarkerContent(const std::vector<Entry>& entries);

private:
  std::string JournalPath(const std::string& name) const;
  bool WriteJournal(const std::vector<Entry>& entries);
  bool WriteMarker(const std::vector<Entry>& entries);
  std::optional<std::vector<Entry>> ReadMarker();
  bool TakeBack(const std::vector<Entry>& entries);
  bool DropJournal();

  platform::FileSystem& fs_;
  std::string userFolder_;
  std::string workFolder_;
};

} // namespace registration
