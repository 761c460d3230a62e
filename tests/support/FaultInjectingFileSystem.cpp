/*
 * Wraps an inner file system so that tests can count, log, observe and fail its calls. A primitive
 * packs its real work into a lambda and hands it to Run, which numbers the call, decides whether
 * it fails, and returns what the caller is to be told. Answers richer than a bool travel in a
 * local variable that the lambda fills, and mostly count only if Run returned true. Played holds
 * are checked inside the lambdas, so a refusal by a hold is an ordinary false result and not an
 * injected failure. PolicyBegins and PolicyEnds bracket a group of calls, and Run copies the
 * policy current at that moment into each operation.
 */
#include "support/FaultInjectingFileSystem.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace testsupport {

// The inner file system is kept by reference and not owned, so it must outlive this object.
FaultInjectingFileSystem::FaultInjectingFileSystem(platform::FileSystem& inner) : inner_(inner) {}

// Shares failAt_ with FailFrom, so the later of the two calls replaces the earlier. The mode is
// shared with FailIf as well: the last setter decides how failures of either kind behave, even
// FailAt(0).
void FaultInjectingFileSystem::FailAt(std::int64_t k, FaultMode mode) noexcept {
  failAt_ = k;
  failOnward_ = false;
  mode_ = mode;
}

void FaultInjectingFileSystem::FailFrom(std::int64_t k, FaultMode mode) noexcept {
  failAt_ = k;
  // With k = 0 both the single and the onward failure are off, since Run also asks for failAt_ >
  // 0.
  failOnward_ = k > 0;
  mode_ = mode;
}

// Leaves the failure chosen by number in place, but replaces its mode along with the predicate's.
void FaultInjectingFileSystem::FailIf(std::function<bool(const FileOperation&)> which,
                                      FaultMode mode) {
  failIf_ = std::move(which);
  mode_ = mode;
}

void FaultInjectingFileSystem::Observe(std::function<void(const FileOperation&)> after) {
  observe_ = std::move(after);
}

void FaultInjectingFileSystem::ResetCount() noexcept {
  // Run compares failAt_ with this count, so after FailAt(3) and a reset the third call from here
  // fails. Holds, policy numbers and the failures counted by cause are not reset.
  calls_ = 0;
  injected_ = false;
  log_.clear();
}

std::string FaultInjectingFileSystem::LogText() const {
  std::string text;
  for (const auto& op : log_) {
    // A line reads, for example, "3 Rename(a, b) -> false [injected]  (CopyFile)"; the second
    // path, the injected mark and the policy appear only when present.
    text += std::to_string(op.number) + " " + op.name + "(" + op.path;
    if (!op.path2.empty())
      text += ", " + op.path2;
    text += ") -> ";
    text += op.result ? "true" : "false";
    if (op.injected)
      text += " [injected]";
    if (!op.policy.empty())
      text += "  (" + op.policy + ")";
    text += "\n";
  }
  return text;
}

// Every counted call passes through here, with `call` doing the real work and returning whether it
// succeeded. The call takes its number before anything is decided, so failed calls use up numbers
// too. The result starts as false and is only overwritten when no failure is injected.
template <typename Call>
bool FaultInjectingFileSystem::Run(const char* name, const std::string& path,
                                   const std::string& path2, Call call) {
  FileOperation op{++calls_,
                   name,
                   path,
                   path2,
                   false,
                   false,
                   policy_.policy,
                   policy_.policyPath,
                   policy_.policyPath2,
                   policy_.policyCall};
  // The predicate is asked only when the number did not already select the call, and it sees the
  // operation before its result and injected mark are set. With failAt_ = 3, call 3 fails; with
  // failOnward_ also set, so do 4, 5 and later.
  op.injected = (failAt_ > 0 && (op.number == failAt_ || (failOnward_ && op.number > failAt_))) ||
                (failIf_ && failIf_(op));
  bool ran = !op.injected;
  if (!op.injected) {
    op.result = call();
  } else {
    injected_ = true;
    if (cause_)
      ++causedFailures_[static_cast<int>(*cause_)];
    // The work is done but its return value is dropped, so op.result stays false while the effects
    // remain. Setting `ran` lets the observer see a call that did change something.
    if (mode_ == FaultMode::FailAfter) {
      call();
      ran = true;
    }
  }
  // Logged before the observer runs, so an observer that reads the log finds this call as its last
  // entry.
  if (logging_)
    log_.push_back(op);
  if (ran && observe_)
    observe_(op);
  return op.result;
}

