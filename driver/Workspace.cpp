#include "driver/Workspace.h"
#include "messages/Texts.h"
#include "driver/WorkspaceLocation.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/ProgramInfo.h"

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
  std::string root = programFolder;
  bool fromVariable = false;
  if (const auto set = platform::EnvironmentVariable(kWorkspaceVariable); set && !set->empty()) {
    root = *set;
    fromVariable = true;
    // Trailing separators go, but not the one of a root such as "/" or "C:\".
    while (root.size() > 1 && platform::IsPathSeparator(root.back()) &&
           platform::IsAbsolutePath(root.substr(0, root.size() - 1)))
      root.pop_back();
  }
  if (root.empty()) {
    why = texts::Say(texts::Key::NoProgramFolder);
    return {};
  }
  if (!platform::IsAbsolutePath(root)) {
    why = fromVariable ? texts::Say(texts::Key::WorkspaceNotAbsolute, {kWorkspaceVariable, root})
                       : texts::Say(texts::Key::ProgramFolderNotAbsolute, {root});
    return {};
  }
  // The workspace itself is the user's choice and may be reached through a link.
  if (!platform::Files().FolderExists(root)) {
    why = fromVariable ? texts::Say(texts::Key::WorkspaceNotFolder, {kWorkspaceVariable, root})
                       : texts::Say(texts::Key::ProgramFolderNotFolder, {root});
    return {};
  }
  if (!fromVariable)
    return WorkspaceForProgram(root, why);
  return root;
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
    why = texts::Say(texts::Key::CannotMakeFolder, {folder});
    return false;
  case EntryKind::Link:
    why = texts::Say(texts::Key::FolderIsLink, {folder});
    return false;
  case EntryKind::Unknown:
    why = texts::Say(texts::Key::CannotLookAt, {folder});
    return false;
  default:
    why = texts::Say(texts::Key::NotAFolder, {folder});
    return false;
  }
}

