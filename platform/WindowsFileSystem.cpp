// The file seam on Windows: wide-character Win32 calls on UTF-8 paths ("/" or "\" between
// folders). The rules are those of the POSIX side, read the Windows way:
// - a hidden or system file counts as missing, and is never deleted, replaced or renamed over;
// - the read-only attribute is the read-only test;
// - a reparse point (a symbolic link, a junction) is never followed: it is reported as a link,
//   and opening one for reading or copying fails;
// - every file is opened with the share modes that let another program read, rename or replace
//   it meanwhile, as a file that is open can be on Linux;
// - a rename over a file is MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
//   one to a new name leaves out MOVEFILE_REPLACE_EXISTING;
// - a folder the run holds is open, without FILE_SHARE_DELETE, for as long as it is held: no
//   other program can rename it or put something else in its place meanwhile, so its path
//   keeps naming it. One whose parent is held is never a reparse point;
// - an operation that meets another program's passing hold on a name is tried again for about
//   two seconds before it counts as failed (Retrying, WindowsRetry.h);
// - a failure Windows gives as a full disk, a used-up quota or a write-protected volume is
//   counted by that cause (Failures), as ENOSPC, EDQUOT and EROFS are on Linux.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/LargeBuffer.h"
#include "platform/TempSuffix.h"
#include "platform/WindowsApi.h"
#include "platform/WindowsRetry.h"

namespace platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kReplaceFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
// Attributes that make a file one this system may not change: read-only, and the two that make
// it count as missing.
constexpr DWORD kUntouchable =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

class Handle {
public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { Close(); }
  Handle(Handle&& other) noexcept : h_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      h_ = other.release();
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }
  bool Close() {
    if (!valid())
      return true;
    const bool ok = ::CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

private:
  HANDLE h_;
};

// The attributes of what `path` names itself (a link is not followed); INVALID_FILE_ATTRIBUTES
// when it cannot be looked at, with the reason in GetLastError.
DWORD Attributes(const std::string& path) {
  const auto wide = NativePath(path);
  if (!wide) {
    ::SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  return ::GetFileAttributesW(wide->c_str());
}

bool Has(DWORD attributes, DWORD flags) {
  return (attributes & flags) != 0;
}

// Access denied that no passing hold explains (WindowsRetry.h), for a path of the seam.
bool LastingDenial(const std::string& path) {
  const auto wide = NativePath(path);
  return wide && platform::LastingDenial(*wide);
}

// The failures of the causes a message names, counted by cause (FileSystem::Failures).
std::atomic<std::uint64_t> diskFull{0};
std::atomic<std::uint64_t> readOnlyVolume{0};

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers do not name.
constexpr DWORD kDiskQuotaExceeded = 1295;

// Counts the failure GetLastError tells of when it is one of those causes, and passes `ok` on.
bool Noted(bool ok) noexcept {
  if (ok)
    return true;
  const DWORD error = ::GetLastError();
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == kDiskQuotaExceeded)
    ++diskFull;
  else if (error == ERROR_WRITE_PROTECT)
    ++readOnlyVolume;
  ::SetLastError(error);
  return false;
}

// Retrying (WindowsRetry.h) an operation on the file at `path`, its failure counted.
template <typename Attempt> bool RetryingOn(const std::string& path, Attempt&& attempt) {
  return Noted(Retrying(std::forward<Attempt>(attempt), [&] { return LastingDenial(path); }));
}

// The same for an operation on a folder, whose read-only attribute means nothing.
template <typename Attempt> bool RetryingOnFolder(Attempt&& attempt) {
  return Noted(Retrying(std::forward<Attempt>(attempt), [] { return false; }));
}

bool IsFolder(DWORD a) {
  return a != INVALID_FILE_ATTRIBUTES && Has(a, FILE_ATTRIBUTE_DIRECTORY) &&
         !Has(a, FILE_ATTRIBUTE_REPARSE_POINT);
}