void FaultInjectingFileSystem::HoldOpen(const std::string& path, Holder how, std::string program,
                                        std::int64_t answers) {
  holds_.push_back({path, how, std::move(program), answers});
}

// The pointer goes into holds_, so it is valid only until a hold is added or removed. When several
// holds match one file, the first one added decides.
const FaultInjectingFileSystem::Hold*
FaultInjectingFileSystem::HoldOf(const std::string& path) const {
  // A hold is on the file, whatever name it is reached by (a second name included).
  const auto it = std::find_if(holds_.begin(), holds_.end(), [&](const Hold& hold) {
    std::error_code error;
    // Comparing the names first lets a hold match even if no file exists there. In that case
    // equivalent reports an error through `error` and returns false instead of throwing.
    return hold.path == path || std::filesystem::equivalent(path, hold.path, error);
  });
  return it == holds_.end() ? nullptr : &*it;
}

bool FaultInjectingFileSystem::Unwritable(const std::string& path) const {
  const Hold* hold = HoldOf(path);
  return hold != nullptr && hold->how != Holder::ShareReadWrite;
}

bool FaultInjectingFileSystem::Unreadable(const std::string& path) const {
  const Hold* hold = HoldOf(path);
  return hold != nullptr && hold->how == Holder::ShareNone;
}

// Run's result is not used: a call failed before running answers No, while one failed after
// running still hands back what was found.
platform::OpenElsewhere FaultInjectingFileSystem::HeldOpen(const std::string& path) {
  auto answer = platform::OpenElsewhere::No;
  Run("HeldOpen", path, {}, [&] {
    answer = inner_.HeldOpen(path);
    const Hold* held = HoldOf(path);
    if (held == nullptr)
      return true;
    // HoldOf gives a const pointer, so its index is turned into an iterator through which the hold
    // can be counted down and erased.
    const auto it = holds_.begin() + (held - holds_.data());
    answer = it->how == Holder::ShareReadWrite ? platform::OpenElsewhere::SharesWrite
                                               : platform::OpenElsewhere::NoWrite;
    // A hold made with answers = 2 drops to 1 on the first question and is erased on the second,
    // after the answer was taken from it. A count of 0 is never decremented and lasts until
    // LetGoAll.
    if (it->answersLeft > 0 && --it->answersLeft == 0)
      holds_.erase(it);
    return true;
  });
  return answer;
}

std::vector<std::string> FaultInjectingFileSystem::ProgramsUsing(const std::string& path) {
  std::vector<std::string> programs;
  Run("ProgramsUsing", path, {}, [&] {
    programs = inner_.ProgramsUsing(path);
    // The played program is added to whatever real ones the inner file system reports.
    if (const Hold* hold = HoldOf(path); hold != nullptr && !hold->program.empty())
      programs.push_back(hold->program);
    return true;
  });
  return programs;
}

bool FaultInjectingFileSystem::FolderExists(const std::string& path) {
  return Run("FolderExists", path, {}, [&] { return inner_.FolderExists(path); });
}

bool FaultInjectingFileSystem::CreateFolder(const std::string& path) {
  return Run("CreateFolder", path, {}, [&] { return inner_.CreateFolder(path); });
}

bool FaultInjectingFileSystem::PlainFileExists(const std::string& path) {
  return Run("PlainFileExists", path, {}, [&] { return inner_.PlainFileExists(path); });
}

bool FaultInjectingFileSystem::IsReadOnly(const std::string& path) {
  return Run("IsReadOnly", path, {}, [&] { return inner_.IsReadOnly(path); });
}

bool FaultInjectingFileSystem::DeleteFile(const std::string& path) {
  // The hold is tested first, so a held file never reaches the inner delete.
  return Run("DeleteFile", path, {}, [&] { return !Unmovable(path) && inner_.DeleteFile(path); });
}

bool FaultInjectingFileSystem::ReadWholeFile(const std::string& path,
                                             std::vector<std::uint8_t>& bytes) {
  // A failed read hands back nothing, as the real one may leave the buffer in any state.
  const bool ok = Run("ReadWholeFile", path, {},
                      [&] { return !Unreadable(path) && inner_.ReadWholeFile(path, bytes); });
  if (!ok)
    bytes.clear();
  return ok;
}

bool FaultInjectingFileSystem::Rename(const std::string& from, const std::string& to) {
  // Both names are tested because a rename can replace the file at `to`, which a hold forbids as
  // well.
  return Run("Rename", from, to,
             [&] { return !Unmovable(from) && !Unmovable(to) && inner_.Rename(from, to); });
}

