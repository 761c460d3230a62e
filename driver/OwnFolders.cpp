/*
 * Works on folder paths that end in "/": the slash is cut off for questions about the folder
 * itself and kept for messages and for building the names inside it. What stands at a path decides
 * the outcome, and whatever is not a folder is turned into the text the user sees. A folder is
 * made first, then held open, and emptied name by name. Failures come back as false or nullptr.
 */
#include "driver/OwnFolders.h"
#include "messages/Texts.h"

#include "platform/FileSystem.h"

namespace registration {
namespace {

using platform::EntryKind;

// Drops the last character unchecked, so a path given without its slash would lose a letter:
// "a/Temp" becomes "a/Tem".
std::string WithoutSlash(const std::string& folder) {
  return folder.substr(0, folder.size() - 1);
}

// "a/Temp" gives "a" and "/Temp" gives "/"; a bare "Temp" gives "", because npos + 1 wraps to 0.
std::string Parent(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos || slash == 0 ? path.substr(0, slash + 1)
                                                  : path.substr(0, slash);
}

} // namespace

std::string WhyNotAFolder(EntryKind kind, const std::string& folder) {
  switch (kind) {
  case EntryKind::Folder:
    return {};
  case EntryKind::Missing:
    return texts::Say(texts::Key::CannotMakeFolder, {folder});
  case EntryKind::Link:
    return texts::Say(texts::Key::FolderIsLink, {folder});
  case EntryKind::Unknown:
    return texts::Say(texts::Key::CannotLookAt, {folder});
  default:
    return texts::Say(texts::Key::NotAFolder, {folder});
  }
}

bool EnsureFolder(platform::FileSystem& fs, const std::string& folder, std::string& why,
                  bool flushParent) {
  const std::string path = WithoutSlash(folder);
  EntryKind kind = fs.Kind(path);
  if (kind == EntryKind::Missing) {
    // Another run may make it at the same moment: look again. Whoever made it, its name must
    // be on the disk before anything is put in it.
    fs.CreateFolder(path);
    kind = fs.Kind(path);
    if (kind == EntryKind::Folder && flushParent && !fs.FlushFolder(Parent(path))) {
      why = texts::Say(texts::Key::CannotFlush, {Parent(path)});
      return false;
    }
  }
  if (kind != EntryKind::Folder)
    why = WhyNotAFolder(kind, folder);
  return kind == EntryKind::Folder;
}

std::unique_ptr<platform::HeldFolder> HoldOwnFolder(platform::FileSystem& fs,
                                                    const std::string& folder, std::string& why,
                                                    bool wholeTree) {
  const std::string path = WithoutSlash(folder);
  auto held = fs.HoldFolder(path, wholeTree);
  if (!held) {
    // Opened through its parent, never through a link: say what is there instead.
    why = WhyNotAFolder(fs.Kind(path), folder);
    // The second look can find a folder although the hold failed, which yields no text; the caller
    // still needs a reason.
    if (why.empty())
      why = texts::Say(texts::Key::CannotLookAt, {folder});
  }
  return held;
}

bool ClearFolder(platform::FileSystem& fs, const std::string& folder, bool held) {
  const std::string path = WithoutSlash(folder);
  // A held folder's path is not looked at, since something else may stand there by now.
  switch (held ? EntryKind::Folder : fs.Kind(path)) {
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
  // RemoveName stands before the && so that one failed deletion does not keep the remaining names
  // from being tried.
  for (const auto& name : *names)
    cleared = RemoveName(fs, folder + name) && cleared;
  return cleared;
}

bool RemoveName(platform::FileSystem& fs, const std::string& path) {
  return fs.DeleteFile(path) || fs.Kind(path) == EntryKind::Missing;
}

} // namespace registration