bool Workspace::OpenUser(const std::string& user, std::string& why) {
  lock_.reset();
  user_ = user;
  userFolder_ = UserFolder(user);
  if (!EnsureFolder(userFolder_, why))
    return false;
  // Runs for the same user take turns; the lock is taken before anything inside is looked at.
  lock_.emplace(userFolder_.substr(0, userFolder_.size() - 1));
  if (!lock_->locked()) {
    lock_.reset();
    why = texts::Say(texts::Key::CannotLock, {userFolder_});
    return false;
  }
  if (!EnsureFolder(WorkFolder(), why)) {
    lock_.reset();
    return false;
  }
  if (!Recover()) {
    lock_.reset();
    why = texts::Say(texts::Key::CannotRestore, {userFolder_});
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
    cleared = Remove(folder + name) && cleared;
  return cleared;
}

// A name listed a moment ago may be gone when it is deleted: on Windows a file deleted while a
// program still held it open keeps its name until the last handle closes, and the deletion
// then ends without us. Either way the name is no longer there, which is all that is wanted.
bool Workspace::Remove(const std::string& path) {
  auto& fs = platform::Files();
  return fs.DeleteFile(path) || fs.Kind(path) == EntryKind::Missing;
}

bool Workspace::Stage(const std::string& base, std::string& why) {
  auto& fs = platform::Files();
  const std::string staged = StagingFolder();
  if (!ClearFolder(staged) || !EnsureFolder(staged, why)) {
    if (why.empty())
      why = texts::Say(texts::Key::CannotEmptyFolder, {staged});
    return false;
  }
  for (const auto ext : kLayerExtensions) {
    const std::string from = base + std::string(ext);
    const EntryKind kind = fs.Kind(from);
    const bool required = ext == ".shp" || ext == ".shx" || ext == ".dbf";
    if (kind == EntryKind::Missing && !required)
      continue;
    if (kind != EntryKind::File) {
      why = kind == EntryKind::Missing ? texts::Say(texts::Key::FileDoesNotExist, {from})
                                       : texts::Say(texts::Key::NotAPlainFile, {from});
      return false;
    }
    // The edit writes its .shp, .shx and .dbf anew (each a new file, renamed over the working
    // copy and then given the staged name) and never writes a file in place, so those three can
    // start as second names of the files they come from: the files of the template (or of the
    // user's layer) are only ever read. The others go to the user's layer as they are, and must
    // not be second names of the template's. A read-only file is copied: a second name of it
    // would be read-only too, and the edit refuses read-only files.
    const std::string to = staged + Layer() + std::string(ext);
    const bool link = required && !fs.IsReadOnly(from);
    if (!(link ? fs.LinkOrCopy(from, to) : fs.CopyFile(from, to))) {
      why = texts::Say(texts::Key::CannotCopy, {from, staged});
      return false;
    }
  }
  return true;
}

bool Workspace::Advance(Step from, Step to) {
  return platform::Files().Rename(MarkerPath(from), MarkerPath(to));
}

// Moves a layer file that is known to be there; the target must be free.
// Whether the two plain files hold the same bytes (false when either cannot be read).
bool Workspace::SameBytes(const std::string& a, const std::string& b) {
  auto& fs = platform::Files();
  if (fs.Kind(b) != EntryKind::File)
    return false;
  std::vector<std::uint8_t> left, right;
  return fs.ReadWholeFile(a, left) && fs.ReadWholeFile(b, right) && left == right;
}

// The layer files a change marker names, one a line; std::nullopt when it cannot be read or
// names anything else.
std::optional<std::vector<std::string>> Workspace::MarkedFiles(const std::string& marker) {
  std::vector<std::uint8_t> bytes;
  if (!platform::Files().ReadWholeFile(marker, bytes))
    return std::nullopt;
  std::vector<std::string> names;
  std::string line;
  for (const std::uint8_t byte : bytes) {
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
  return names;
}

bool Workspace::MoveIn(const std::string& from, const std::string& to) {
  auto& fs = platform::Files();
  return fs.Kind(to) == EntryKind::Missing && fs.Rename(from, to);
}

bool Workspace::PutInPlace(std::string& why) {
  auto& fs = platform::Files();
  const std::string staged = StagingFolder();
  const std::string replaced = ReplacedFolder();

  // The files that go in place, and those of the user's layer that need not be replaced: a
  // .prj or .cpg with the same bytes as the new one stays as it is (nothing to flush).
  std::vector<std::string> newFiles;
  std::vector<std::string> kept;
  for (const auto ext : kLayerExtensions) {
    const std::string name = Layer() + std::string(ext);
    const EntryKind kind = fs.Kind(staged + name);
    const bool required = ext == ".shp" || ext == ".shx" || ext == ".dbf";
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
  // The new files reach the disk before any name points at them.
  for (const auto& name : newFiles) {
    if (!fs.FlushFile(staged + name)) {
      why = texts::Say(texts::Key::CannotFlush, {staged + name});
      return false;
    }
  }
  if (!ClearFolder(replaced) || !EnsureFolder(replaced, why)) {
    if (why.empty())
      why = texts::Say(texts::Key::CannotEmptyFolder, {replaced});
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
  // The marker names the files that go in, so that taking the change back removes those and
  // only those.
  std::string names;
  for (const auto& name : newFiles)
    names += name + "\n";
  if (!fs.WriteWholeFile(MarkerPath(Step::OldOut),
                         {reinterpret_cast<const std::uint8_t*>(names.data()), names.size()})) {
    return fail(texts::Say(texts::Key::CannotWriteIn, {userFolder_}));
  }
  for (const auto ext : kLayerExtensions) {
    const std::string name = Layer() + std::string(ext);
    if (std::find(kept.begin(), kept.end(), name) != kept.end())
      continue;
    const EntryKind kind = fs.Kind(userFolder_ + name);
    if (kind == EntryKind::Missing)
      continue;
    if (kind != EntryKind::File || !MoveIn(userFolder_ + name, replaced + name)) {
      return fail(texts::Say(texts::Key::CannotMoveAside, {userFolder_ + name}));
    }
  }
  if (!Advance(Step::OldOut, Step::NewIn))
    return fail(texts::Say(texts::Key::CannotWriteIn, {userFolder_}));
  for (const auto& name : newFiles) {
    if (!MoveIn(staged + name, userFolder_ + name)) {
      return fail(texts::Say(texts::Key::CannotPutInPlace, {userFolder_ + name}));
    }
  }
  if (!Advance(Step::NewIn, Step::InPlace)) {
    return fail(texts::Say(texts::Key::CannotWriteIn, {userFolder_}));
  }
  if (!fs.FlushFolder(userFolder_.substr(0, userFolder_.size() - 1))) {
    return fail(texts::Say(texts::Key::CannotFlush, {userFolder_}));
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
      // The files the marker names are new ones (or not yet moved in): remove them, then bring
      // the old back.
      const auto newFiles = MarkedFiles(MarkerPath(Step::NewIn));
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
        removed = Remove(folder + name) && removed;
    }
  }
  return removed;
}

} // namespace registration
