#pragma once
// The workspace of the registration programs: the folder that holds the template layer
// (NewData/) and one folder per user with that user's point layer. Every change to a user's
// layer goes through here, one user at a time under the lock of the user's folder, and follows
// one rule: the new layer is built whole in a staging folder first and then put in place of the
// old one, all files or none. A run that fails or dies before the new layer is wholly in place
// leaves, or has the next run restore, the old layer exactly as it was.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/LayerSwap.h"
#include "platform/FileSystem.h"
#include "shapefile/TableEncoding.h"

namespace registration {

/// The name of the layer every registration writes.
inline constexpr std::string_view kLayerName = "point";
/// The files that make up a layer, all of which take part in every change of it: the three of
/// the shapefile; the one that tells GIS software the coordinate reference system, the one
/// that names the table's encoding and the table's memo file; then the index files other
/// programs make beside a layer (IsIndexFile).
inline constexpr std::array<std::string_view, 17> kLayerExtensions = {
    ".shp", ".shx", ".dbf", ".prj", ".cpg", ".dbt", ".qix", ".sbn", ".sbx",
    ".fbn", ".fbx", ".ain", ".aih", ".atx", ".ind", ".idm", ".mdx"};
/// Whether every layer has the file with extension `ext`; the others may be missing.
constexpr bool IsRequiredLayerFile(std::string_view ext) {
  return ext == ".shp" || ext == ".shx" || ext == ".dbf";
}
/// Whether `ext` is that of an index another program made of a layer's records as they were
/// then: spatial (.qix of QGIS and GDAL, .sbn/.sbx and .fbn/.fbx of ArcGIS) or of attributes
/// (.ain/.aih of ArcView, .atx of ArcGIS, .ind/.idm of GDAL, .mdx of dBASE). A new layer never
/// takes one over: readers trust it, and records it does not know of would not be found.
constexpr bool IsIndexFile(std::string_view ext) {
  constexpr std::string_view kIndexes[] = {".qix", ".sbn", ".sbx", ".fbn", ".fbx", ".ain",
                                           ".aih", ".atx", ".ind", ".idm", ".mdx"};
  for (const auto index : kIndexes) {
    if (ext == index)
      return true;
  }
  return false;
}
/// The environment variable that names the workspace folder when set (an installed program
/// keeps no user data beside itself).
inline constexpr const char* kWorkspaceVariable = "REGISTER_POINT_WORKSPACE";
/// The folder of the template layer inside the workspace.
inline constexpr std::string_view kTemplateFolderName = "NewData";

/// True when `user` names the template folder (letter case ignored, as on the file systems
/// that ignore it): such a user's layer would be the template.
bool IsReservedUserName(std::string_view user) noexcept;

class Workspace {
public:
  /// The workspace at `root`, an absolute folder path without a trailing "/", worked in
  /// through `fs`, which must outlive it.
  Workspace(platform::FileSystem& fs, std::string root);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  /// The workspace folder to use: the environment variable REGISTER_POINT_WORKSPACE when it is
  /// set, else the one WorkspaceForProgram finds for `programFolder` (the folder of the running
  /// program), looked at through `fs`. Empty, with `why` set, when
  /// there is none to trust: a folder that could not be found, a path that is not absolute, or
  /// a workspace that is not a folder.
  /// Without `make`, nothing is made (WorkspaceForProgram).
  static std::string Locate(platform::FileSystem& fs, const std::string& programFolder,
                            std::string& why, bool make = true);

  /// The file system the workspace works through.
  platform::FileSystem& Files() const noexcept { return fs_; }

  const std::string& Root() const noexcept { return root_; }
  /// The template layer's files without extension: root + "/NewData/point".
  std::string TemplateBase() const;

  /// Holds the workspace and its template folder (when there) open for the rest of the run,
  /// the template folder opened through the workspace, and refuses either when it belongs to
  /// someone other than this process's user or root or others may write in it. From then on
  /// the template is read from the folder that was there when the run took hold of it, whatever
  /// another process renames meanwhile. False, with `why` set, when they cannot be held or
  /// trusted. OpenUser does it too; calling it again changes nothing.
  bool HoldTemplate(std::string& why);

