# The file seam as primitives: the write policies built once on them, the twin that fails each
# primitive step, and the power-cut model that follows them.

fault 23v "the replace policy renames even when a write failed" \
  "file_policies_test:FilePolicies.EveryFailedStep*"
mutant_23v() {
  subst platform/FileSystem.cpp \
    '  ok = file->Close() && ok;' \
    '  ok = file->Close();'
}

fault 23w "the temporary is not removed on failure" \
  "file_policies_test:FilePolicies.EveryFailedStep*"
mutant_23w() {
  subst platform/FileSystem.cpp \
    '  ok = ok && Rename(temp, target);
  if (!ok)
    DeleteFile(temp);' \
    '  ok = ok && Rename(temp, target);'
}

fault 23x "a create whose answer was lost leaves its file behind" \
  "file_policies_test:FilePolicies.EveryFailedStep*"
mutant_23x() {
  subst platform/FileSystem.cpp \
    '      if (made != NewName::Taken) {
        DeleteFile(temp);
        return false;' \
    '      if (made != NewName::Taken) {
        return false;'
}

fault 23y "the twin does not forward RenameToNew" \
  "file_policies_test:FilePolicies.TheTwinRenames*"
mutant_23y() {
  subst tests/support/FaultInjectingFileSystem.h \
    '  bool RenameToNew(const std::string& from, const std::string& to) override;' \
    '  bool RenameToNewUnused(const std::string& from, const std::string& to);'
  subst tests/support/FaultInjectingFileSystem.cpp \
    'bool FaultInjectingFileSystem::RenameToNew(' \
    'bool FaultInjectingFileSystem::RenameToNewUnused('
}

fault 23z "the power-cut model takes no flush through an open file" \
  "posix_power_cut_test:Model/*"
mutant_23z() {
  subst tests/support/PosixPowerCut.cpp \
    '  if ((op.name == "FlushFile" || op.name == "FlushOpenFile") && done) {' \
    '  if (op.name == "FlushFile" && done) {'
}

# Flushes waited for together: each target's failure is told, and each is flushed as what it is.
fault 23fa "FlushAll on POSIX leaves the caller's own flush out of its answer" \
  "PosixFileSystem_test:FlushAll.*"
mutant_23fa() {
  subst platform/PosixFileSystem.cpp \
    '    return std::all_of(targets.begin(), targets.end(),' \
    '    return std::all_of(targets.begin(), targets.end() - !targets.empty(),'
}

fault 23fb "FlushAll on POSIX flushes a folder as a file" \
  "PosixFileSystem_test:FlushAll.*"
mutant_23fb() {
  subst platform/PosixFileSystem.cpp \
    '        open[i].fd = OpenForFlush(targets[i].path, targets[i].folder, open[i].opened);' \
    '        open[i].fd = OpenForFlush(targets[i].path, false, open[i].opened);'
}

fault 23fc "the default FlushAll stops at the first flush that fails" \
  "PosixFileSystem_test:FlushAll.*"
mutant_23fc() {
  subst platform/FileSystem.cpp \
    '    target.flushed = target.folder ? FlushFolder(target.path) : FlushFile(target.path);
    all = target.flushed && all;' \
    '    target.flushed = all && (target.folder ? FlushFolder(target.path) : FlushFile(target.path));
    all = target.flushed && all;'
}
