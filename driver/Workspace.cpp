#include "driver/Workspace.h"
#include "driver/LockWait.h"
#include "driver/OwnFolders.h"
#include "driver/UserSpelling.h"
#include "driver/WorkspaceLocation.h"
#include "messages/Texts.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "platform/PathLimit.h"
#include "platform/ProgramInfo.h"

namespace registration {
namespace {

using platform::EntryKind;

std::string Layer() {
  return std::string(kLayerName);
}

// The longest path a change makes in `userFolder` (ending with "/"), with room to spare: a
// layer file with a temporary suffix in Temp/staged/, or in the Temp/replaced/ an earlier
// version may have left (34 characters), the in-place marker with one (40).
std::string LongestPathInside(const std::string& userFolder) {
  return userFolder + "Temp/replaced/" + std::string(50, 'x');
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

Workspace::Workspace(platform::FileSystem& fs, std::string root)
    : fs_(fs), root_(std::move(root)) {}

Workspace::~Workspace() {
  CloseUser();
  Release();
}

void Workspace::CloseUser() noexcept {
  // A change that was started and not put in place is undone while the lock is still held.
  if (locked_ && !(swap_ && swap_->Settled()))
    Recover();
  ReleaseUser();
}

void Workspace::ReleaseUser() noexcept {
  // The change's own folders first, the lock last (with the user's folder).
  swap_.reset();
  workHeld_.reset();
  locked_ = false;
  userHeld_.reset();
}

void Workspace::Release() noexcept {
  ReleaseUser();
  templateHeld_.reset();
  rootHeld_.reset();
}

std::string Workspace::Locate(platform::FileSystem& fs, const std::string& programFolder,
                              std::string& why, bool make) {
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
  if (!fs.FolderExists(root)) {
    why = fromVariable ? texts::Say(texts::Key::WorkspaceNotFolder, {kWorkspaceVariable, root})
                       : texts::Say(texts::Key::ProgramFolderNotFolder, {root});
    return {};
  }
  if (!fromVariable)
    return WorkspaceForProgram(fs, root, why, make);
  return root;
}

std::string Workspace::TemplateBase() const {
  return root_ + "/" + std::string(kTemplateFolderName) + "/" + Layer();
}

std::string Workspace::LayerBase() const {
  return userFolder_ + Layer();
}

// Whether the run may trust `folder` (without "/" at the end) with the user's data: someone
// else who owns it or may write in it could put their own files, or links, where the run
// expects its own.
bool Workspace::Trusted(const std::string& folder, std::string& why) {
  switch (fs_.TrustOf(folder)) {
  case platform::FolderTrust::Trusted:
    return true;
  case platform::FolderTrust::OtherOwner:
    why = texts::Say(texts::Key::FolderOwnedByOther, {folder});
    return false;
  case platform::FolderTrust::OthersMayWrite:
    why = texts::Say(texts::Key::FolderWritableByOthers, {folder});
    return false;
  default:
    why = texts::Say(texts::Key::CannotLookAt, {folder});
    return false;
  }
}

// Each folder is held open before it is trusted or used, and opened through the one above it:
// another process that renames one of them, or puts a link in its place, cannot send the run
// anywhere else.
bool Workspace::HoldTemplate(std::string& why) {
  if (rootHeld_)
    return true;
  const auto fail = [&] {
    Release();
    return false;
  };
  const std::string templateFolder = root_ + "/" + std::string(kTemplateFolderName);
  rootHeld_ = HoldOwnFolder(fs_, root_ + "/", why);
  if (!rootHeld_ || !Trusted(root_, why))
    return fail();
  if (fs_.Kind(templateFolder) != EntryKind::Missing) {
    templateHeld_ = HoldOwnFolder(fs_, templateFolder + "/", why);
    if (!templateHeld_ || !Trusted(templateFolder, why))
      return fail();
  }
  return true;
}

bool Workspace::OpenUser(const std::string& user, std::string& why) {
  ReleaseUser();
  user_ = user;
  userFolder_ = UserFolder(user);
  swap_.emplace(fs_, userFolder_, LayerSwap::WorkFolders::Keep);
  const auto fail = [&] {
    Release();
    return false;
  };
  if (!HoldTemplate(why))
    return fail();
  // Refused before anything is made: a spelling that reaches another user's folder would
  // replace that user's layer, and a path too long would fail halfway with folders made.
  if (const auto other = OtherSpelling(fs_, root_, user); !other.empty()) {
    why = texts::Say(texts::Key::UserSpelledOtherwise, {user, root_ + "/" + other});
    return fail();
  }
  if (!platform::PathFits(LongestPathInside(userFolder_))) {
    why = texts::Say(texts::Key::PathTooLong, {userFolder_});
    return fail();
  }
  if (!EnsureFolder(fs_, userFolder_, why))
    return fail();
  userHeld_ = HoldOwnFolder(fs_, userFolder_, why);
  if (!userHeld_ || !Trusted(userFolder_.substr(0, userFolder_.size() - 1), why))
    return fail();
  // Runs for the same user take turns; the lock is taken through the held folder before
  // anything inside is looked at, and waited for only so long: a run that hangs on it would
  // leave its caller waiting with no word.
  const auto wait = LockWait(why);
  if (!wait)
    return fail();
  const platform::LockResult lock = userHeld_->Lock(*wait);
  if (lock.outcome != platform::LockOutcome::Locked) {
    why = LockRefusal(lock, userFolder_, *wait);
    return fail();
  }
  locked_ = true;
  if (const std::string warning = LockLocalOnlyWarning(lock, userFolder_); !warning.empty())
    platform::ShowMessage(warning, platform::ProgramName(), platform::MessageIcon::Warning);
  // Everything below Temp/ is the run's own: a folder there that the run does not hold is
  // never worked in by its path.
  if (!EnsureFolder(fs_, WorkFolder(), why))
    return fail();
  workHeld_ = HoldOwnFolder(fs_, WorkFolder(), why, true);
  if (!workHeld_)
    return fail();
  if (!Recover()) {
    why = texts::Say(texts::Key::CannotRestore, {userFolder_});
    return fail();
  }
  return true;
}

std::string Workspace::FirstReadOnlyLayerFile() {
  auto& fs = fs_;
  for (const auto ext : kLayerExtensions) {
    const std::string path = LayerBase() + std::string(ext);
    if (fs.IsReadOnly(path))
      return path;
  }
  return {};
}

std::string Workspace::FirstUnusableLayerFile() {
  auto& fs = fs_;
  for (const auto ext : kLayerExtensions) {
    const std::string path = LayerBase() + std::string(ext);
    const EntryKind kind = fs.Kind(path);
    if (kind != EntryKind::Missing && kind != EntryKind::File)
      return path;
  }
  return {};
}

bool Workspace::Stage(const std::string& base, shapefile::TableEncoding encoding,
                      std::string& why) {
  auto& fs = fs_;
  const std::string staged = StagingFolder();
  if (!swap_ || !swap_->MakeStagingFolder(why))
    return false;
  for (const auto ext : kLayerExtensions) {
    // An index describes the records of the layer it was made of, never those of the new one;
    // the .cpg is written below.
    if (IsIndexFile(ext) || ext == ".cpg")
      continue;
    const std::string from = base + std::string(ext);
    const EntryKind kind = fs.Kind(from);
    const bool required = IsRequiredLayerFile(ext);
    if (kind == EntryKind::Missing && !required)
      continue;
    if (kind != EntryKind::File) {
      why = kind == EntryKind::Missing ? texts::Say(texts::Key::FileDoesNotExist, {from})
                                       : texts::Say(texts::Key::NotAPlainFile, {from});
      return false;
    }
    // The .shp, .shx and .dbf are made anew from the base layer's (in the work folder, then
    // given their staged names), so only the others are staged here: they go to the user's
    // layer as they are (the .dbt with the records of the .dbf that point into it). A copy,
    // never a second name: the user's file must not be the template's.
    if (required)
      continue;
    if (!fs.CopyFile(from, staged + Layer() + std::string(ext))) {
      why = texts::Say(texts::Key::CannotCopy, {from, staged});
      return false;
    }
  }
  // Every layer says its table's encoding in the one form every reader takes, whatever the
  // base layer's .cpg said or whether it had one: without it QGIS reads the table as UTF-8.
  const std::string_view cpg = shapefile::CpgText(encoding);
  if (!fs.WriteWholeFile(staged + Layer() + ".cpg",
                         {reinterpret_cast<const std::uint8_t*>(cpg.data()), cpg.size()})) {
    why = texts::Say(texts::Key::CannotWriteIn, {staged});
    return false;
  }
  return true;
}

bool Workspace::WaitForLayer(std::string& why) {
  return swap_ && swap_->WaitForLayerFiles(why);
}

bool Workspace::PutInPlace(std::string& why) {
  return swap_->PutInPlace(why);
}

bool Workspace::Recover() {
  return !swap_ || swap_->Recover();
}

} // namespace registration
