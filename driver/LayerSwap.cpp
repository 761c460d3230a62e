#include "driver/LayerSwap.h"
#include "driver/OwnFolders.h"
#include "driver/Workspace.h"
#include "messages/Texts.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "platform/FileSystem.h"

namespace registration {
namespace {

using platform::EntryKind;

std::string Layer() {
  return std::string(kLayerName);
}

std::string WithoutSlash(const std::string& folder) {
  return folder.substr(0, folder.size() - 1);
}

// Whether `name` in Temp/ is one of the edit's working copies, made there and then moved to
// its staged name.
bool IsWorkingCopy(std::string_view name) {
  return name.starts_with(Layer()) && IsRequiredLayerFile(name.substr(Layer().size()));
}

bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool IsAlphanumeric(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c); });
}

// Whether `suffix` is what a whole-file write (".tmp-" and six characters) or a second name
// being made (".lnk-PID-N") adds to a file's name while it is not yet in place.
bool IsTemporarySuffix(std::string_view suffix) {
  if (suffix.starts_with(".tmp-")) {
    const auto rest = suffix.substr(5);
    return rest.size() == 6 && IsAlphanumeric(rest);
  }
  if (suffix.starts_with(".lnk-")) {
    const auto rest = suffix.substr(5);
    const auto dash = rest.find('-');
    return dash != std::string_view::npos && IsDigits(rest.substr(0, dash)) &&
           IsDigits(rest.substr(dash + 1));
  }
  return false;
}

// How long a run waits for another program to let go of a layer file it holds without letting
// it be written (a GIS often holds a file only while it draws it), and how often it looks.
constexpr auto kHeldWait = std::chrono::seconds(2);
constexpr auto kHeldPoll = std::chrono::milliseconds(100);

// Says that another program holds `path` open so that it cannot be changed, naming the program
// where the system tells.
std::string HeldMessage(platform::FileSystem& fs, const std::string& path) {
  const auto programs = fs.ProgramsUsing(path);
  if (programs.empty())
    return texts::Say(texts::Key::OpenInOtherProgram, {path});
  std::string names;
  for (const auto& program : programs)
    names += (names.empty() ? "" : ", ") + program;
  return texts::Say(texts::Key::OpenInNamedProgram, {path, names});
}

// The first of `targets` that FlushAll could not make sure of, for the message.
std::string Unflushed(const std::vector<platform::FlushTarget>& targets) {
  for (const auto& target : targets) {
    if (!target.flushed)
      return target.path;
  }
  return {};
}

} // namespace

LayerSwap::LayerSwap(platform::FileSystem& fs, std::string userFolder, WorkFolders folders)
    : fs_(fs), userFolder_(std::move(userFolder)), folders_(folders),
      inPlace_(fs, userFolder_, userFolder_ + "Temp/") {}

bool LayerSwap::WaitForLayerFiles(std::string& why) {
  auto& fs = fs_;
  const auto deadline = std::chrono::steady_clock::now() + kHeldWait;
  for (;;) {
    std::string held;
    for (const auto ext : kLayerExtensions) {
      const std::string path = userFolder_ + Layer() + std::string(ext);
      if (fs.HeldOpen(path) == platform::OpenElsewhere::NoWrite) {
        held = path;
        break;
      }
    }
    if (held.empty())
      return true;
    if (std::chrono::steady_clock::now() >= deadline) {
      why = HeldMessage(fs, held);
      return false;
    }
    std::this_thread::sleep_for(kHeldPoll);
  }
}

