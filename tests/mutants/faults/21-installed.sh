# Where an installed program works, and the copy of the template it makes for each user.

fault 21a "the user's data folder taken although the program folder is writable and holds the template" \
  "posix_workspace_location_test"
mutant_21a() {
  subst driver/WorkspaceLocation.cpp \
    '  if (hasOwnTemplate && platform::FolderWritable(programFolder))' \
    '  if (hasOwnTemplate && false)'
}

fault 21b "a link at the workspace's NewData taken as the template" \
  "posix_workspace_location_test"
mutant_21b() {
  subst driver/WorkspaceLocation.cpp \
    '  if (kind == EntryKind::Folder)
    return true;' \
    '  if (kind == EntryKind::Folder || kind == EntryKind::Link)
    return true;'
}

fault 21c "a workspace in the data folder that others may write to is used" \
  "posix_workspace_location_test"
mutant_21c() {
  subst driver/WorkspaceLocation.cpp \
    '  if (!platform::FolderIsPrivate(workspace)) {' \
    '  if (false) {'
}

fault 21d "the template copied straight into NewData/, not made aside and renamed into place" \
  "posix_workspace_location_test"
mutant_21d() {
  subst driver/WorkspaceLocation.cpp \
    '  const std::string copy = platform::MakeUniqueFolder(workspace + "/.NewData-");' \
    '  const std::string copy = platform::MakePrivateFolder(target) ? target : std::string();'
}

fault 21e "an optional template file that cannot be looked at taken as absent, left out of the copy" \
  "posix_workspace_location_test"
mutant_21e() {
  subst driver/WorkspaceLocation.cpp \
    '    if (!required && fs.Kind(from) == EntryKind::Missing)' \
    '    if (!required && !fs.PlainFileExists(from))'
}
