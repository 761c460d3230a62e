#include "driver/Workspace.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/FileSystem.h"

namespace registration {
namespace {

using platform::EntryKind;

std::string Layer() {
  return std::string(kLayerName);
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

} // namespace

// The steps of putting a new layer in place, each marked by a file of its own name in the
// user's folder (renamed from one to the next, so that exactly one is there while a change is
// under way):
//   1. the old layer's files are moved out of the user's folder into Temp/replaced/;
//   2. the new layer's files are moved from Temp/staged/ into the user's folder;
//   3. the new layer is in place; what is left in Temp/replaced/ is tidied away.
// At any moment the user's folder holds files of one state only: some of the old layer's, or
// some of the new one's. The marker lives beside the layer files so that one flush of the
// user's folder makes the new files and the "in place" mark durable together.
enum class Workspace::Step { OldOut, NewIn, InPlace };

bool IsReservedUserName(std::string_view user) noexcept {
  if (user.size() != kTemplateFolderName.size())
    return false;
  for (std::size_t i = 0; i < user.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(user[i])) !=
        std::tolower(static_cast<unsigned char>(kTemplateFolderName[i])))
      return false;
  }
  return true;
}

Workspace::Workspace(std::string root) : root_(std::move(root)) {}

Workspace::~Workspace() {
  // A change that was started and not put in place is undone while the lock is still held.
  if (lock_ && lock_->locked())
    Recover();
}

std::string Workspace::Locate(const std::string& programFolder, std::string& why) {
  if (programFolder.empty()) {
    why = "cannot tell which folder this program is in";
    return {};
  }
  if (programFolder.front() != '/') {
    why = "the program's folder \"" + programFolder + "\" is not an absolute path";
    return {};
  }
  return programFolder;
}

std::string Workspace::TemplateBase() const {
  return root_ + "/" + std::string(kTemplateFolderName) + "/" + Layer();
}

std::string Workspace::WorkFolder() const {
  return userFolder_ + "Temp/";
}

std::string Workspace::StagingFolder() const {
  return WorkFolder() + "staged/";
}

std::string Workspace::ReplacedFolder() const {
  return WorkFolder() + "replaced/";
}

std::string Workspace::LayerBase() const {
  return userFolder_ + Layer();
}

std::string Workspace::MarkerPath(Step step) const {
  switch (step) {
  case Step::OldOut:
    return userFolder_ + "." + Layer() + "-change-1-old-out";
  case Step::NewIn:
    return userFolder_ + "." + Layer() + "-change-2-new-in";
  case Step::InPlace:
    break;
  }
  return userFolder_ + "." + Layer() + "-change-3-in-place";
}

// Makes `folder` (ending with "/") when it is missing; refuses a link or anything but a folder.
bool Workspace::EnsureFolder(const std::string& folder, std::string& why) {
  auto& fs = platform::Files();
  const std::string path = folder.substr(0, folder.size() - 1);
  EntryKind kind = fs.Kind(path);
  if (kind == EntryKind::Missing) {
    fs.CreateFolder(path); // another run may make it at the same moment: look again
    kind = fs.Kind(path);
  }
  switch (kind) {
  case EntryKind::Folder:
    return true;
  case EntryKind::Missing:
    why = "cannot make the folder " + folder;
    return false;
  case EntryKind::Link:
    why = folder + " is a symbolic link; it is not followed";
    return false;
  case EntryKind::Unknown:
    why = "cannot look at " + folder;
    return false;
  default:
    why = folder + " is not a folder";
    return false;
  }
}

bool Workspace::OpenUser(const std::string& user, std::string& why) {
  lock_.reset();
  user_ = user;
  userFolder_ = root_ + "/" + user + "/";
  if (!EnsureFolder(userFolder_, why))
    return false;
  // Runs for the same user take turns; the lock is taken before anything inside is looked at.
  lock_.emplace(userFolder_.substr(0, userFolder_.size() - 1));
  if (!lock_->locked()) {
    lock_.reset();
    why = "cannot lock the folder " + userFolder_;
    return false;
  }
  if (!EnsureFolder(WorkFolder(), why)) {
    lock_.reset();
    return false;
  }
  if (!Recover()) {
    lock_.reset();
    why = "cannot restore the layer in " + userFolder_ + " after an earlier run that failed";
    return false;
  }
  return true;
}

