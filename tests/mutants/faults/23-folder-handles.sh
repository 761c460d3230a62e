# The run's folders are held open and worked in through their handles: a folder operation done
# by path instead would follow a link another process swapped in.

fault 23h "folder operations by path: held folders' handles never used" \
  "posix_race_test posix_held_folders_test"
mutant_23h() {
  subst platform/PosixFileSystem.cpp \
    '  const std::string folder = slash == 0 ? std::string("/") : whole.substr(0, slash);' \
    $'  place.name = whole;\n  return place;\n  const std::string folder = slash == 0 ? std::string("/") : whole.substr(0, slash);'
  subst platform/PosixFileSystem.cpp \
    $'    if ((*it)->path == folder)\n      return (*it)->fd;' \
    $'    if (false)\n      return (*it)->fd;'
}

fault 23i "a folder below Temp/ that the run does not hold is worked in by its path" \
  "posix_held_folders_test"
mutant_23i() {
  subst platform/PosixFileSystem.cpp \
    '      place.refused = true;' \
    '      place.refused = false;'
}

fault 23j "the template is read by its path before its folder is held" \
  "registration_safety_test:*TemplateIsReadFromTheFolderTheRunHolds*"
mutant_23j() {
  subst driver/Registrar.cpp \
    '  if (!workspace_.HoldTemplate(why))' \
    '  if (false)'
}
