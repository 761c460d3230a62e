# Runs for one user take turns under a lock on the user's folder.

fault 1 "no per-user lock: FolderLock takes no flock, still says locked" \
  "concurrency_test*3"
mutant_1() {
  subst platform/PosixFolderLock.cpp \
    '    rc = ::flock(fd, LOCK_EX);' \
    '    rc = 0;  // no lock taken'
}

fault 1w "Windows: no per-user lock: LockFileEx never called, still says locked" \
  "win:concurrency_test*2"
mutant_1w() {
  subst platform/WindowsFolderLock.cpp \
    '        !::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {' \
    '        (static_cast<void>(whole), false)) { // no lock taken'
}
