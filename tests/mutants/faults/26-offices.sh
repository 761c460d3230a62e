# Windows as offices run it: one spelling per user, paths checked before anything is made,
# warnings shown only once the user's folder is let go.

fault 26a "a second spelling of a user's name reaches the existing user's folder" \
  "user_spelling_test:*AnotherSpelling*"
mutant_26a() {
  subst driver/Workspace.cpp \
    '  if (const auto other = OtherSpelling(fs_, root_, user); !other.empty()) {' \
    '  if (const auto other = std::string(); !other.empty()) {'
}

fault 26b "a user's folder whose paths are too long is made and left behind" \
  "user_spelling_test:*TooLong*"
mutant_26b() {
  subst driver/Workspace.cpp \
    '  if (!platform::PathFits(LongestPathInside(userFolder_))) {' \
    '  if (LongestPathInside(userFolder_).empty()) {'
}

fault 26c "a warning is shown while the user's folder is still locked" \
  "warning_lock_test"
mutant_26c() {
  subst driver/Registrar.cpp \
    '  workspace_.CloseUser();
  userOpen_ = false;' \
    '  // the folder stays locked'
}

fault 26w "Windows: a warning with no standard error is a box even where no one can see it" \
  "win:windows_messages_test"
mutant_26w() {
  subst platform/WindowsNativeMessage.cpp \
    '  if (!visible)
    return;' \
    '  // a box wherever there is no standard error'
}

fault 26x "Windows: messages to a file or a pipe in UTF-8 whatever the ANSI code page" \
  "win:windows_code_page_test"
mutant_26x() {
  subst platform/WindowsStandardStreams.cpp \
    '  if ((asked && *asked == "1") || codePage == CP_UTF8 || text.size() > INT_MAX)' \
    '  if (true || (asked && *asked == "1") || codePage == CP_UTF8 || text.size() > INT_MAX)'
}

fault 26r "Windows: a file operation fails at once on another program's passing hold" \
  "win:windows_transient_holds_test"
mutant_26r() {
  subst platform/WindowsRetry.h \
    '    if (!passing(error) || waited >= kRetryMilliseconds) {' \
    '    if (true || !passing(error) || waited >= kRetryMilliseconds) {'
}

fault 26l "a leftover temporary file that cannot be removed blocks every later run" \
  "leftovers_test win:windows_transient_holds_test"
mutant_26l() {
  subst driver/LayerSwap.cpp \
    '      if (leftover && !RemoveName(fs, folder + name) && work && IsWorkingCopy(name))
        removed = false;' \
    '      if (leftover)
        removed = RemoveName(fs, folder + name) && removed;'
}

fault 26d "Windows: a full disk is not counted, and the message does not say so" \
  "win:windows_volumes_test"
mutant_26d() {
  subst platform/WindowsFileSystem.cpp \
    '  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == kDiskQuotaExceeded)
    ++diskFull;' \
    '  if (false)
    ++diskFull;'
}

fault 26v "Windows: a write-protected volume is not counted" \
  "win:windows_volumes_test"
mutant_26v() {
  subst platform/WindowsFileSystem.cpp \
    '  else if (error == ERROR_WRITE_PROTECT)
    ++readOnlyVolume;' \
    '  else if (false)
    ++readOnlyVolume;'
}

fault 26k "Windows: the lock file is not opened while another program looks at it" \
  "win:windows_transient_holds_test"
mutant_26k() {
  subst platform/WindowsFolderLock.cpp \
    '    if (!RetryingOnFile(*path, [&] {' \
    '    if (![&] {'
  subst platform/WindowsFolderLock.cpp \
    '          return h != INVALID_HANDLE_VALUE;
        }))' \
    '          return h != INVALID_HANDLE_VALUE;
        }())'
}

fault 26s "Windows: the scratch file is not opened while another program looks at it" \
  "win:windows_transient_holds_test"
mutant_26s() {
  subst platform/WindowsScratchFile.cpp \
    '  if (!RetryingOnFile(name, [&] {' \
    '  if (![&] {'
  subst platform/WindowsScratchFile.cpp \
    '        return file != INVALID_HANDLE_VALUE;
      })) {' \
    '        return file != INVALID_HANDLE_VALUE;
      }()) {'
}

fault 26f "Windows: a folder whose deleted files are still open elsewhere is not removed" \
  "win:windows_transient_holds_test"
mutant_26f() {
  subst platform/WindowsFileSystem.cpp \
    '(error == ERROR_DIR_NOT_EMPTY && OnlyDeletedFilesIn(path))' \
    '(error == ERROR_DIR_NOT_EMPTY && false && OnlyDeletedFilesIn(path))'
}

fault 26g "Windows: removing a folder that holds a file that stays waits as for a hold" \
  "win:windows_transient_holds_test"
mutant_26g() {
  subst platform/WindowsFileSystem.cpp \
    '(error == ERROR_DIR_NOT_EMPTY && OnlyDeletedFilesIn(path))' \
    '(error == ERROR_DIR_NOT_EMPTY || OnlyDeletedFilesIn(path))'
}

fault 26y "Windows: the batch converters' bad lines in UTF-8 whatever the ANSI code page" \
  "win:windows_code_page_test"
mutant_26y() {
  subst tools/batch/Pieces.cpp \
    '#include <algorithm>' \
    '#include <algorithm>
#include <cstdio>'
  subst tools/batch/Pieces.cpp \
    '    platform::WriteStandardError(piece.errors);' \
    '    std::fwrite(piece.errors.data(), 1, piece.errors.size(), stderr);'
}