platform::EntryKind FaultInjectingFileSystem::Kind(const std::string& path) {
  platform::EntryKind kind = platform::EntryKind::Unknown;
  const bool ok = Run("Kind", path, {}, [&] {
    kind = inner_.Kind(path);
    // Unknown is reported to Run as false, so the log shows it as a failure. Conversely, a kind
    // found before an injected failure is discarded below.
    return kind != platform::EntryKind::Unknown;
  });
  return ok ? kind : platform::EntryKind::Unknown;
}

bool FaultInjectingFileSystem::SameFolder(const std::string& a, const std::string& b) {
  return Run("SameFolder", a, b, [&] { return inner_.SameFolder(a, b); });
}

platform::FolderTrust FaultInjectingFileSystem::TrustOf(const std::string& path) {
  platform::FolderTrust trust = platform::FolderTrust::Unknown;
  const bool ok = Run("TrustOf", path, {}, [&] {
    trust = inner_.TrustOf(path);
    return trust != platform::FolderTrust::Unknown;
  });
  return ok ? trust : platform::FolderTrust::Unknown;
}

// The inner file system holds the folder, so that what the run does in it goes through the
// held folder there too; failing it is one more step a run must survive.
std::unique_ptr<platform::HeldFolder> FaultInjectingFileSystem::HoldFolder(const std::string& path,
                                                                           bool wholeTree) {
  std::unique_ptr<platform::HeldFolder> held;
  const bool ok = Run("HoldFolder", path, {}, [&] {
    held = inner_.HoldFolder(path, wholeTree);
    return held != nullptr;
  });
  // After a failure injected once the hold was obtained, this releases it, so the caller gets null
  // and nothing stays held.
  if (!ok)
    held.reset();
  return held;
}

bool FaultInjectingFileSystem::DeleteFolder(const std::string& path) {
  return Run("DeleteFolder", path, {}, [&] { return inner_.DeleteFolder(path); });
}

std::optional<std::vector<std::string>>
FaultInjectingFileSystem::ListFolder(const std::string& path) {
  std::optional<std::vector<std::string>> names;
  const bool ok = Run("ListFolder", path, {}, [&] {
    names = inner_.ListFolder(path);
    return names.has_value();
  });
  if (!ok)
    names.reset();
  return names;
}

bool FaultInjectingFileSystem::FlushFile(const std::string& path) {
  // A modelled flush skips the inner call but is still counted, logged and open to failure.
  return Run("FlushFile", path, {}, [&] { return modelFlushes_ || inner_.FlushFile(path); });
}

bool FaultInjectingFileSystem::FlushFolder(const std::string& path) {
  return Run("FlushFolder", path, {}, [&] { return modelFlushes_ || inner_.FlushFolder(path); });
}

std::shared_ptr<const platform::ReadableFile>
FaultInjectingFileSystem::OpenForReading(const std::string& path) {
  std::shared_ptr<const platform::ReadableFile> file;
  const bool ok = Run("OpenForReading", path, {}, [&] {
    if (Unreadable(path))
      return false;
    file = inner_.OpenForReading(path);
    return file != nullptr;
  });
  // The inner object is returned unwrapped, so reads made through it are not counted.
  return ok ? file : nullptr;
}

// An open file of the inner file system whose every call is counted, logged and may fail,
// as a call of the file system is.
class FaultInjectingFileSystem::File final : public platform::WritableFile {
public:
  // Takes over the inner file but only refers to the twin, which must outlive it. Destroying a
  // File without Close closes nothing through Run, so it leaves no entry in the log.
  File(FaultInjectingFileSystem& twin, std::unique_ptr<platform::WritableFile> inner,
       std::string path)
      : twin_(twin), inner_(std::move(inner)), path_(std::move(path)) {}

  bool Write(std::span<const platform::WritePiece> pieces) noexcept override {
    // These methods are noexcept, so an exception from a predicate or observer called by Run would
    // end the program here.
    return twin_.Run("WriteFile", path_, {}, [&] { return inner_->Write(pieces); });
  }
  bool Seek(std::uint64_t offset) noexcept override {
    return twin_.Run("SeekFile", path_, {}, [&] { return inner_->Seek(offset); });
  }
  bool SetEnd() noexcept override {
    return twin_.Run("SetFileEnd", path_, {}, [&] { return inner_->SetEnd(); });
  }
  bool Flush() noexcept override {
    return twin_.Run("FlushOpenFile", path_, {},
                     [&] { return twin_.modelFlushes_ || inner_->Flush(); });
  }
  bool Close() noexcept override {
    return twin_.Run("CloseFile", path_, {}, [&] { return inner_->Close(); });
  }

private:
  FaultInjectingFileSystem& twin_;
  std::unique_ptr<platform::WritableFile> inner_;
  std::string path_;
};