// The way for a layer whose files are held open: every file that changes is rewritten in place
// (InPlaceChange), those the new layer lacks are removed. Then the staged copies are tidied.
bool LayerSwap::Rewrite(const std::vector<std::string>& newFiles,
                        const std::vector<std::string>& kept, std::string& why) {
  auto& fs = fs_;
  std::vector<std::string> gone;
  for (const auto ext : kLayerExtensions) {
    const std::string name = Layer() + std::string(ext);
    const bool stays = std::find(newFiles.begin(), newFiles.end(), name) != newFiles.end() ||
                       std::find(kept.begin(), kept.end(), name) != kept.end();
    if (!stays && fs.Kind(userFolder_ + name) != EntryKind::Missing)
      gone.push_back(name);
  }
  const bool done = inPlace_.Apply(StagingFolder(), newFiles, gone, why);
  if (!done) {
    // Refused because the other program no longer lets it be written: say so.
    for (const auto& name : newFiles) {
      if (fs.HeldOpen(userFolder_ + name) == platform::OpenElsewhere::NoWrite) {
        why = HeldMessage(fs, userFolder_ + name);
        break;
      }
    }
  }
  Recover();
  return done;
}

// Holds `folder` (one of the change's two) when it is there as a folder and not held yet:
// what an earlier step or run left in it is then reached through it. False when it is there
// but cannot be held.
bool LayerSwap::HoldIfThere(std::unique_ptr<platform::HeldFolder>& held,
                            const std::string& folder) {
  if (held || fs_.Kind(WithoutSlash(folder)) != EntryKind::Folder)
    return true;
  std::string why;
  held = HoldOwnFolder(fs_, folder, why);
  return held != nullptr;
}

// Empties `folder` (one of the change's two) through its hold. A link or file in its place
// is removed, never followed.
bool LayerSwap::Empty(std::unique_ptr<platform::HeldFolder>& held, const std::string& folder) {
  return HoldIfThere(held, folder) && ClearFolder(fs_, folder, held != nullptr);
}

// Makes `folder` empty and held: emptied when it is there, made when not.
bool LayerSwap::MakeEmpty(std::unique_ptr<platform::HeldFolder>& held, const std::string& folder,
                          std::string& why) {
  if (!Empty(held, folder)) {
    why = texts::Say(texts::Key::CannotEmptyFolder, {folder});
    return false;
  }
  if (held)
    return true;
  // Its name in Temp/ reaches the disk with the flush of Temp/ that comes before any layer file
  // moves (PutInPlace).
  if (!EnsureFolder(fs_, folder, why, false))
    return false;
  held = HoldOwnFolder(fs_, folder, why);
  return held != nullptr;
}

bool LayerSwap::MakeStagingFolder(std::string& why) {
  settled_ = false;
  return MakeEmpty(staged_, StagingFolder(), why);
}

// Each step is marked by a file of its own name in the user's folder, renamed from one to the
// next, so that exactly one is there while a change is under way. At any moment the user's
// folder holds files of one state only: some of the old layer's, or some of the new one's. The
// marker lives beside the layer files so that one flush of the user's folder makes the new
// files and the "in place" mark durable together.
//
// Their names do not begin with ".": some platforms hide such files (Wine, by default), and a
// run must never lose its own journal to an attribute.
std::vector<std::string> LayerSwap::MarkerNames() {
  return {Layer() + "-change-1-old-out", Layer() + "-change-2-new-in",
          Layer() + "-change-3-in-place"};
}

// The names earlier versions gave the markers; a change one of them left is taken over.
std::vector<std::string> LayerSwap::EarlierMarkerNames() {
  std::vector<std::string> names = MarkerNames();
  for (auto& name : names)
    name.insert(0, ".");
  return names;
}

std::string LayerSwap::MarkerPath(Step step) const {
  return userFolder_ + MarkerNames()[static_cast<std::size_t>(step)];
}

std::optional<std::vector<std::string>>
LayerSwap::MarkedFiles(const std::vector<std::uint8_t>& content) {
  std::vector<std::string> names;
  std::string line;
  for (const std::uint8_t byte : content) {
    if (byte != '\n') {
      line += static_cast<char>(byte);
      continue;
    }
    const bool known =
        std::any_of(kLayerExtensions.begin(), kLayerExtensions.end(),
                    [&](std::string_view ext) { return line == Layer() + std::string(ext); });
    if (!known)
      return std::nullopt;
    names.push_back(line);
    line.clear();
  }
  if (!line.empty())
    return std::nullopt;
  // Every new layer has its three main files: a list without them was cut short.
  for (const auto ext : kLayerExtensions) {
    if (IsRequiredLayerFile(ext) &&
        std::find(names.begin(), names.end(), Layer() + std::string(ext)) == names.end())
      return std::nullopt;
  }
  return names;
}

