# Runs for one user take turns under a lock on the user's folder's lock file.

fault 1 "no per-user lock: FolderLock takes no byte-range lock, still says locked" \
  "concurrency_test*3 folder_lock_test"
mutant_1() {
  subst platform/PosixFolderLock.cpp \
    '    if (::fcntl(fd_, F_OFD_SETLK, &range) == 0) {' \
    '    if ((static_cast<void>(range), true)) { // no lock taken'
}

fault 1b "the lock wait is not bounded: a busy lock is waited for as long as it lasts" \
  "folder_lock_test"
mutant_1b() {
  subst platform/PosixFolderLock.cpp \
    '    if (error != EINTR && now >= deadline) {' \
    '    if (error != EINTR && now >= deadline + std::chrono::seconds(30)) {'
}

fault 1w "Windows: no per-user lock: LockFileEx never called, still says locked" \
  "win:concurrency_test*2 win:folder_lock_test"
mutant_1w() {
  subst platform/WindowsFolderLock.cpp \
    '      if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {' \
    '      if ((static_cast<void>(at), true)) { // no lock taken'
}