platform::NewName
FaultInjectingFileSystem::CreateNewFile(const std::string& path,
                                        std::unique_ptr<platform::WritableFile>& file) {
  std::unique_ptr<platform::WritableFile> made;
  auto answer = platform::NewName::Failed;
  const bool ok = Run("CreateNewFile", path, {}, [&] {
    answer = inner_.CreateNewFile(path, made);
    return answer == platform::NewName::Made;
  });
  // Cleared on every outcome, so after a failure the caller holds no file left from before.
  file.reset();
  if (!ok) {
    // A failure injected after the file was made loses only the answer: the file is there.
    return answer == platform::NewName::Taken ? answer : platform::NewName::Failed;
  }
  file = std::make_unique<File>(*this, std::move(made), path);
  return answer;
}

// As CreateNewFile: a failure injected after the copy was made loses only the answer.
platform::NewName
FaultInjectingFileSystem::CreateCopy(const std::string& path, const platform::ReadableFile& from,
                                     std::unique_ptr<platform::WritableFile>& file) {
  std::unique_ptr<platform::WritableFile> made;
  auto answer = platform::NewName::Failed;
  const bool ok = Run("CreateCopy", path, {}, [&] {
    answer = inner_.CreateCopy(path, from, made);
    return answer == platform::NewName::Made;
  });
  file.reset();
  if (!ok)
    return answer == platform::NewName::Taken ? answer : platform::NewName::Failed;
  file = std::make_unique<File>(*this, std::move(made), path);
  return answer;
}

std::unique_ptr<platform::WritableFile>
FaultInjectingFileSystem::OpenForRewrite(const std::string& path) {
  std::unique_ptr<platform::WritableFile> opened;
  const bool ok = Run("OpenForRewrite", path, {}, [&] {
    if (Unwritable(path))
      return false;
    opened = inner_.OpenForRewrite(path);
    return opened != nullptr;
  });
  if (!ok)
    return nullptr;
  // Wrapping the file keeps later writes, seeks and flushes in the same numbering as the other
  // calls.
  return std::make_unique<File>(*this, std::move(opened), path);
}

platform::NewName FaultInjectingFileSystem::LinkToNew(const std::string& from,
                                                      const std::string& to) {
  auto answer = platform::NewName::Failed;
  const bool ok = Run("LinkToNew", from, to, [&] {
    // Linking is refused only for a file held with ShareNone; the weaker holds allow a second
    // name.
    if (Unreadable(from))
      return false;
    answer = inner_.LinkToNew(from, to);
    return answer == platform::NewName::Made;
  });
  // Taken passes through even when Run reports false, as it is a real answer about the name. Made
  // becomes Failed if the failure was injected after linking.
  return ok || answer == platform::NewName::Taken ? answer : platform::NewName::Failed;
}

bool FaultInjectingFileSystem::SameFile(const std::string& a, const std::string& b) {
  return Run("SameFile", a, b, [&] { return inner_.SameFile(a, b); });
}

bool FaultInjectingFileSystem::RenameToNew(const std::string& from, const std::string& to) {
  // Only the source is checked against the holds; a `to` that already exists is left to the inner
  // file system.
  return Run("RenameToNew", from, to,
             [&] { return !Unmovable(from) && inner_.RenameToNew(from, to); });
}

void FaultInjectingFileSystem::PolicyBegins(const char* name, const std::string& path,
                                            const std::string& path2) {
  // Nested policies only deepen the count. If CopyFile begins WriteWholeFile, the steps of both
  // are logged under CopyFile with a single policy number.
  if (policyDepth_++ > 0)
    return;
  policy_.policy = name;
  policy_.policyPath = path;
  policy_.policyPath2 = path2;
  policy_.policyCall = ++policyCalls_;
}

void FaultInjectingFileSystem::PolicyEnds() {
  // The policy is cleared only when the outermost one ends, and an end without a begin changes
  // nothing.
  if (policyDepth_ > 0 && --policyDepth_ == 0)
    policy_ = {};
}

std::uint64_t FaultInjectingFileSystem::Failures(platform::FailureCause cause) const noexcept {
  // The cause's integer value indexes causedFailures_, which has two entries, so it must be 0 or
  // 1. Run adds to these counts only while FailAs has set a cause.
  return inner_.Failures(cause) + causedFailures_[static_cast<int>(cause)];
}

} // namespace testsupport