std::optional<std::vector<std::string>> LayerSwap::ReadMarker(Step step) {
  std::vector<std::uint8_t> bytes;
  if (!fs_.ReadWholeFile(MarkerPath(step), bytes))
    return std::nullopt;
  return MarkedFiles(bytes);
}

// Step 2 of the table: the marker names the files that go in, so that taking the change back
// removes those and only those. Made durable with the other flushes before step 4.
bool LayerSwap::WriteMarker(const std::vector<std::string>& newFiles) {
  std::string names;
  for (const auto& name : newFiles)
    names += name + "\n";
  return fs_.WriteWholeFile(MarkerPath(Step::OldOut),
                            {reinterpret_cast<const std::uint8_t*>(names.data()), names.size()});
}

// Whether the marker is there and reads back as written: a run that cannot see the journal it
// just wrote (an attribute hiding it, a disk that lies) must not start moving files.
bool LayerSwap::MarkerReadsBack(const std::vector<std::string>& newFiles) {
  return fs_.Kind(MarkerPath(Step::OldOut)) == EntryKind::File &&
         ReadMarker(Step::OldOut) == newFiles;
}

// Flushes, all at once, the new files in staged/ that the rewrite in place will move in (step 1
// of InPlaceChange's table): those the user's layer lacks. The others are only read, into old
// files that the rewrite flushes itself. False, with `why` set, when one cannot be flushed.
bool LayerSwap::FlushStaged(const std::vector<std::string>& newFiles, std::string& why) {
  std::vector<platform::FlushTarget> targets;
  for (const auto& name : newFiles) {
    if (fs_.Kind(userFolder_ + name) != EntryKind::File)
      targets.push_back({StagingFolder() + name});
  }
  if (targets.empty() || fs_.FlushAll(targets))
    return true;
  why = texts::Say(texts::Key::CannotFlush, {Unflushed(targets)});
  return false;
}

bool LayerSwap::Advance(Step from, Step to) {
  return fs_.Rename(MarkerPath(from), MarkerPath(to));
}

// Moves a layer file that is known to be there; the target must be free.
bool LayerSwap::MoveIn(const std::string& from, const std::string& to) {
  auto& fs = fs_;
  return fs.RenameToNew(from, to);
}

// Whether the two plain files hold the same bytes (false when either cannot be read).
bool LayerSwap::SameBytes(const std::string& a, const std::string& b) {
  auto& fs = fs_;
  if (fs.Kind(b) != EntryKind::File)
    return false;
  std::vector<std::uint8_t> left, right;
  return fs.ReadWholeFile(a, left) && fs.ReadWholeFile(b, right) && left == right;
}