  /// Opens the folder of `user` for one change of its layer: holds the workspace, the template
  /// folder and the user's folder and its Temp folder open for the rest of the run, each
  /// opened through the one above it (platform::HeldFolder), so that every later step works in
  /// those very folders; refuses a workspace, template
  /// folder or user's folder that belongs to someone other than this process's user or root or
  /// that others may write in (but for a setgid folder's group); makes the user's folder and its
  /// Temp folder when missing, refuses either when it is a symbolic link or not a folder,
  /// waits for the lock of the held user's folder, and restores or completes whatever an earlier
  /// run that died left half done, then removes the temporary files such runs left behind. False,
  /// with `why` set, when the folder cannot be used; nothing of the user's layer has changed then.
  bool OpenUser(const std::string& user, std::string& why);

  /// Ends the run's hold on the user's folder: a change that was not put in place is undone,
  /// then the lock is let go. A run about to wait for a person (a message box) calls it first,
  /// so that the other runs for the user do not wait with it. Nothing to do when no user's
  /// folder is open.
  void CloseUser() noexcept;

  /// The folder of `user`, ending with "/".
  std::string UserFolder(const std::string& user) const { return root_ + "/" + user + "/"; }
  /// The open user's folder, ending with "/" (after OpenUser).
  const std::string& UserFolder() const noexcept { return userFolder_; }
  /// The user's working folder Temp/, ending with "/": where the edit keeps its working copies.
  std::string WorkFolder() const { return swap_ ? swap_->WorkFolder() : std::string(); }
  /// The folder where the new layer is built, ending with "/".
  std::string StagingFolder() const { return swap_ ? swap_->StagingFolder() : std::string(); }
  /// The user's layer without extension: UserFolder() + "point".
  std::string LayerBase() const;

  /// Checks the files of the user's layer before anything is changed. Returns the full path
  /// of the first one (in the order of kLayerExtensions) that is read-only, or empty.
  std::string FirstReadOnlyLayerFile();
  /// The full path of the first file of the user's layer that is there but is not a plain
  /// file (a folder, a link), or that cannot be looked at; empty when there is none.
  std::string FirstUnusableLayerFile();

  /// Waits a little while another program holds one of the user's layer files open without
  /// letting it be written (LayerSwap::WaitForLayerFiles). False, with `why` set, when one is
  /// still held so.
  bool WaitForLayer(std::string& why);

  /// Starts the new layer in the staging folder from the layer at `base` (path without
  /// extension): the template, or the user's own layer when points are added to it. Its .shp,
  /// .shx and .dbf must be there as plain files (the edit makes the staged ones from them);
  /// .prj and .dbt are copied when present; its index files never are; the .cpg is written
  /// anew, naming `encoding`, the encoding of the base layer's table (and so of the new one).
  /// False, with `why` set, when one is missing or a file cannot be made.
  bool Stage(const std::string& base, shapefile::TableEncoding encoding, std::string& why);

  /// Puts the staged layer in place of the user's layer, all its files or none, flushed to
  /// stable storage (LayerSwap.h). On failure the old layer is restored exactly and the result
  /// is false, with `why` set.
  bool PutInPlace(std::string& why);

  /// Brings the user's folder back to a settled state after a run that died or failed: a layer
  /// change that was not completed is undone, one that was completed is tidied up. Called by
  /// OpenUser; exposed for tests. False when something could not be done (the next run tries
  /// again).
  bool Recover();

private:
  bool Trusted(const std::string& folder, std::string& why);

  platform::FileSystem& fs_;
  std::string root_;
  std::string user_;
  std::string userFolder_;
  std::optional<LayerSwap> swap_;
  std::unique_ptr<platform::HeldFolder> rootHeld_;
  std::unique_ptr<platform::HeldFolder> templateHeld_;
  std::unique_ptr<platform::HeldFolder> userHeld_; ///< its lock is the run's while `locked_`
  std::unique_ptr<platform::HeldFolder> workHeld_;
  bool locked_ = false;

  void Release() noexcept;
  void ReleaseUser() noexcept;
};

} // namespace registration
