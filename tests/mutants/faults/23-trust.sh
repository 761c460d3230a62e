# The run's own files are never hidden from it, and the folders it works in are its own.

fault 23e "Windows: the change markers' names begin with \".\" again (hidden under Wine)" \
  "win:windows_hidden_dot_files_test"
mutant_23e() {
  subst driver/LayerSwap.cpp \
    '  return {Layer() + "-change-1-old-out", Layer() + "-change-2-new-in",' \
    '  return {"." + Layer() + "-change-1-old-out", "." + Layer() + "-change-2-new-in",'
  subst driver/LayerSwap.cpp \
    '          Layer() + "-change-3-in-place"};' \
    '          "." + Layer() + "-change-3-in-place"};'
  subst driver/LayerSwap.cpp \
    '    name.insert(0, ".");' \
    '    name.insert(0, "old");'
}

fault 23f "every folder trusted, whoever owns it or may write in it" \
  "posix_ownership_test"
mutant_23f() {
  subst platform/PosixFileSystem.cpp \
    $'    if (st.st_uid != ::geteuid() && st.st_uid != 0)\n      return FolderTrust::OtherOwner;' \
    '    return FolderTrust::Trusted;'
}

fault 23g "a copied file keeps the mode of the file it was copied from (0666), not the umask's" \
  "posix_ownership_test:Ownership.FilesTheRunMakesTakeItsUmask"
mutant_23g() {
  subst platform/PosixFileSystem.cpp \
    '    bool ok = !made_ || ::fchmod(fd_, DefaultFileMode()) == 0 || ModeNotNeeded(fd_);' \
    '    bool ok = !made_ || ::fchmod(fd_, 0666) == 0 || ModeNotNeeded(fd_);'
}