bool LayerSwap::PutInPlace(std::string& why) {
  settled_ = false;
  auto& fs = fs_;
  const std::string staged = StagingFolder();

  // The files that go in place, and those of the user's layer that need not be replaced: a
  // .prj or .cpg with the same bytes as the new one stays as it is (nothing to flush).
  std::vector<std::string> newFiles;
  std::vector<std::string> kept;
  for (const auto ext : kLayerExtensions) {
    const std::string name = Layer() + std::string(ext);
    const EntryKind kind = fs.Kind(staged + name);
    const bool required = IsRequiredLayerFile(ext);
    if (kind != EntryKind::File && (kind != EntryKind::Missing || required)) {
      why = texts::Say(texts::Key::NewLayerIncomplete, {staged});
      return false;
    }
    if (kind == EntryKind::Missing)
      continue;
    if (!required && SameBytes(staged + name, userFolder_ + name)) {
      kept.push_back(name);
    } else {
      newFiles.push_back(name);
    }
  }
  if (!WaitForLayerFiles(why))
    return false;
  for (const auto& name : newFiles) {
    if (fs.HeldOpen(userFolder_ + name) == platform::OpenElsewhere::SharesWrite)
      return FlushStaged(newFiles, why) && Rewrite(newFiles, kept, why);
  }
  // A step that failed may still have been carried out (its acknowledgement lost): the
  // change is taken back from whatever step the markers say it reached, the last one too.
  const auto fail = [&](const std::string& what) {
    why = what;
    if (fs.Kind(MarkerPath(Step::InPlace)) == EntryKind::File)
      Advance(Step::InPlace, Step::NewIn);
    Recover();
    return false;
  };
  if (!WriteMarker(newFiles))
    return fail(texts::Say(texts::Key::CannotWriteIn, {userFolder_}));
  // Steps 1 and 2, flushed as one batch: nothing relies on either before the first old file is
  // set aside, and until then a cut leaves the old layer in place with at most a marker "old
  // out", which the way back removes without reading it.
  std::vector<platform::FlushTarget> durable;
  for (const auto& name : newFiles)
    durable.push_back({staged + name});
  durable.push_back({MarkerPath(Step::OldOut)});
  if (!fs.FlushAll(durable))
    return fail(texts::Say(texts::Key::CannotFlush, {Unflushed(durable)}));
  if (!MarkerReadsBack(newFiles))
    return fail(texts::Say(texts::Key::CannotWriteIn, {userFolder_}));
  // Step 3.
  for (const auto ext : kLayerExtensions) {
    const std::string name = Layer() + std::string(ext);
    if (std::find(kept.begin(), kept.end(), name) != kept.end())
      continue;
    const EntryKind kind = fs.Kind(userFolder_ + name);
    if (kind == EntryKind::Missing)
      continue;
    if (kind != EntryKind::File || !MoveIn(userFolder_ + name, AsidePath(name))) {
      // Refused because another program holds it open: back to the start, then the other way.
      switch (fs.HeldOpen(userFolder_ + name)) {
      case platform::OpenElsewhere::SharesWrite:
        if (!TakeBack(Step::OldOut))
          return fail(texts::Say(texts::Key::CannotMoveAside, {userFolder_ + name}));
        return Rewrite(newFiles, kept, why);
      case platform::OpenElsewhere::NoWrite:
        return fail(HeldMessage(fs, userFolder_ + name));
      default:
        return fail(texts::Say(texts::Key::CannotMoveAside, {userFolder_ + name}));
      }
    }
  }
  // Step 4.
  if (!Advance(Step::OldOut, Step::NewIn))
    return fail(texts::Say(texts::Key::CannotWriteIn, {userFolder_}));
  // Step 5.
  for (const auto& name : newFiles) {
    if (!MoveIn(staged + name, userFolder_ + name)) {
      return fail(texts::Say(texts::Key::CannotPutInPlace, {userFolder_ + name}));
    }
  }
  // Step 6.
  if (!Advance(Step::NewIn, Step::InPlace)) {
    return fail(texts::Say(texts::Key::CannotWriteIn, {userFolder_}));
  }
  if (!fs.FlushFolder(WithoutSlash(userFolder_))) {
    return fail(texts::Say(texts::Key::CannotFlush, {userFolder_}));
  }
  // Step 7: in place and durable. What follows is tidying; the next run finishes it if need be.
  Recover();
  return true;
}

