/*
 * Records how a folder tree changes and rebuilds it as a power cut could leave it. The twin
 * reports its calls to After, which adds a scanned tree to trees_ when names changed and stores a
 * file's bytes in flushed_ when it is flushed. A state is one choice of names, a tree from trees_
 * or a combination made by SubtreeStates, and Leave, Describe and Key join it with flushed_ for
 * the contents. Leave writes to the disk directly rather than through the twin, so the model stays
 * as it was and several states can be left in turn.
 */
#include "support/PosixPowerCut.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "support/TempFolder.h"

namespace testsupport {
namespace {

// The calls that make, rename or delete names (and so may change the tree).
bool ChangesNames(const std::string& name) {
  static const std::set<std::string> kChanging = {"CreateFolder",  "DeleteFile",   "Rename",
                                                  "RenameToNew",   "DeleteFolder", "LinkToNew",
                                                  "CreateNewFile", "CreateCopy"};
  return kChanging.count(name) != 0;
}

std::string ParentOf(const std::string& relative) {
  const auto slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

} // namespace

PowerCut::PowerCut(FaultInjectingFileSystem& twin, std::string root, Volume volume)
    : twin_(twin), root_(std::move(root)), volume_(volume) {
  // Scan leaves every generation at 0, which is why the starting files are stored under generation
  // 0.
  trees_.push_back(Scan());
  for (const auto& [path, entry] : trees_.front()) {
    if (!entry.folder)
      flushed_[{entry.inode, 0}] = testing_support::ReadBytes(root_ + "/" + path);
  }
  twin_.ModelFlushes(true);
  twin_.Observe([this](const FileOperation& op) { After(op); });
}

PowerCut::~PowerCut() {
  // The observer holds this object's address, so it has to be taken off the twin before the object
  // goes.
  twin_.Observe({});
  twin_.ModelFlushes(false);
}

void PowerCut::At(std::int64_t k) {
  twin_.FailFrom(k, FaultMode::FailBefore);
}

// Walks the tree with a stack of folders still to read. A folder that cannot be opened keeps its
// own entry but shows nothing inside.
PowerCut::Tree PowerCut::Scan() const {
  Tree tree;
  std::vector<std::string> folders = {""};
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    const std::string full = folder.empty() ? root_ : root_ + "/" + folder;
    DIR* dir = ::opendir(full.c_str());
    if (dir == nullptr)
      continue;
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..")
        continue;
      const std::string relative = folder.empty() ? name : folder + "/" + name;
      struct stat st {};
      if (::lstat((root_ + "/" + relative).c_str(), &st) != 0)
        continue;
      if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        continue; // the runs make nothing else
      tree[relative] = Entry{S_ISDIR(st.st_mode), st.st_ino, st.st_mode & 07777};
      if (S_ISDIR(st.st_mode))
        folders.push_back(relative);
    }
    ::closedir(dir);
  }
  return tree;
}

std::string PowerCut::Relative(const std::string& path) const {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/')
    p.pop_back();
  if (p == root_)
    return {};
  if (p.starts_with(root_ + "/"))
    return p.substr(root_.size() + 1);
  // This matches no scanned path, whereas an empty string would mean the root itself.
  return "\x01"; // outside the tree
}

void PowerCut::After(const FileOperation& op) {
  // Only the flush branches use this: whether names changed is judged by scanning, whatever the
  // call returned.
  const bool done = (op.result || op.injected) && !(drop_ && drop_(op));
  // A flush through the open file makes its content durable as a flush by name does.
  if ((op.name == "FlushFile" || op.name == "FlushOpenFile") && done) {
    const auto it = trees_.back().find(Relative(op.path));
    if (it != trees_.back().end() && !it->second.folder)
      flushed_[{it->second.inode, it->second.generation}] = testing_support::ReadBytes(op.path);
    return;
  }
  if (op.name == "FlushFolder" && done) {
    // With durable_ at 1 and this folder last changed at tree 3, durable_ becomes 3 and trees 0 to
    // 2 can no longer be left. The maximum keeps a flush of a folder changed earlier from moving
    // it back.
    if (const auto it = lastChange_.find(Relative(op.path)); it != lastChange_.end())
      durable_ = std::max(durable_, it->second);
    flushedChanges_[Relative(op.path)] = changes_[Relative(op.path)].size();
    perFolderKnown_ = false;
    return;
  }
  if (!ChangesNames(op.name))
    return;
  Tree now = Scan();
  const Tree& before = trees_.back();
  // A file that was not in the tree before is new (its number may be one a deleted file had):
  // nothing of it is on the disk yet.
  std::map<ino_t, int> known;
  for (const auto& [path, entry] : before)
    known[entry.inode] = entry.generation;
  // A renamed file keeps its inode and so its generation and flushed content. An inode absent from
  // the previous tree gets the next generation: if 50 was there at the start, was deleted and
  // comes back, it becomes {50, 1}, which has no flushed bytes yet.
  for (auto& [path, entry] : now) {
    const auto it = known.find(entry.inode);
    entry.generation = it != known.end() ? it->second : ++generations_[entry.inode];
  }
  if (now == before)
    return;
  // The index the new tree will have once it is pushed below; the push may also invalidate the
  // reference before, so it comes last.
  const std::size_t index = trees_.size();
  // Every folder whose entries changed.
  std::set<std::string> changed;
  for (const auto& [path, entry] : now) {
    const auto old = before.find(path);
    if (old == before.end() || old->second.inode != entry.inode ||
        old->second.generation != entry.generation || old->second.folder != entry.folder)
      changed.insert(ParentOf(path));
  }
  // Removals show only from the old side, so a move between folders marks both the folder left and
  // the one entered.
  for (const auto& [path, entry] : before) {
    if (now.count(path) == 0)
      changed.insert(ParentOf(path));
  }
  for (const auto& folder : changed) {
    lastChange_[folder] = index;
    changes_[folder].push_back(index);
  }
  trees_.push_back(std::move(now));
  perFolderKnown_ = false;
}

