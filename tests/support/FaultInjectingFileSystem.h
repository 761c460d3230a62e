#pragma once
// A file system for tests that forwards every call to another one (the native one by default) and
// can make one chosen call fail, so a test can sweep a failure over every file step of a run.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace testsupport {

/// How an injected failure behaves.
enum class FaultMode {
  /// The call does nothing and reports failure: the ordinary failed step.
  FailBefore,
  /// The call is carried out and then reports failure, as when the work was done but its
  /// acknowledgement was lost. Callers must not assume that a failed step changed nothing.
  FailAfter,
};

/// One call as the log records it.
struct FileOperation {
  std::int64_t number = 0; ///< 1-based position among all counted calls
  std::string name;        ///< method name, e.g. "CreateNewFile"; on an open file "WriteFile",
                           ///< "SeekFile", "SetFileEnd", "FlushOpenFile" or "CloseFile"
  std::string path;        ///< first path argument (the file's path, for an open file)
  std::string path2;       ///< second path argument (Rename, LinkToNew), else empty
  bool result = false;     ///< what the caller was told
  bool injected = false;   ///< true for the call that was made to fail
  /// The policy the call is a step of (the outermost one: "CopyFile", "WriteWholeFile",
  /// "WriteWholeFilePieces", "LinkOrCopy", "RewriteInPlace"), else empty; with its paths, and
  /// a number that tells one call of a policy from the next (0 outside any).
  std::string policy;
  std::string policyPath;
  std::string policyPath2;
  std::int64_t policyCall = 0;
};

/// How another program holds a file open, as the share mode of a Windows handle without
/// FILE_SHARE_DELETE says: what it lets others do besides reading or writing it.
enum class Holder {
  ShareReadWrite, ///< others may read and write it (a GIS, a C runtime's fopen)
  ShareRead,      ///< others may only read it
  ShareNone,      ///< others may do nothing with it (opened exclusively)
};

/// Counts every call of every primitive (each counts as one operation, queries and the calls
/// on an open file included) and fails the k-th one when asked. The policies of
/// platform::FileSystem run above it, so each of their steps is a call of its own.
class FaultInjectingFileSystem final : public platform::FileSystem {
public:
  explicit FaultInjectingFileSystem(platform::FileSystem& inner = platform::NativeFileSystem());

  /// Makes call number `k` (1-based, counted from the last ResetCount) fail in `mode`; 0 never.
  void FailAt(std::int64_t k, FaultMode mode = FaultMode::FailBefore) noexcept;
  /// Makes every call from number `k` on fail (a device that stays broken); 0 turns it off.
  void FailFrom(std::int64_t k, FaultMode mode = FaultMode::FailBefore) noexcept;
  /// Makes every call that `which` picks fail, besides the call chosen by number; an empty
  /// function turns it off. The operation passed has its number, name and paths filled in.
  void FailIf(std::function<bool(const FileOperation&)> which,
              FaultMode mode = FaultMode::FailBefore);
  /// Makes every injected failure count as one of `cause` (Failures), as when the disk was
  /// full; std::nullopt: of no cause a message names (the default).
  void FailAs(std::optional<platform::FailureCause> cause) noexcept { cause_ = cause; }
  /// Restarts the count at 0 and forgets the log; the chosen failure stays.
  void ResetCount() noexcept;
  /// Calls counted since the last ResetCount.
  std::int64_t Calls() const noexcept { return calls_; }
  /// Whether at least one failure was injected since the last ResetCount.
  bool Injected() const noexcept { return injected_; }

  /// Calls `after` with each call once it has been carried out (whatever it answered); not for
  /// a call failed before it ran. An empty function turns it off.
  void Observe(std::function<void(const FileOperation&)> after);
  /// Makes FlushFile and FlushFolder answer true without reaching the disk, for tests that
  /// model durability themselves (PowerCut) and need not wait for the device.
  void ModelFlushes(bool on) noexcept { modelFlushes_ = on; }

