# Volumes and shares that fall short of a local Linux disk: no modes, no folder flushes, a full
# disk, a read-only file in make-template's way, a lock wait read from the environment.

fault 27a "FAT: a new file whose mode the volume will not set counts as not written" \
  "posix_volumes_test"
mutant_27a() {
  subst platform/PosixFileSystem.cpp \
    '    bool ok = !made_ || ::fchmod(fd_, DefaultFileMode()) == 0 || ModeNotNeeded(fd_);' \
    '    bool ok = !made_ || ::fchmod(fd_, DefaultFileMode()) == 0 || (static_cast<void>(&ModeNotNeeded), false);'
}

fault 27b "a folder flush the file system cannot do on its own fails the run" \
  "posix_volumes_test"
mutant_27b() {
  subst platform/PosixFileSystem.cpp \
    '  return errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP;' \
    '  return false;'
}

fault 27c "a full disk is not named: the message says only which step failed" \
  "posix_volumes_test failure_causes_test"
mutant_27c() {
  subst driver/FailureMark.cpp \
    '  if (fs_.Failures(FailureCause::DiskFull) != diskFull_)' \
    '  if (false)'
}

fault 27d "the platform does not count a write that found the disk full" \
  "posix_volumes_test"
mutant_27d() {
  subst platform/PosixFileSystem.cpp \
    '  if (error == ENOSPC || error == EDQUOT)' \
    '  if (false)'
}

fault 27e "make-template replaces a read-only file of the template" \
  "make_template_faults_test"
mutant_27e() {
  subst tools/make-template/TemplateFiles.cpp \
    '    if (const std::string path = root + "/" + file.first; fs.IsReadOnly(path)) {' \
    '    if (const std::string path = root + "/" + file.first; (static_cast<void>(path), false)) {'
}

fault 27f "a lock wait the environment gives that means nothing is taken as the default" \
  "folder_lock_test"
mutant_27f() {
  subst driver/LockWait.cpp \
    '  if (error != std::errc() || at != end || seconds < 0 || seconds > kLongestLockWaitSeconds) {' \
    '  if (error != std::errc() || at != end || seconds < 0 || seconds > kLongestLockWaitSeconds) {
    return platform::kDefaultLockWait;'
}

fault 27g "a lock the file system says yes to but keeps nowhere is trusted" \
  "posix_volumes_test"
mutant_27g() {
  subst platform/PosixFolderLock.cpp \
    '      result_.outcome = SeenElsewhere(fd_) ? LockOutcome::Locked : LockOutcome::Unsupported;' \
    '      result_.outcome = (static_cast<void>(&SeenElsewhere), LockOutcome::Locked);'
}