// A plain file this system may use: not a folder, not a link, neither hidden nor system.
bool IsPlainFile(DWORD a) {
  return a != INVALID_FILE_ATTRIBUTES &&
         !Has(a, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_HIDDEN |
                     FILE_ATTRIBUTE_SYSTEM);
}

// A file that may be neither deleted nor replaced: read-only, or hidden or system (for this
// system it is not there, and what is not there cannot be replaced).
bool IsUntouchableFile(const std::string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !Has(a, FILE_ATTRIBUTE_DIRECTORY) && Has(a, kUntouchable);
}

// Opens the file at `path` itself, never through a reparse point: one there is opened as
// itself and then refused. Only disk files that are neither folders nor links are kept.
Handle OpenPlainFile(const std::string& path, DWORD access) {
  const auto wide = NativePath(path);
  if (!wide)
    return Handle();
  Handle h;
  if (!RetryingOn(path, [&] {
        h = Handle(::CreateFileW(wide->c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        return h.valid();
      }))
    return Handle();
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(h.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h.get(), &info) ||
      Has(info.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
    return Handle();
  }
  return h;
}

std::uint64_t Join(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

bool WriteAll(HANDLE h, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!Noted(::WriteFile(h, data, chunk, &written, nullptr)) || written == 0)
      return false;
    data += written;
    size -= written;
  }
  return true;
}

// Reads exactly `size` bytes at `offset`, without moving anything another reader relies on.
bool ReadAllAt(HANDLE h, std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD read = 0;
    if (!::ReadFile(h, data, chunk, &read, &at) || read == 0)
      return false;
    data += read;
    size -= read;
    offset += read;
  }
  return true;
}

// An open handle of a plain file, and what the file was when opened.
class WindowsReadableFile final : public ReadableFile {
public:
  WindowsReadableFile(HANDLE h, const BY_HANDLE_FILE_INFORMATION& opened)
      : h_(h), opened_(opened) {}
  ~WindowsReadableFile() override { ::CloseHandle(h_); }
  WindowsReadableFile(const WindowsReadableFile&) = delete;
  WindowsReadableFile& operator=(const WindowsReadableFile&) = delete;

  std::uint64_t Size() const noexcept override {
    return Join(opened_.nFileSizeHigh, opened_.nFileSizeLow);
  }

  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const noexcept override {
    if (offset > Size() || out.size() > Size() - offset || !Unchanged())
      return false;
    return ReadAllAt(h_, offset, out.data(), out.size());
  }

  // Whether the file still has the size and last-write time it had when opened. (Renaming it
  // changes neither.)
  bool Unchanged() const noexcept {
    BY_HANDLE_FILE_INFORMATION now{};
    return ::GetFileInformationByHandle(h_, &now) && now.nFileSizeHigh == opened_.nFileSizeHigh &&
           now.nFileSizeLow == opened_.nFileSizeLow &&
           now.ftLastWriteTime.dwLowDateTime == opened_.ftLastWriteTime.dwLowDateTime &&
           now.ftLastWriteTime.dwHighDateTime == opened_.ftLastWriteTime.dwHighDateTime;
  }

  HANDLE NativeHandle() const noexcept { return h_; }

private:
  HANDLE h_;
  BY_HANDLE_FILE_INFORMATION opened_;
};

// Appends `length` bytes of `file` from `offset` at the position of `out`.
bool WriteFileRange(HANDLE out, const ReadableFile& file, std::uint64_t offset,
                    std::uint64_t length) {
  if (offset > file.Size() || length > file.Size() - offset)
    return false;
  if (const auto bytes = file.Bytes(); !bytes.empty()) {
    return WriteAll(out, bytes.data() + offset, static_cast<std::size_t>(length));
  }
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 20)));
  while (length > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
    if (!file.ReadAt(offset, {buffer.data(), n}) || !WriteAll(out, buffer.data(), n))
      return false;
    offset += n;
    length -= n;
  }
  // A change during the copy would have mixed two states of the file.
  if (const auto* windows = dynamic_cast<const WindowsReadableFile*>(&file)) {
    return windows->Unchanged();
  }
  return true;
}

