#pragma once
// Why a call to the system failed, worded for the person who reads the message, in the language
// the user reads: the common causes (a file that is not there, no permission, a full disk...)
// from one table in English and Japanese on both platforms, so that a Japanese message never
// ends in an English reason; any other cause as the system words it.

#include <string>
#include <string_view>

namespace platform {

/// The common causes of a failed file operation.
enum class Reason {
  NotFound,       ///< ENOENT; ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
  NoPermission,   ///< EACCES, EPERM; ERROR_ACCESS_DENIED
  DiskFull,       ///< ENOSPC; ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL
  QuotaExceeded,  ///< EDQUOT; ERROR_DISK_QUOTA_EXCEEDED
  ReadOnlyDisk,   ///< EROFS; ERROR_WRITE_PROTECT
  AlreadyExists,  ///< EEXIST; ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS
  NotAFolder,     ///< ENOTDIR; ERROR_DIRECTORY
  IsAFolder,      ///< EISDIR
  TooManyLinks,   ///< ELOOP; ERROR_CANT_RESOLVE_FILENAME
  InUse,          ///< EBUSY, ETXTBSY; ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION
  InputOutput,    ///< EIO; ERROR_CRC, ERROR_IO_DEVICE, ERROR_NOT_READY
  NameTooLong,    ///< ENAMETOOLONG; ERROR_FILENAME_EXCED_RANGE
  TooManyOpen,    ///< EMFILE, ENFILE; ERROR_TOO_MANY_OPEN_FILES
  OutOfMemory,    ///< ENOMEM; ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY
  FileTooLarge,   ///< EFBIG; ERROR_FILE_TOO_LARGE
  InvalidName,    ///< EILSEQ; ERROR_INVALID_NAME
  FolderNotEmpty, ///< ENOTEMPTY; ERROR_DIR_NOT_EMPTY
  OtherDevice,    ///< EXDEV; ERROR_NOT_SAME_DEVICE
  Stale,          ///< ESTALE: a network file that the server no longer has
  Count           ///< not a reason: how many there are
};

/// The words for `reason`, in Japanese when `japanese`, else in English (ASCII). Empty for
/// Reason::Count.
std::string_view ReasonText(Reason reason, bool japanese) noexcept;

/// Which language the locale variables LC_ALL, LC_MESSAGES and LANG (each may be null) ask
/// for: the first that is set and non-empty decides, Japanese when it starts with "ja" (as
/// "ja_JP.UTF-8" or "ja"); false when it does not or when none is set.
bool LocaleIsJapanese(const char* lcAll, const char* lcMessages, const char* lang) noexcept;

/// Whether the user reads Japanese: the locale variables of this process when one is set,
/// else the system's own setting (UserInterfaceIsJapanese).
bool UserReadsJapanese() noexcept;

/// The reason for the errno value `code`, in the user's language: a common cause from the
/// table, another as strerror words it. POSIX only (Windows: ErrorText in WindowsApi.h).
std::string ErrnoReason(int code);

} // namespace platform