  /// Plays another program holding the file at `path` open as `how`, as Windows would enforce
  /// it: that file (under `path` and under any second name it has) can then
  /// be neither renamed, replaced nor deleted; written in place only with ShareReadWrite; read
  /// only without ShareNone. HeldOpen answers accordingly and ProgramsUsing names `program`
  /// when it is not empty. With `answers` > 0, the program lets go after HeldOpen has answered
  /// that many times for the file.
  void HoldOpen(const std::string& path, Holder how, std::string program = {},
                std::int64_t answers = 0);
  /// Ends every hold HoldOpen played.
  void LetGoAll() noexcept { holds_.clear(); }

  /// Turns the operation log on or off (off by default).
  void RecordLog(bool on) noexcept { logging_ = on; }
  const std::vector<FileOperation>& Log() const noexcept { return log_; }
  /// The log as text, one call a line, for failure messages.
  std::string LogText() const;

  bool FolderExists(const std::string& path) override;
  bool CreateFolder(const std::string& path) override;
  bool PlainFileExists(const std::string& path) override;
  bool IsReadOnly(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool RenameToNew(const std::string& from, const std::string& to) override;
  // The file primitives are forwarded as themselves, so a sweep fails the steps the programs
  // really take (a second name instead of a copy, a file kept open, a write from pieces).
  bool HasFilePrimitives() const noexcept override { return inner_.HasFilePrimitives(); }
  platform::NewName CreateNewFile(const std::string& path,
                                  std::unique_ptr<platform::WritableFile>& file) override;
  /// Logged as "CreateCopy" with the new file's path.
  platform::NewName CreateCopy(const std::string& path, const platform::ReadableFile& from,
                               std::unique_ptr<platform::WritableFile>& file) override;
  std::unique_ptr<platform::WritableFile> OpenForRewrite(const std::string& path) override;
  platform::NewName LinkToNew(const std::string& from, const std::string& to) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  /// A failed Kind answers Unknown.
  platform::EntryKind Kind(const std::string& path) override;
  bool DeleteFolder(const std::string& path) override;
  /// A failed TrustOf answers Unknown.
  platform::FolderTrust TrustOf(const std::string& path) override;
  platform::FolderTrust TrustOfFile(const std::string& path) override {
    return inner_.TrustOfFile(path);
  }
  bool SameFolder(const std::string& a, const std::string& b) override;
  std::optional<std::vector<std::string>> ListFolder(const std::string& path) override;
  bool FlushFile(const std::string& path) override;
  bool FlushFolder(const std::string& path) override;
  std::shared_ptr<const platform::ReadableFile> OpenForReading(const std::string& path) override;
  std::unique_ptr<platform::HeldFolder> HoldFolder(const std::string& path,
                                                   bool wholeTree) override;
  platform::OpenElsewhere HeldOpen(const std::string& path) override;
  std::vector<std::string> ProgramsUsing(const std::string& path) override;
  /// The inner file system's, and the injected failures FailAs gave `cause`.
  std::uint64_t Failures(platform::FailureCause cause) const noexcept override;

protected:
  void PolicyBegins(const char* name, const std::string& path, const std::string& path2) override;
  void PolicyEnds() override;

private:
  class File;
  struct Hold {
    std::string path;
    Holder how;
    std::string program;
    std::int64_t answersLeft; ///< 0: held until LetGoAll
  };
  const Hold* HoldOf(const std::string& path) const;
  // Whether the file at `path` may not be renamed, replaced or deleted (held at all), written
  // in place, or read.
  bool Unmovable(const std::string& path) const { return HoldOf(path) != nullptr; }
  bool Unwritable(const std::string& path) const;
  bool Unreadable(const std::string& path) const;

  template <typename Call>
  bool Run(const char* name, const std::string& path, const std::string& path2, Call call);

  platform::FileSystem& inner_;
  std::int64_t failAt_ = 0;
  bool failOnward_ = false;
  std::function<bool(const FileOperation&)> failIf_;
  FaultMode mode_ = FaultMode::FailBefore;
  std::int64_t calls_ = 0;
  bool injected_ = false;
  bool logging_ = false;
  bool modelFlushes_ = false;
  std::optional<platform::FailureCause> cause_;
  std::uint64_t causedFailures_[2] = {};
  std::function<void(const FileOperation&)> observe_;
  std::vector<FileOperation> log_;
  std::vector<Hold> holds_;
  int policyDepth_ = 0;
  std::int64_t policyCalls_ = 0;
  FileOperation policy_; // the policy running now: its name, paths and number
};

} // namespace testsupport