// Writes every piece in order at the position of `out`.
bool WritePieces(HANDLE out, std::span<const WritePiece> pieces) {
  for (const WritePiece& piece : pieces) {
    if (piece.made != nullptr) {
      std::span<const std::uint8_t> block;
      do {
        if (!piece.made->NextBlock(block) || !WriteAll(out, block.data(), block.size()))
          return false;
      } while (!block.empty());
      continue;
    }
    const bool ok = piece.file == nullptr
                        ? WriteAll(out, piece.bytes.data(), piece.bytes.size())
                        : WriteFileRange(out, *piece.file, piece.offset, piece.length);
    if (!ok)
      return false;
  }
  return true;
}

// Whether a CreateFileW failure says that another handle's share mode stands in the way.
bool RefusedBySharing(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Renames `from` over `to` the way POSIX does, which replaces a target that another program
// (or this one) still has open for reading. MoveFileExW refuses that on Windows versions before
// the rename flags of Windows 10 1809; false where the flags are not known either.
bool ReplaceOpenTarget(const std::wstring& from, const std::wstring& to) {
  // Opened to write through, as MOVEFILE_WRITE_THROUGH opens the file it moves.
  Handle h(::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_WRITE_THROUGH, nullptr));
  if (!h.valid())
    return false;
  const std::size_t nameBytes = to.size() * sizeof(wchar_t);
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, to.data(), nameBytes);
  // FileRenameInfoEx, which the headers name only for some versions of Windows 10.
  constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  return ::SetFileInformationByHandle(h.get(), kRenameInfoEx, info,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

// Replaces `to`, which a program holds open, in two renames: `to` aside under a temporary name,
// then `from` in. A file that is open may be renamed (its handles allow that) though not
// replaced. Between the two, `to` is missing: a run that dies there leaves its old content
// under the temporary name, which the next run removes as a leftover. Only the working copies
// of an edit are open when they are replaced, and they are made afresh by every run.
bool ReplaceInTwoSteps(const std::string& from, const std::string& to) {
  const auto wideFrom = NativePath(from);
  const auto wideTo = NativePath(to);
  for (int attempt = 0; wideFrom && wideTo && attempt < 64; ++attempt) {
    const std::string aside = to + TempSuffix();
    const auto wideAside = NativePath(aside);
    if (!wideAside)
      return false;
    if (!::MoveFileExW(wideTo->c_str(), wideAside->c_str(), MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        continue;
      return false;
    }
    if (!::MoveFileExW(wideFrom->c_str(), wideTo->c_str(), kReplaceFlags)) {
      const DWORD error = ::GetLastError(); // why it failed, not whether the way back did
      ::MoveFileExW(wideAside->c_str(), wideTo->c_str(), MOVEFILE_WRITE_THROUGH);
      ::SetLastError(error);
      return false;
    }
    ::DeleteFileW(wideAside->c_str()); // goes once the last handle to it is closed
    return true;
  }
  return false;
}

// Renames `from` over `to` (a file), replacing it. In one step where Windows can: always when
// no program holds `to` open, and on Windows 10 1809 and later (NTFS) also when one does with
// the share modes that allow it. Otherwise in two (ReplaceInTwoSteps), as under Wine.
bool Replace(const std::string& from, const std::string& to) {
  const auto wideFrom = NativePath(from);
  const auto wideTo = NativePath(to);
  if (!wideFrom || !wideTo)
    return false;
  if (::MoveFileExW(wideFrom->c_str(), wideTo->c_str(), kReplaceFlags))
    return true;
  if (::GetLastError() != ERROR_ACCESS_DENIED)
    return false;
  const DWORD target = ::GetFileAttributesW(wideTo->c_str());
  if (target == INVALID_FILE_ATTRIBUTES || Has(target, FILE_ATTRIBUTE_DIRECTORY | kUntouchable))
    return false;
  return ReplaceOpenTarget(*wideFrom, *wideTo) || ReplaceInTwoSteps(from, to);
}

// A file open for writing through its handle.
class WindowsWritableFile final : public WritableFile {
public:
  explicit WindowsWritableFile(Handle h) : h_(std::move(h)) {}
  bool Write(std::span<const WritePiece> pieces) noexcept override {
    try {
      return h_.valid() && WritePieces(h_.get(), pieces);
    } catch (...) {
      return false;
    }
  }
  bool SetEnd() noexcept override { return h_.valid() && Noted(::SetEndOfFile(h_.get())); }
  bool Flush() noexcept override { return h_.valid() && Noted(::FlushFileBuffers(h_.get())); }
  bool Seek(std::uint64_t offset) noexcept override {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return h_.valid() && offset <= std::uint64_t(std::numeric_limits<LONGLONG>::max()) &&
           ::SetFilePointerEx(h_.get(), to, nullptr, FILE_BEGIN);
  }
  // A network share may say only now that the disk is full.
  bool Close() noexcept override { return h_.valid() && Noted(h_.Close()); }

private:
  Handle h_;
};

// Whether two open files are one file under two names.
bool OneFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// The path the open file `h` has now, whatever it was opened by; empty when it cannot be told.
std::wstring PathOfHandle(HANDLE h) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0)
      return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n);
  }
  return {};
}