// Undoes a change that reached `reached` (old out or new in): the new files the marker names
// are removed, then the old ones brought back.
bool LayerSwap::TakeBack(Step reached) {
  auto& fs = fs_;
  if (reached == Step::NewIn) {
    const auto newFiles = ReadMarker(Step::NewIn);
    if (!newFiles)
      return false;
    for (const auto& name : *newFiles) {
      const EntryKind kind = fs.Kind(userFolder_ + name);
      if (kind == EntryKind::File) {
        if (!fs.DeleteFile(userFolder_ + name))
          return false;
      } else if (kind != EntryKind::Missing) {
        return false;
      }
    }
    // Every old index was set aside before "new in": one beside the layer now was made of the
    // new layer (GIS software indexing it before the change was settled) and goes with it.
    for (const auto ext : kLayerExtensions) {
      const std::string index = userFolder_ + Layer() + std::string(ext);
      if (IsIndexFile(ext) && fs.Kind(index) == EntryKind::File && !RemoveName(fs, index))
        return false;
    }
    if (!Advance(Step::NewIn, Step::OldOut))
      return false;
  }
  // Each old file is beside its name, or (a change an earlier version left) in replaced/,
  // which is only looked in when it is there (and so held).
  const std::string replaced = ReplacedFolder();
  for (const auto ext : kLayerExtensions) {
    const std::string name = Layer() + std::string(ext);
    for (const std::string& old : {AsidePath(name), replaced + name}) {
      if (old.starts_with(replaced) && !replaced_)
        continue;
      const EntryKind kind = fs.Kind(old);
      if (kind == EntryKind::Missing)
        continue;
      if (kind != EntryKind::File)
        return false;
      // A way back killed midway leaves the old layer whole but for its index, and GIS
      // software may index it again before the next run. The index set aside is the old
      // layer's for certain, so it takes the name back; refusing would leave the user stuck.
      if (IsIndexFile(ext) && fs.Kind(userFolder_ + name) == EntryKind::File &&
          !RemoveName(fs, userFolder_ + name))
        return false;
      if (!MoveIn(old, userFolder_ + name))
        return false;
      break;
    }
  }
  return fs.DeleteFile(MarkerPath(Step::OldOut));
}

// Finishes a change that reached "new in" but whose marker no longer says which files are new.
// Every old file that was not kept is set aside, so a layer file in the user's folder is a new
// one (moved in) or a kept one (the same bytes as the new one); the new files not yet moved in
// are still in staged/, whole: they were flushed before the marker could say "new in".
bool LayerSwap::CarryForward() {
  auto& fs = fs_;
  const std::string staged = StagingFolder();
  for (const auto ext : kLayerExtensions) {
    const std::string name = Layer() + std::string(ext);
    const EntryKind inStaged = fs.Kind(staged + name);
    if (inStaged == EntryKind::Missing) {
      if (IsRequiredLayerFile(ext) && fs.Kind(userFolder_ + name) != EntryKind::File)
        return false;
      continue;
    }
    if (inStaged != EntryKind::File)
      return false;
    const EntryKind inPlace = fs.Kind(userFolder_ + name);
    if (inPlace == EntryKind::Missing) {
      if (!MoveIn(staged + name, userFolder_ + name))
        return false;
    } else if (!SameBytes(staged + name, userFolder_ + name)) {
      return false;
    }
  }
  return Advance(Step::NewIn, Step::InPlace) && fs.FlushFolder(WithoutSlash(userFolder_));
}

// The new layer is in place: only the old files and the mark are left to remove, in that order
// (the mark must not go while an old file is still beside the new one).
bool LayerSwap::Tidy() {
  return RemoveAsides() && Empty(replaced_, ReplacedFolder()) &&
         fs_.DeleteFile(MarkerPath(Step::InPlace));
}

// Removes the old files set aside. One still there when no change is under way was left by a
// tidying that failed midway: it must not stand in the way of the next change.
bool LayerSwap::RemoveAsides() {
  bool removed = true;
  for (const auto ext : kLayerExtensions) {
    const std::string aside = AsidePath(Layer() + std::string(ext));
    if (fs_.Kind(aside) != EntryKind::Missing)
      removed = RemoveName(fs_, aside) && removed;
  }
  return removed;
}

std::string LayerSwap::AsidePath(const std::string& name) const {
  return userFolder_ + AsideName(name);
}

std::string LayerSwap::AsideName(std::string_view layerFile) {
  return std::string(layerFile) + "-old";
}