// Every way the entries under `folder` may have reached the disk: each version of its own
// entries from its last flush on, each with every way the folders it then holds may have.
std::vector<PowerCut::Tree> PowerCut::SubtreeStates(const std::string& folder) const {
  const auto it = changes_.find(folder);
  const std::size_t last = it == changes_.end() ? 0 : it->second.size();
  const auto flushed = flushedChanges_.find(folder);
  const std::size_t first = flushed == flushedChanges_.end() ? 0 : flushed->second;
  std::vector<Tree> states;
  std::set<Tree> seen;
  // Version v is the folder after v of its own changes, version 0 being the starting tree. With
  // changes at trees 2 and 5 and one of them flushed, versions 1 and 2 are taken, from trees 2 and
  // 5.
  for (std::size_t version = first; version <= last; ++version) {
    const Tree& whole = trees_[version == 0 ? 0 : it->second[version - 1]];
    // One empty tree to begin with, so that an empty folder still yields one state.
    std::vector<Tree> partial(1);
    for (const auto& [path, entry] : whole) {
      if (ParentOf(path) != folder)
        continue;
      for (auto& tree : partial)
        tree[path] = entry;
      if (!entry.folder)
        continue;
      std::vector<Tree> grown;
      // Subfolders vary independently: one with 2 states and another with 3 give 6 combinations.
      // The number multiplies with each further subfolder.
      for (const auto& sub : SubtreeStates(path)) {
        for (const auto& tree : partial) {
          Tree both = tree;
          both.insert(sub.begin(), sub.end());
          grown.push_back(std::move(both));
        }
      }
      partial = std::move(grown);
    }
    for (auto& tree : partial) {
      if (seen.insert(tree).second)
        states.push_back(std::move(tree));
    }
  }
  return states;
}

const PowerCut::Tree& PowerCut::StateTree(std::size_t i) const {
  if (volume_ == Volume::Journalled)
    return trees_.at(durable_ + i);
  // Building the combinations is costly, so they are kept until After sees another folder flush or
  // change of names.
  if (!perFolderKnown_) {
    perFolder_ = SubtreeStates("");
    perFolderKnown_ = true;
  }
  return perFolder_.at(i);
}

std::size_t PowerCut::States() const {
  if (volume_ == Volume::Journalled)
    return trees_.size() - durable_;
  // Fills perFolder_ before its size is read; index 0 exists because SubtreeStates goes through at
  // least one version.
  StateTree(0);
  return perFolder_.size();
}

bool PowerCut::Leave(std::size_t i) const {
  const Tree& tree = StateTree(i);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(root_, error)) {
    // Removing what is in a folder needs write and search rights on it, which the modes set by an
    // earlier Leave may have taken away.
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(entry.path(), error);
    if (error)
      return false;
  }
  for (const auto& [path, entry] : tree) { // a folder comes before what is in it
    const std::string full = root_ + "/" + path;
    if (entry.folder) {
      if (::mkdir(full.c_str(), 0700) != 0)
        return false;
      continue;
    }
    // No entry means the file was never flushed, and it is made empty.
    const auto content = flushed_.find({entry.inode, entry.generation});
    std::ofstream out(full, std::ios::binary);
    if (content != flushed_.end())
      out.write(reinterpret_cast<const char*>(content->second.data()),
                static_cast<std::streamsize>(content->second.size()));
    if (!out.good())
      return false;
  }
  // Modes last, so that a folder made read-only could still be filled.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    if (::chmod((root_ + "/" + it->first).c_str(), it->second.mode) != 0)
      return false;
  }
  return true;
}

std::string PowerCut::Describe(std::size_t i) const {
  std::string text = "state " + std::to_string(i) + " of " + std::to_string(States()) + ":\n";
  for (const auto& [path, entry] : StateTree(i)) {
    text += "  " + path + (entry.folder ? "/" : "");
    if (!entry.folder) {
      const auto content = flushed_.find({entry.inode, entry.generation});
      text +=
          " (" + std::to_string(content == flushed_.end() ? 0 : content->second.size()) + " bytes)";
    }
    text += "\n";
  }
  return text;
}

// The size before the bytes marks where a content ends, so bytes that look like a path cannot be
// taken for the next entry: a file a holding xyz gives a, a newline, then 3:xyz. Modes are left
// out, so states differing only in them share a key.
std::string PowerCut::Key(std::size_t i) const {
  std::string key;
  for (const auto& [path, entry] : StateTree(i)) {
    key += path;
    if (entry.folder) {
      key += "/\n";
      continue;
    }
    const auto content = flushed_.find({entry.inode, entry.generation});
    const std::size_t size = content == flushed_.end() ? 0 : content->second.size();
    key += "\n" + std::to_string(size) + ":";
    if (size != 0)
      key.append(reinterpret_cast<const char*>(content->second.data()), size);
  }
  return key;
}

} // namespace testsupport