// What a copy by CopyFile2 came to.
enum class SystemCopy { Made, Taken, Refused };

// Copies `from` to the new file `to` with CopyFile2, which clones on ReFS and has the server
// copy on a file share, and opens the copy in `copied`. CopyFile2 works on names, so the copy
// is kept only when the name it was made from still names the file opened as `from`, and that
// is as it was when opened. Refused (nothing left at `to`) when the copy cannot be made or
// kept: an ordinary copy is then made instead.
SystemCopy CopyBySystem(const WindowsReadableFile& from, const std::wstring& to, Handle& copied) {
  using CopyFile2Call = HRESULT(WINAPI*)(PCWSTR, PCWSTR, COPYFILE2_EXTENDED_PARAMETERS*);
  // Looked up rather than imported: Windows before 8 has no CopyFile2.
  static const auto copyFile2 = reinterpret_cast<CopyFile2Call>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CopyFile2")));
  if (copyFile2 == nullptr)
    return SystemCopy::Refused;
  const std::wstring source = PathOfHandle(from.NativeHandle());
  if (source.empty() || !from.Unchanged())
    return SystemCopy::Refused;
  COPYFILE2_EXTENDED_PARAMETERS parameters{};
  parameters.dwSize = sizeof parameters;
  parameters.dwCopyFlags = COPY_FILE_FAIL_IF_EXISTS;
  const HRESULT result = copyFile2(source.c_str(), to.c_str(), &parameters);
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) ||
      result == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS))
    return SystemCopy::Taken;
  if (FAILED(result)) {
    ::DeleteFileW(to.c_str()); // whatever a failed copy may have left
    return SystemCopy::Refused;
  }
  // The copy takes the source's attributes; the new file is an ordinary one of its owner.
  bool kept = ::SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
  Handle named(::CreateFileW(source.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  kept = kept && named.valid() && OneFile(named.get(), from.NativeHandle()) && from.Unchanged();
  if (kept) {
    copied = Handle(::CreateFileW(to.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    LARGE_INTEGER size{};
    kept = copied.valid() && ::GetFileSizeEx(copied.get(), &size) &&
           static_cast<std::uint64_t>(size.QuadPart) == from.Size();
  }
  if (!kept) {
    copied = Handle();
    ::DeleteFileW(to.c_str());
    return SystemCopy::Refused;
  }
  return SystemCopy::Made;
}

// The folders held now, by path: a folder whose parent is among them must not be a reparse
// point.
std::mutex& HeldMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<std::string>& HeldPaths() {
  static std::vector<std::string> paths;
  return paths;
}

bool ParentHeld(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos)
    return false;
  const std::string parent = path.substr(0, slash);
  const std::lock_guard<std::mutex> lock(HeldMutex());
  const auto& held = HeldPaths();
  return std::find(held.begin(), held.end(), parent) != held.end();
}

class WindowsHeldFolder final : public HeldFolder {
public:
  WindowsHeldFolder(std::string path, Handle handle)
      : path_(std::move(path)), handle_(std::move(handle)) {
    const std::lock_guard<std::mutex> lock(HeldMutex());
    HeldPaths().push_back(path_);
  }
  ~WindowsHeldFolder() override {
    lock_.reset();
    const std::lock_guard<std::mutex> lock(HeldMutex());
    auto& held = HeldPaths();
    if (const auto it = std::find(held.begin(), held.end(), path_); it != held.end())
      held.erase(it);
  }
  const std::string& Path() const noexcept override { return path_; }
  // A folder's handle takes no byte-range lock: the lock is FolderLock's, on a file inside.
  LockResult Lock(std::chrono::milliseconds wait) noexcept override {
    lock_.emplace(path_, wait);
    return lock_->result();
  }

private:
  std::string path_;
  Handle handle_;
  std::optional<FolderLock> lock_;
};

// The files this process has deleted, by wide path, newest last. A deleted file that another
// program still has open (sharing delete, as scanners and the indexer do) keeps its name in
// its folder until that program lets go (wherever a delete does not take POSIX semantics: on
// older Windows, on many shares, under Wine), and the folder cannot be removed meanwhile. Only the
// latest are kept: enough for the folders one change empties, and bounded however many changes a
// process makes.
class DeletedFiles {
public:
  void Add(std::wstring path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (paths_.size() == kKept)
      paths_.erase(paths_.begin());
    paths_.push_back(std::move(path));
  }
  bool Has(const std::wstring& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(paths_.begin(), paths_.end(), [&](const std::wstring& deleted) {
      return ::CompareStringOrdinal(deleted.data(), static_cast<int>(deleted.size()), path.data(),
                                    static_cast<int>(path.size()), TRUE) == CSTR_EQUAL;
    });
  }

private:
  static constexpr std::size_t kKept = 256;
  std::mutex mutex_;
  std::vector<std::wstring> paths_;
};

DeletedFiles& Deleted() {
  static DeletedFiles deleted;
  return deleted;
}

bool RemoveFile(const std::string& path) {
  const auto wide = NativePath(path);
  if (!wide || !RetryingOn(path, [&] { return ::DeleteFileW(wide->c_str()) != 0; }))
    return false;
  try {
    Deleted().Add(*wide);
  } catch (...) {
  }
  return true;
}

// Whether every entry left in the folder at `path` is a file this process has deleted, which
// another program still has open.
bool OnlyDeletedFilesIn(const std::string& path) {
  const auto pattern = NativePath(path + "/*");
  if (!pattern)
    return false;
  WIN32_FIND_DATAW entry{};
  HANDLE find = ::FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                   nullptr, 0);
  if (find == INVALID_HANDLE_VALUE)
    return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  bool deleted = true;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..")
      continue;
    const auto child = NativePath(path + "/" + Narrow(name));
    deleted = child && Deleted().Has(*child);
  } while (deleted && ::FindNextFileW(find, &entry));
  ::FindClose(find);
  return deleted;
}

