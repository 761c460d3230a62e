#include "driver/OwnFolders.h"
#include "driver/Texts.h"

#include "platform/FileSystem.h"

namespace registration {
namespace {

using platform::EntryKind;

std::string WithoutSlash(const std::string& folder) {
  return folder.substr(0, folder.size() - 1);
}

std::string Parent(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos || slash == 0 ? path.substr(0, slash + 1)
                                                  : path.substr(0, slash);
}

} // namespace

bool EnsureFolder(const std::string& folder, std::string& why) {
  auto& fs = platform::Files();
  const std::string path = WithoutSlash(folder);
  EntryKind kind = fs.Kind(path);
  if (kind == EntryKind::Missing) {
    // Another run may make it at the same moment: look again. Whoever made it, its name must
    // be on the disk before anything is put in it.
    fs.CreateFolder(path);
    kind = fs.Kind(path);
    if (kind == EntryKind::Folder && !fs.FlushFolder(Parent(path))) {
      why = texts::Say(texts::Key::CannotFlush, {Parent(path)});
      return false;
    }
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

bool ClearFolder(const std::string& folder) {
  auto& fs = platform::Files();
  const std::string path = WithoutSlash(folder);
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
    cleared = RemoveName(folder + name) && cleared;
  return cleared;
}

bool RemoveName(const std::string& path) {
  auto& fs = platform::Files();
  return fs.DeleteFile(path) || fs.Kind(path) == EntryKind::Missing;
}

} // namespace registration
