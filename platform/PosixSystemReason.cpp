/*
 * Turns an errno value into words for the user. The value is first mapped to a Reason, several
 * values sharing one where the user need not tell them apart, and the shared table then gives the
 * text in the user's language. A value without a Reason falls back to strerror.
 */
#include <cerrno>
#include <cstring>

#include "platform/SystemReason.h"

namespace platform {
namespace {

// The common errno values; Reason::Count for the others.
Reason ReasonOfErrno(int code) noexcept {
  switch (code) {
  case ENOENT:
    return Reason::NotFound;
  case EACCES:
  case EPERM:
    return Reason::NoPermission;
  case ENOSPC:
    return Reason::DiskFull;
#if defined(EDQUOT)
  case EDQUOT:
    return Reason::QuotaExceeded;
#endif
  case EROFS:
    return Reason::ReadOnlyDisk;
  case EEXIST:
    return Reason::AlreadyExists;
  case ENOTDIR:
    return Reason::NotAFolder;
  case EISDIR:
    return Reason::IsAFolder;
  case ELOOP:
    return Reason::TooManyLinks;
  case EBUSY:
  case ETXTBSY:
    return Reason::InUse;
  case EIO:
    return Reason::InputOutput;
  case ENAMETOOLONG:
    return Reason::NameTooLong;
  case EMFILE:
  case ENFILE:
    return Reason::TooManyOpen;
  case ENOMEM:
    return Reason::OutOfMemory;
  case EFBIG:
    return Reason::FileTooLarge;
  case EILSEQ:
    return Reason::InvalidName;
  case ENOTEMPTY:
    return Reason::FolderNotEmpty;
  case EXDEV:
    return Reason::OtherDevice;
#if defined(ESTALE)
  case ESTALE:
    return Reason::Stale;
#endif
  default:
    return Reason::Count;
  }
}

} // namespace

// The code comes by value, so calls made here cannot disturb it. EPERM, for example, becomes
// NoPermission and then "permission denied" in English.
std::string ErrnoReason(int code) {
  const Reason reason = ReasonOfErrno(code);
  if (reason != Reason::Count)
    return std::string(ReasonText(reason, UserReadsJapanese()));
  return std::strerror(code);
}

} // namespace platform
