#include "driver/WorkspaceLocation.h"

#include <array>
#include <string_view>

#include "driver/OwnFolders.h"
#include "driver/Workspace.h"
#include "messages/Texts.h"
#include "platform/FileSystem.h"
#include "platform/ProgramInfo.h"
#include "platform/UserFolders.h"

namespace registration {
namespace {

using platform::EntryKind;

std::string TemplateIn(const std::string& folder) {
  return folder + "/" + std::string(kTemplateFolderName);
}

// Makes `folder` and any of its missing parents; true when it is a folder afterwards (a link
// to one counts: the folders above the workspace are the user's to arrange).
bool MakeFolders(platform::FileSystem& fs, const std::string& folder) {
  if (fs.FolderExists(folder))
    return true;
  std::size_t end = folder.size();
  while (end > 0 && !platform::IsPathSeparator(folder[end - 1]))
    --end;
  if (end > 1 && !MakeFolders(fs, folder.substr(0, end - 1)))
    return false;
  fs.CreateFolder(folder); // another run may make it at the same moment: look again
  return fs.FolderExists(folder);
}

// Removes a half-made copy of the template: its files, then the folder.
void RemoveCopy(platform::FileSystem& fs, const std::string& folder) {
  if (const auto names = fs.ListFolder(folder)) {
    for (const auto& name : *names)
      fs.DeleteFile(folder + "/" + name);
  }
  fs.DeleteFolder(folder);
}

} // namespace

std::string InstalledTemplateFolder(const std::string& programFolder) {
  std::size_t end = programFolder.size();
  while (end > 0 && !platform::IsPathSeparator(programFolder[end - 1]))
    --end;
  if (end <= 1)
    return {};
  return programFolder.substr(0, end - 1) + "/share/" + kUserWorkspaceName + "/" +
         std::string(kTemplateFolderName);
}

bool ProvideTemplate(platform::FileSystem& fs, const std::string& workspace,
                     const std::string& templateFolder, std::string& why) {
  const std::string target = TemplateIn(workspace);
  const EntryKind kind = fs.Kind(target);
  // Only ever made by the rename below: a NewData/ that is there is whole.
  if (kind == EntryKind::Folder)
    return true;
  if (kind != EntryKind::Missing) {
    why = WhyNotAFolder(kind, target);
    return false;
  }
  const std::string copy = platform::MakeUniqueFolder(workspace + "/.NewData-");
  if (copy.empty()) {
    why = texts::Say(texts::Key::CannotCopyTemplate, {templateFolder, workspace});
    return false;
  }
  bool copied = true;
  for (const auto ext : kLayerExtensions) {
    const std::string name = std::string(kLayerName) + std::string(ext);
    const std::string from = templateFolder + "/" + name;
    // The shapefile's three are the layer; the others come along when the template has them.
    const bool required = IsRequiredLayerFile(ext);
    // Only a file that is surely not there is left out: one that cannot be looked at fails.
    if (!required && fs.Kind(from) == EntryKind::Missing)
      continue;
    const std::string to = copy + "/" + name;
    if (!fs.CopyFile(from, to) || !fs.FlushFile(to)) {
      copied = false;
      break;
    }
  }
  if (!copied || !fs.FlushFolder(copy)) {
    RemoveCopy(fs, copy);
    why = texts::Say(texts::Key::CannotCopyTemplate, {templateFolder, workspace});
    return false;
  }
  if (!fs.Rename(copy, target)) {
    RemoveCopy(fs, copy);
    // Another run may have put its copy in place first; that one is whole too.
    if (fs.Kind(target) == EntryKind::Folder)
      return true;
    why = texts::Say(texts::Key::CannotCopyTemplate, {templateFolder, workspace});
    return false;
  }
  fs.FlushFolder(workspace);
  return true;
}

std::string WorkspaceForProgram(platform::FileSystem& fs, const std::string& programFolder,
                                std::string& why, bool make) {
  const std::string own = TemplateIn(programFolder);
  const bool hasOwnTemplate = fs.FolderExists(own);
  if (hasOwnTemplate && platform::FolderWritable(programFolder))
    return programFolder;
  const std::string installed = InstalledTemplateFolder(programFolder);
  const std::string source =
      hasOwnTemplate ? own : (!installed.empty() && fs.FolderExists(installed) ? installed : "");
  if (source.empty())
    return programFolder;

  const std::string data = platform::UserDataFolder();
  if (data.empty()) {
    why = texts::Say(texts::Key::NoUserDataFolder);
    return {};
  }
  const std::string workspace = data + "/" + kUserWorkspaceName;
  if (!make)
    return workspace;
  if (!MakeFolders(fs, data) ||
      (fs.Kind(workspace) == EntryKind::Missing && !platform::MakePrivateFolder(workspace) &&
       !fs.FolderExists(workspace))) {
    why = texts::Say(texts::Key::CannotMakeFolder, {workspace + "/"});
    return {};
  }
  // Others who could write here could swap what the runs of this user rely on.
  if (!platform::FolderIsPrivate(workspace)) {
    why = texts::Say(texts::Key::FolderNotPrivate, {workspace});
    return {};
  }
  if (!ProvideTemplate(fs, workspace, source, why))
    return {};
  return workspace;
}

} // namespace registration