class Windows final : public FileSystem {
public:
  // A link to a folder counts, as on Linux.
  bool FolderExists(const std::string& path) override {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && Has(a, FILE_ATTRIBUTE_DIRECTORY);
  }

  bool CreateFolder(const std::string& path) override {
    const auto wide = NativePath(path);
    return wide &&
           RetryingOnFolder([&] { return ::CreateDirectoryW(wide->c_str(), nullptr) != 0; });
  }

  bool PlainFileExists(const std::string& path) override { return IsPlainFile(Attributes(path)); }

  // A folder's read-only attribute says something else (that it has been customised), so only
  // a file's counts.
  bool IsReadOnly(const std::string& path) override {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !Has(a, FILE_ATTRIBUTE_DIRECTORY) &&
           Has(a, FILE_ATTRIBUTE_READONLY);
  }

  // A link to a folder is removed as a folder is, which leaves what it points to alone.
  bool DeleteFile(const std::string& path) override {
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES)
      return false;
    if (Has(a, FILE_ATTRIBUTE_DIRECTORY)) {
      const auto wide = NativePath(path);
      return Has(a, FILE_ATTRIBUTE_REPARSE_POINT) && wide &&
             RetryingOnFolder([&] { return ::RemoveDirectoryW(wide->c_str()) != 0; });
    }
    return !Has(a, kUntouchable) && RemoveFile(path);
  }

  bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) override {
    Handle h = OpenPlainFile(path, GENERIC_READ);
    if (!h.valid())
      return false;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h.get(), &size) || size.QuadPart < 0)
      return false;
    try {
      const auto n = static_cast<std::size_t>(size.QuadPart);
      if (n > bytes.capacity()) {
        bytes = {};
        ReserveLarge(bytes, n);
      }
      bytes.resize(n);
    } catch (...) {
      return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
      DWORD read = 0;
      if (!::ReadFile(h.get(), bytes.data() + done, chunk, &read, nullptr))
        return false;
      if (read == 0)
        break; // the file shrank while we read it
      done += read;
    }
    bytes.resize(done);
    return true;
  }

  bool Rename(const std::string& from, const std::string& to) override {
    return !from.empty() && !to.empty() && !IsUntouchableFile(to) &&
           Noted(Retrying([&] { return Replace(from, to); },
                          [&] { return LastingDenial(from) || LastingDenial(to); }));
  }

  bool RenameToNew(const std::string& from, const std::string& to) override {
    const auto wideFrom = NativePath(from);
    const auto wideTo = NativePath(to);
    return !from.empty() && !to.empty() && wideFrom && wideTo && RetryingOn(from, [&] {
      return ::MoveFileExW(wideFrom->c_str(), wideTo->c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    });
  }

  bool HasFilePrimitives() const noexcept override { return true; }

  NewName CreateNewFile(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    file.reset();
    const auto wide = NativePath(path);
    if (path.empty() || !wide)
      return NewName::Failed;
    Handle h;
    if (!RetryingOn(path, [&] {
          h = Handle(::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
          return h.valid();
        })) {
      const DWORD error = ::GetLastError();
      return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewName::Taken
                                                                         : NewName::Failed;
    }
    try {
      file = std::make_unique<WindowsWritableFile>(std::move(h));
    } catch (...) {
      return NewName::Failed;
    }
    return NewName::Made;
  }

  NewName CreateCopy(const std::string& path, const ReadableFile& from,
                     std::unique_ptr<WritableFile>& file) override {
    file.reset();
    const auto wide = NativePath(path);
    if (path.empty() || !wide)
      return NewName::Failed;
    try {
      if (const auto* windows = dynamic_cast<const WindowsReadableFile*>(&from)) {
        Handle copied;
        switch (CopyBySystem(*windows, *wide, copied)) {
        case SystemCopy::Made:
          file = std::make_unique<WindowsWritableFile>(std::move(copied));
          return NewName::Made;
        case SystemCopy::Taken:
          return NewName::Taken;
        case SystemCopy::Refused:
          break;
        }
      }
      const NewName made = CreateNewFile(path, file);
      if (made != NewName::Made)
        return made;
      const WritePiece whole{{}, &from, 0, from.Size()};
      if (file->Write({&whole, 1}) && file->Seek(0))
        return NewName::Made;
    } catch (...) {
    }
    file.reset();
    ::DeleteFileW(wide->c_str());
    return NewName::Failed;
  }

  // Written over from the start and then cut at its new end, rather than emptied first: a file
  // that a reader has mapped into memory may be extended but not cut below the mapping.
  std::unique_ptr<WritableFile> OpenForRewrite(const std::string& path) override {
    if (path.empty() || IsUntouchableFile(path))
      return nullptr;
    Handle h = OpenPlainFile(path, GENERIC_WRITE);
    if (!h.valid())
      return nullptr;
    try {
      return std::make_unique<WindowsWritableFile>(std::move(h));
    } catch (...) {
      return nullptr;
    }
  }

  NewName LinkToNew(const std::string& from, const std::string& to) override {
    if (from.empty() || to.empty() || !OpenPlainFile(from, GENERIC_READ).valid())
      return NewName::Failed;
    const auto wideFrom = NativePath(from);
    const auto wideTo = NativePath(to);
    if (!wideFrom || !wideTo)
      return NewName::Failed;
    if (RetryingOn(from, [&] {
          return ::CreateHardLinkW(wideTo->c_str(), wideFrom->c_str(), nullptr) != 0;
        }))
      return NewName::Made;
    const DWORD error = ::GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? NewName::Taken
                                                                       : NewName::Failed;
  }

  bool SameFile(const std::string& a, const std::string& b) override {
    const Handle x = OpenPlainFile(a, GENERIC_READ);
    const Handle y = OpenPlainFile(b, GENERIC_READ);
    return x.valid() && y.valid() && OneFile(x.get(), y.get());
  }

  EntryKind Kind(const std::string& path) override {
    if (path.empty())
      return EntryKind::Missing;
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = ::GetLastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryKind::Missing
                                                                            : EntryKind::Unknown;
    }
    if (Has(a, FILE_ATTRIBUTE_REPARSE_POINT))
      return EntryKind::Link;
    if (Has(a, FILE_ATTRIBUTE_DIRECTORY))
      return EntryKind::Folder;
    if (Has(a, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
      return EntryKind::Missing;
    if (Has(a, FILE_ATTRIBUTE_DEVICE))
      return EntryKind::Other;
    return EntryKind::File;
  }

  // Each folder is opened as itself, through a link if it is one, and the two are compared by
  // volume and file index: one folder however its paths are spelled.
  bool SameFolder(const std::string& a, const std::string& b) override {
    const auto open = [](const std::string& path) {
      const auto wide = NativePath(path);
      if (!wide)
        return Handle();
      return Handle(::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    };
    const Handle x = open(a), y = open(b);
    BY_HANDLE_FILE_INFORMATION ix{}, iy{};
    return x.valid() && y.valid() && ::GetFileInformationByHandle(x.get(), &ix) &&
           ::GetFileInformationByHandle(y.get(), &iy) &&
           Has(ix.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY) &&
           Has(iy.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY) && OneFile(x.get(), y.get());
  }

  std::unique_ptr<HeldFolder> HoldFolder(const std::string& path, bool wholeTree) override {
    (void)wholeTree;
    std::string folder = path;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
      folder.pop_back();
    const auto wide = NativePath(folder);
    if (!wide)
      return nullptr;
    // The first folder (the workspace) is the user's choice and may be reached through a link.
    const bool inHeld = ParentHeld(folder);
    Handle h;
    RetryingOnFolder([&] {
      h = Handle(::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS |
                                   (inHeld ? FILE_FLAG_OPEN_REPARSE_POINT : DWORD{0}),
                               nullptr));
      return h.valid();
    });
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.valid() || !::GetFileInformationByHandle(h.get(), &info) ||
        !Has(info.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY) ||
        (inHeld && Has(info.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT)))
      return nullptr;
    try {
      return std::make_unique<WindowsHeldFolder>(folder, std::move(h));
    } catch (...) {
      return nullptr;
    }
  }

  // A folder that holds only files this process has deleted, still open elsewhere, is waited
  // for as a hold is (DeletedFiles); one that holds anything else is refused at once.
  bool DeleteFolder(const std::string& path) override {
    const auto wide = NativePath(path);
    return wide && IsFolder(Attributes(path)) &&
           Noted(RetryingWhile([&] { return ::RemoveDirectoryW(wide->c_str()) != 0; },
                               [&](DWORD error) {
                                 return Transient(error) ||
                                        (error == ERROR_DIR_NOT_EMPTY && OnlyDeletedFilesIn(path));
                               }));
  }

  std::uint64_t Failures(FailureCause cause) const noexcept override {
    return cause == FailureCause::DiskFull ? diskFull.load() : readOnlyVolume.load();
  }

  std::optional<std::vector<std::string>> ListFolder(const std::string& path) override {
    if (!IsFolder(Attributes(path)))
      return std::nullopt;
    const auto wide = NativePath(path + "/*");
    if (!wide)
      return std::nullopt;
    WIN32_FIND_DATAW entry{};
    HANDLE find = ::FindFirstFileExW(wide->c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_NOT_FOUND)
        return std::vector<std::string>{};
      return std::nullopt;
    }
    std::optional<std::vector<std::string>> names;
    try {
      names.emplace();
      do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..")
          names->push_back(Narrow(name));
      } while (::FindNextFileW(find, &entry));
      if (::GetLastError() != ERROR_NO_MORE_FILES)
        names.reset();
    } catch (...) {
      names.reset();
    }
    ::FindClose(find);
    return names;
  }

  bool FlushFile(const std::string& path) override {
    Handle h = OpenPlainFile(path, GENERIC_WRITE);
    return h.valid() && Noted(::FlushFileBuffers(h.get()));
  }

  // A folder opened for writing takes FlushFileBuffers as a file does: NTFS, ReFS, FAT and exFAT
  // then write the folder's entries (a delete as much as a rename) and have the disk flush its
  // cache. Where the folder cannot be opened so, or its file system takes no such flush (some
  // network shares), what is left are the renames made with MOVEFILE_WRITE_THROUGH.
  bool FlushFolder(const std::string& path) override {
    if (!IsFolder(Attributes(path)))
      return false;
    const auto wide = NativePath(path);
    if (!wide)
      return false;
    const Handle h(::CreateFileW(wide->c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid())
      return true;
    if (::FlushFileBuffers(h.get()))
      return true;
    const DWORD error = ::GetLastError();
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_PARAMETER || error == ERROR_ACCESS_DENIED || Noted(false);
  }

  std::shared_ptr<const ReadableFile> OpenForReading(const std::string& path) override {
    Handle h = OpenPlainFile(path, GENERIC_READ);
    if (!h.valid())
      return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info))
      return nullptr;
    try {
      auto file = std::make_shared<WindowsReadableFile>(h.get(), info);
      h.release();
      return file;
    } catch (...) {
      return nullptr;
    }
  }

  // Asked for what a rename or a delete needs (DELETE access), then for what a write in place
  // needs: each refused only by a handle whose share mode leaves that out.
  OpenElsewhere HeldOpen(const std::string& path) override {
    const auto wide = NativePath(path);
    if (!wide)
      return OpenElsewhere::No;
    const auto refused = [&](DWORD access) {
      Handle h(::CreateFileW(wide->c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      return !h.valid() && RefusedBySharing(::GetLastError());
    };
    if (!refused(DELETE))
      return OpenElsewhere::No;
    return refused(GENERIC_WRITE) ? OpenElsewhere::NoWrite : OpenElsewhere::SharesWrite;
  }

  std::vector<std::string> ProgramsUsing(const std::string& path) override {
    const auto wide = NativePath(path);
    return wide ? ProgramsUsingFile(*wide) : std::vector<std::string>{};
  }
};

} // namespace

FileSystem& WindowsFileSystem() {
  static Windows windows;
  return windows;
}

FileSystem& NativeFileSystem() {
  return WindowsFileSystem();
}

} // namespace platform