bool LayerSwap::Recover() {
  settled_ = false;
  if (userFolder_.empty())
    return true;
  auto& fs = fs_;
  const std::string staged = StagingFolder();
  const std::string replaced = ReplacedFolder();
  if (!HoldIfThere(staged_, staged) || !HoldIfThere(replaced_, replaced))
    return false;
  // A change of the other way (never under way together with one of this way's).
  if (!inPlace_.Recover())
    return false;

  const auto earlier = EarlierMarkerNames();
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    const std::string from = userFolder_ + earlier[i];
    if (fs.Kind(from) == EntryKind::File &&
        !(fs.Kind(MarkerPath(static_cast<Step>(i))) == EntryKind::Missing &&
          fs.Rename(from, MarkerPath(static_cast<Step>(i)))))
      return false;
  }

  const EntryKind oldOut = fs.Kind(MarkerPath(Step::OldOut));
  const EntryKind newIn = fs.Kind(MarkerPath(Step::NewIn));
  const EntryKind inPlace = fs.Kind(MarkerPath(Step::InPlace));
  for (const EntryKind kind : {oldOut, newIn, inPlace}) {
    if (kind != EntryKind::Missing && kind != EntryKind::File)
      return false;
  }

  bool settled = true;
  if (inPlace == EntryKind::File) {
    if (!Tidy())
      return false;
  } else if (newIn == EntryKind::File && !ReadMarker(Step::NewIn)) {
    if (!CarryForward() || !Tidy())
      return false;
  } else {
    if (newIn == EntryKind::File || oldOut == EntryKind::File) {
      if (!TakeBack(newIn == EntryKind::File ? Step::NewIn : Step::OldOut))
        return false;
    }
    settled = RemoveAsides() && Empty(replaced_, replaced);
  }
  settled = Empty(staged_, staged) && settled;
  // Let go first: a platform that holds a folder against renaming and deleting would keep
  // them otherwise. Removing a name in Temp/ (held) removes only an empty folder. replaced/
  // is only ever one an earlier version made.
  replaced_.reset();
  if (fs.Kind(WithoutSlash(replaced)) != EntryKind::Missing)
    fs.DeleteFolder(WithoutSlash(replaced));
  if (folders_ == WorkFolders::Remove) {
    staged_.reset();
    fs.DeleteFolder(WithoutSlash(staged));
  }
  settled_ = RemoveLeftovers() && settled;
  return settled_;
}

// Removes what runs that died or failed left half made: the temporary names of whole-file
// writes and of second names, of the layer's files, their backups and the change markers; and
// in Temp/ the edit's working copies of the .shp, .shx and .dbf, which a run that got as far
// as putting its layer in place has moved on. Nothing else. False when a working copy stays.
bool LayerSwap::RemoveLeftovers() {
  auto& fs = fs_;
  std::vector<std::string> known = MarkerNames();
  for (const auto& name : EarlierMarkerNames())
    known.push_back(name);
  known.push_back(InPlaceChange::MarkerName());
  for (const auto& name : InPlaceChange::JournalNames())
    known.push_back(name);
  for (const auto ext : kLayerExtensions) {
    known.push_back(Layer() + std::string(ext));
    known.push_back(Layer() + "@" + std::string(ext));
  }
  bool removed = true;
  for (const std::string& folder : {userFolder_, WorkFolder()}) {
    if (fs.Kind(WithoutSlash(folder)) != EntryKind::Folder)
      continue;
    const auto names = fs.ListFolder(WithoutSlash(folder));
    if (!names)
      return false;
    const bool work = folder == WorkFolder();
    for (const auto& name : *names) {
      const bool leftover = (work && IsWorkingCopy(name)) ||
                            std::any_of(known.begin(), known.end(), [&](const std::string& k) {
                              return name.size() > k.size() && name.starts_with(k) &&
                                     IsTemporarySuffix(std::string_view(name).substr(k.size()));
                            });
      // A temporary name that cannot be removed now (a scanner or another program holds it) is
      // left for a later run: no step reads it, and no new file takes its name. A working copy
      // must go, since the edit makes its own under that very name.
      if (leftover && !RemoveName(fs, folder + name) && work && IsWorkingCopy(name))
        removed = false;
    }
  }
  return removed;
}

} // namespace registration
