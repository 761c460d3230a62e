#include "driver/InPlaceChange.h"
#include "driver/OwnFolders.h"
#include "driver/Workspace.h"
#include "messages/Texts.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/FileSystem.h"

namespace registration {
namespace {

using platform::EntryKind;

std::string WithoutSlash(const std::string& folder) {
  return folder.substr(0, folder.size() - 1);
}

bool IsLayerFile(const std::string& name) {
  return std::any_of(kLayerExtensions.begin(), kLayerExtensions.end(), [&](std::string_view ext) {
    return name == std::string(kLayerName) + std::string(ext);
  });
}

// The marker's line of a file whose old content is in the journal is its name; of one the old
// layer did not have, its name after this sign.
constexpr char kWasAbsent = '-';

// Rewrites `path` in place with the whole content of `source`.
bool RewriteFrom(platform::FileSystem& fs, const std::string& path, const std::string& source) {
  const auto file = fs.OpenForReading(source);
  if (!file)
    return false;
  const platform::WritePiece piece{{}, file.get(), 0, file->Size(), nullptr};
  return fs.RewriteInPlace(path, {&piece, 1});
}

// Empties in place the index file at `path` that another program holds open so that it cannot
// be removed but may be written (a GIS reading the layer's .qix): with no content it describes
// no layer, and readers take the layer as one without an index. False for any other file.
bool EmptyHeldIndex(platform::FileSystem& fs, const std::string& path) {
  const auto dot = path.rfind('.');
  return dot != std::string::npos && IsIndexFile(std::string_view(path).substr(dot)) &&
         fs.HeldOpen(path) == platform::OpenElsewhere::SharesWrite && fs.RewriteInPlace(path, {});
}

} // namespace

InPlaceChange::InPlaceChange(platform::FileSystem& fs, std::string userFolder,
                             std::string workFolder)
    : fs_(fs), userFolder_(std::move(userFolder)), workFolder_(std::move(workFolder)) {}

std::string InPlaceChange::MarkerName() {
  return std::string(kLayerName) + "-change-in-place-journal";
}

std::vector<std::string> InPlaceChange::JournalNames() {
  std::vector<std::string> names;
  for (const auto ext : kLayerExtensions)
    names.push_back(std::string(kLayerName) + "-journal" + std::string(ext));
  return names;
}

std::string InPlaceChange::JournalPath(const std::string& name) const {
  // "point.shp" keeps its old content in "point-journal.shp".
  const auto dot = name.rfind('.');
  return workFolder_ + name.substr(0, dot) + "-journal" + name.substr(dot);
}

std::string InPlaceChange::MarkerContent(const std::vector<Entry>& entries) {
  std::string content;
  for (const auto& entry : entries) {
    if (!entry.hadOld)
      content += kWasAbsent;
    content += entry.name + "\n";
  }
  return content;
}

std::optional<std::vector<InPlaceChange::Entry>>
InPlaceChange::ParseMarker(const std::string& content) {
  std::vector<Entry> entries;
  std::size_t start = 0;
  while (start < content.size()) {
    const auto end = content.find('\n', start);
    if (end == std::string::npos)
      return std::nullopt; // cut short
    Entry entry;
    entry.name = content.substr(start, end - start);
    entry.hadOld = !entry.name.starts_with(kWasAbsent);
    if (!entry.hadOld)
      entry.name.erase(0, 1);
    const bool repeated = std::any_of(entries.begin(), entries.end(),
                                      [&](const Entry& e) { return e.name == entry.name; });
    if (!IsLayerFile(entry.name) || repeated)
      return std::nullopt;
    entries.push_back(entry);
    start = end + 1;
  }
  if (entries.empty())
    return std::nullopt; // an empty content is a lost one: a change always names a file
  return entries;
}

// Step 2: a copy of each old file, whole on the disk before the marker points at it.
bool InPlaceChange::WriteJournal(const std::vector<Entry>& entries) {
  auto& fs = fs_;
  for (const auto& entry : entries) {
    if (!entry.hadOld)
      continue;
    const std::string copy = JournalPath(entry.name);
    if (!fs.CopyFile(userFolder_ + entry.name, copy) || !fs.FlushFile(copy))
      return false;
  }
  return fs.FlushFolder(WithoutSlash(workFolder_));
}

// Step 3. Read back: a run that cannot see the journal it just wrote must not change a file.
bool InPlaceChange::WriteMarker(const std::vector<Entry>& entries) {
  auto& fs = fs_;
  const std::string content = MarkerContent(entries);
  const std::string marker = userFolder_ + MarkerName();
  return fs.WriteWholeFile(
             marker, {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}) &&
         fs.FlushFile(marker) && fs.FlushFolder(WithoutSlash(userFolder_)) &&
         fs.Kind(marker) == EntryKind::File && ReadMarker() == entries;
}

std::optional<std::vector<InPlaceChange::Entry>> InPlaceChange::ReadMarker() {
  std::vector<std::uint8_t> bytes;
  if (!fs_.ReadWholeFile(userFolder_ + MarkerName(), bytes))
    return std::nullopt;
  return ParseMarker(std::string(bytes.begin(), bytes.end()));
}

bool InPlaceChange::Apply(const std::string& stagedFolder, const std::vector<std::string>& newFiles,
                          const std::vector<std::string>& goneFiles, std::string& why) {
  auto& fs = fs_;
  std::vector<Entry> entries;
  for (const auto& names : {newFiles, goneFiles}) {
    for (const auto& name : names) {
      const EntryKind kind = fs.Kind(userFolder_ + name);
      if (kind != EntryKind::File && kind != EntryKind::Missing) {
        why = texts::Say(texts::Key::NotAPlainFile, {userFolder_ + name});
        return false;
      }
      entries.push_back({name, kind == EntryKind::File});
    }
  }
  // Journal copies an earlier run left are not this change's.
  if (!DropJournal() || !WriteJournal(entries)) {
    why = texts::Say(texts::Key::CannotWriteIn, {workFolder_});
    DropJournal();
    return false;
  }
  if (!WriteMarker(entries)) {
    why = texts::Say(texts::Key::CannotWriteIn, {userFolder_});
    Recover();
    return false;
  }
  const auto fail = [&](const std::string& what) {
    why = what;
    Recover();
    return false;
  };
  // Step 4.
  for (const auto& entry : entries) {
    const std::string path = userFolder_ + entry.name;
    const bool isNew = std::find(newFiles.begin(), newFiles.end(), entry.name) != newFiles.end();
    if (!isNew) {
      if (!RemoveName(fs_, path) && !EmptyHeldIndex(fs, path))
        return fail(texts::Say(texts::Key::CannotMoveAside, {path}));
    } else if (entry.hadOld) {
      if (!RewriteFrom(fs, path, stagedFolder + entry.name))
        return fail(texts::Say(texts::Key::CannotRewrite, {path}));
    } else if (!fs.RenameToNew(stagedFolder + entry.name, path)) {
      return fail(texts::Say(texts::Key::CannotPutInPlace, {path}));
    }
  }
  // Step 5, with no flush before it: the names step 4 changed are in the user's folder, before
  // the marker's removal there. A removal reported as failed may still have been done: what
  // counts is whether the marker is gone. Once it is, a failed flush leaves a change that is
  // done but perhaps not durable: it is taken back from a marker written anew (the journal is
  // still there).
  const std::string marker = userFolder_ + MarkerName();
  if (!fs.DeleteFile(marker) && fs.Kind(marker) != EntryKind::Missing)
    return fail(texts::Say(texts::Key::CannotWriteIn, {userFolder_}));
  if (!fs.FlushFolder(WithoutSlash(userFolder_))) {
    WriteMarker(entries);
    return fail(texts::Say(texts::Key::CannotFlush, {userFolder_}));
  }
  // Step 6.
  DropJournal();
  return true;
}

bool InPlaceChange::TakeBack(const std::vector<Entry>& entries) {
  auto& fs = fs_;
  for (const auto& entry : entries) {
    const std::string path = userFolder_ + entry.name;
    if (!entry.hadOld) {
      if (!RemoveName(fs_, path))
        return false;
      continue;
    }
    const EntryKind kind = fs.Kind(path);
    const bool restored = kind == EntryKind::File ? RewriteFrom(fs, path, JournalPath(entry.name))
                          : kind == EntryKind::Missing
                              ? fs.CopyFile(JournalPath(entry.name), path) && fs.FlushFile(path)
                              : false;
    if (!restored)
      return false;
  }
  return fs.FlushFolder(WithoutSlash(userFolder_));
}

// Removes the journal copies (and the temporary names of copies being made).
bool InPlaceChange::DropJournal() {
  auto& fs = fs_;
  bool dropped = true;
  for (const auto& name : JournalNames()) {
    if (fs.Kind(workFolder_ + name) != EntryKind::Missing)
      dropped = RemoveName(fs_, workFolder_ + name) && dropped;
  }
  return dropped;
}

bool InPlaceChange::Recover() {
  auto& fs = fs_;
  const std::string marker = userFolder_ + MarkerName();
  const EntryKind kind = fs.Kind(marker);
  if (kind == EntryKind::File) {
    std::vector<std::uint8_t> bytes;
    if (!fs.ReadWholeFile(marker, bytes))
      return false;
    // A marker whose content was lost was never acted on (step 3 reads it back first).
    if (const auto entries = ParseMarker(std::string(bytes.begin(), bytes.end()));
        entries && !TakeBack(*entries))
      return false;
    // Gone from the disk before its journal copies are: a marker must never outlive them.
    if (!fs.DeleteFile(marker) || !fs.FlushFolder(WithoutSlash(userFolder_)))
      return false;
  } else if (kind != EntryKind::Missing) {
    return false;
  }
  return DropJournal();
}

} // namespace registration