std::string Workspace::FirstReadOnlyLayerFile() {
  auto& fs = platform::Files();
  for (const auto ext : kLayerExtensions) {
    const std::string path = LayerBase() + std::string(ext);
    if (fs.IsReadOnly(path))
      return path;
  }
  return {};
}

std::string Workspace::FirstUnusableLayerFile() {
  auto& fs = platform::Files();
  for (const auto ext : kLayerExtensions) {
    const std::string path = LayerBase() + std::string(ext);
    const EntryKind kind = fs.Kind(path);
    if (kind != EntryKind::Missing && kind != EntryKind::File)
      return path;
  }
  return {};
}

// Empties our own folder `folder` (ending with "/"); a link in its place is removed, not
// followed. True when it is empty or absent afterwards.
bool Workspace::ClearFolder(const std::string& folder) {
  auto& fs = platform::Files();
  const std::string path = folder.substr(0, folder.size() - 1);
  switch (fs.Kind(path)) {
  case EntryKind::Missing:
    return true;
  case EntryKind::Folder:
    break;
  case EntryKind::Link:
  case EntryKind::File:
    return fs.DeleteFile(path);
  default:
    return false;
  }
  const auto names = fs.ListFolder(path);
  if (!names)
    return false;
  bool cleared = true;
  for (const auto& name : *names)
    cleared = fs.DeleteFile(folder + name) && cleared;
  return cleared;
}

bool Workspace::Stage(const std::string& base, std::string& why) {
  auto& fs = platform::Files();
  const std::string staged = StagingFolder();
  if (!ClearFolder(staged) || !EnsureFolder(staged, why)) {
    if (why.empty())
      why = "cannot empty the folder " + staged;
    return false;
  }
  for (const auto ext : kLayerExtensions) {
    const std::string from = base + std::string(ext);
    const EntryKind kind = fs.Kind(from);
    const bool required = ext == ".shp" || ext == ".shx" || ext == ".dbf";
    if (kind == EntryKind::Missing && !required)
      continue;
    if (kind != EntryKind::File) {
      why = from + (kind == EntryKind::Missing ? " does not exist" : " is not a plain file");
      return false;
    }
    // Always a copy: the edit must never reach the files it started from through a second name.
    if (!fs.CopyFile(from, staged + Layer() + std::string(ext))) {
      why = "cannot copy " + from + " to " + staged;
      return false;
    }
  }
  return true;
}

bool Workspace::Advance(Step from, Step to) {
  return platform::Files().Rename(MarkerPath(from), MarkerPath(to));
}

// Moves a layer file that is known to be there; the target must be free.
bool Workspace::MoveIn(const std::string& from, const std::string& to) {
  auto& fs = platform::Files();
  return fs.Kind(to) == EntryKind::Missing && fs.Rename(from, to);
}

