#include "driver/Workspace.h"
#include "driver/OwnFolders.h"
#include "driver/Texts.h"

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

} // namespace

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
  return root;
}

std::string Workspace::TemplateBase() const {
  return root_ + "/" + std::string(kTemplateFolderName) + "/" + Layer();
}

std::string Workspace::LayerBase() const {
  return userFolder_ + Layer();
}

bool Workspace::OpenUser(const std::string& user, std::string& why) {
  lock_.reset();
  user_ = user;
  userFolder_ = UserFolder(user);
  swap_.emplace(userFolder_);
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

bool Workspace::PutInPlace(std::string& why) {
  return swap_->PutInPlace(why);
}

bool Workspace::Recover() {
  return !swap_ || swap_->Recover();
}

} // namespace registration