bool Workspace::PutInPlace(std::string& why) {
  auto& fs = platform::Files();
  const std::string staged = StagingFolder();
  const std::string replaced = ReplacedFolder();

  std::vector<std::string> newFiles;
  for (const auto ext : kLayerExtensions) {
    const std::string name = Layer() + std::string(ext);
    const EntryKind kind = fs.Kind(staged + name);
    if (kind == EntryKind::File) {
      newFiles.push_back(name);
    } else if (kind != EntryKind::Missing || ext == ".shp" || ext == ".shx" || ext == ".dbf") {
      why = "the new layer in " + staged + " is incomplete";
      return false;
    }
  }
  // The new files reach the disk before any name points at them.
  for (const auto& name : newFiles) {
    if (!fs.FlushFile(staged + name)) {
      why = "cannot flush " + staged + name + " to the disk";
      return false;
    }
  }
  if (!ClearFolder(replaced) || !EnsureFolder(replaced, why)) {
    if (why.empty())
      why = "cannot empty the folder " + replaced;
    return false;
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
  if (!fs.WriteWholeFile(MarkerPath(Step::OldOut), {})) {
    return fail("cannot write in the folder " + userFolder_);
  }
  for (const auto ext : kLayerExtensions) {
    const std::string name = Layer() + std::string(ext);
    const EntryKind kind = fs.Kind(userFolder_ + name);
    if (kind == EntryKind::Missing)
      continue;
    if (kind != EntryKind::File || !MoveIn(userFolder_ + name, replaced + name)) {
      return fail("cannot move " + userFolder_ + name + " aside");
    }
  }
  if (!Advance(Step::OldOut, Step::NewIn))
    return fail("cannot write in the folder " + userFolder_);
  for (const auto& name : newFiles) {
    if (!MoveIn(staged + name, userFolder_ + name)) {
      return fail("cannot put " + userFolder_ + name + " in place");
    }
  }
  if (!Advance(Step::NewIn, Step::InPlace)) {
    return fail("cannot write in the folder " + userFolder_);
  }
  if (!fs.FlushFolder(userFolder_.substr(0, userFolder_.size() - 1))) {
    return fail("cannot flush the folder " + userFolder_ + " to the disk");
  }
  // In place and durable. What follows is tidying; the next run finishes it if need be.
  Recover();
  return true;
}

bool Workspace::Recover() {
  if (userFolder_.empty())
    return true;
  auto& fs = platform::Files();
  const std::string staged = StagingFolder();
  const std::string replaced = ReplacedFolder();

  const EntryKind oldOut = fs.Kind(MarkerPath(Step::OldOut));
  const EntryKind newIn = fs.Kind(MarkerPath(Step::NewIn));
  const EntryKind inPlace = fs.Kind(MarkerPath(Step::InPlace));
  for (const EntryKind kind : {oldOut, newIn, inPlace}) {
    if (kind != EntryKind::Missing && kind != EntryKind::File)
      return false;
  }

  bool settled = true;
  if (inPlace == EntryKind::File) {
    // The new layer was in place: only the old files are left to remove.
    if (!ClearFolder(replaced) || !fs.DeleteFile(MarkerPath(Step::InPlace)))
      return false;
  } else {
    if (newIn == EntryKind::File) {
      // Every file in the user's folder is a new one: remove them, then bring the old back.
      for (const auto ext : kLayerExtensions) {
        const std::string path = LayerBase() + std::string(ext);
        const EntryKind kind = fs.Kind(path);
        if (kind == EntryKind::File) {
          if (!fs.DeleteFile(path))
            return false;
        } else if (kind != EntryKind::Missing) {
          return false;
        }
      }
      if (!Advance(Step::NewIn, Step::OldOut))
        return false;
    }
    if (newIn == EntryKind::File || oldOut == EntryKind::File) {
      for (const auto ext : kLayerExtensions) {
        const std::string name = Layer() + std::string(ext);
        const EntryKind kind = fs.Kind(replaced + name);
        if (kind == EntryKind::Missing)
          continue;
        if (kind != EntryKind::File || !MoveIn(replaced + name, userFolder_ + name))
          return false;
      }
      if (!fs.DeleteFile(MarkerPath(Step::OldOut)))
        return false;
    }
    settled = ClearFolder(replaced);
  }
  settled = ClearFolder(staged) && settled;
  // The two folders of a change go when they are empty, so that Temp/ holds the working copies.
  fs.DeleteFolder(staged.substr(0, staged.size() - 1));
  fs.DeleteFolder(replaced.substr(0, replaced.size() - 1));
  return RemoveLeftovers() && settled;
}

// Removes what runs that died left half made: the temporary names of whole-file writes and of
// second names, of the layer's files, their backups and the change markers, and nothing else.
bool Workspace::RemoveLeftovers() {
  auto& fs = platform::Files();
  std::vector<std::string> known;
  for (const auto ext : kLayerExtensions) {
    known.push_back(Layer() + std::string(ext));
    known.push_back(Layer() + "@" + std::string(ext));
  }
  for (const Step step : {Step::OldOut, Step::NewIn, Step::InPlace}) {
    const std::string marker = MarkerPath(step);
    known.push_back(marker.substr(userFolder_.size()));
  }
  bool removed = true;
  for (const std::string& folder : {userFolder_, WorkFolder()}) {
    if (fs.Kind(folder.substr(0, folder.size() - 1)) != EntryKind::Folder)
      continue;
    const auto names = fs.ListFolder(folder.substr(0, folder.size() - 1));
    if (!names)
      return false;
    for (const auto& name : *names) {
      const bool leftover = std::any_of(known.begin(), known.end(), [&](const std::string& k) {
        return name.size() > k.size() && name.starts_with(k) &&
               IsTemporarySuffix(std::string_view(name).substr(k.size()));
      });
      if (leftover)
        removed = fs.DeleteFile(folder + name) && removed;
    }
  }
  return removed;
}

} // namespace registration
