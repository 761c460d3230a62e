# The zone setting: read only from a plain file of the workspace's owners, strictly, and never
# over -z; and a caller's guess at an option is not taken for a user.

fault 41a "a link at the settings file's name is taken for no file (zone 7), not refused" \
  "zone_setting_test:ZoneSetting.OnlyAPlainFileOfTheWorkspacesOwnersIsRead"
mutant_41a() {
  subst driver/ZoneSetting.cpp \
    $'  case platform::EntryKind::Missing:\n    return true;' \
    $'  case platform::EntryKind::Missing:\n  case platform::EntryKind::Link:\n    return true;'
}

fault 41b "a settings file others may write is read" \
  "zone_setting_test:ZoneSetting.OnlyAPlainFileOfTheWorkspacesOwnersIsRead"
mutant_41b() {
  subst driver/ZoneSetting.cpp \
    '      fs.TrustOfFile(file) != platform::FolderTrust::Trusted)' \
    '      false)'
}

fault 41c "a line of the settings file that is no setting is ignored" \
  "zone_setting_test:ZoneSetting.TheFileGivesTheZoneOrIsRefusedNamingIt"
mutant_41c() {
  subst driver/ZoneSetting.cpp \
    '    if (equals == std::string_view::npos || !SameLetters(Trim(line.substr(0, equals)), "zone"))' \
    '    if (equals == std::string_view::npos || !SameLetters(Trim(line.substr(0, equals)), "zone"))
      continue;
    if (false)'
}

fault 41d "the workspace's zone wins over register-points -z" \
  "zone_setting_test:ZoneSetting.RegisterPointsTakesTheWorkspacesZoneUnlessToldAnother"
mutant_41d() {
  subst driver/RegisterPoints.cpp \
    '  if (ZoneInForce setting; !options->zoneGiven) {' \
    '  if (ZoneInForce setting; true) {'
}

fault 41e "register-point takes a first word like \"-z\" for a user" \
  "zone_setting_test:CommandLineSlips.*"
mutant_41e() {
  subst driver/basMain.cpp \
    "    if (!words.empty() && words[0].starts_with('-') && words[0] != \"--help\" && words[0] != \"-h\" &&" \
    "    if (false && words[0] != \"--help\" && words[0] != \"-h\" &&"
}

fault 41f "register-point ignores the zone setting: always zone 7" \
  "zone_setting_test:ZoneSetting.RegisterPointTakesItsZoneFromTheWorkspace"
mutant_41f() {
  subst driver/basMain.cpp \
    'B, L, Gamma, zone.zone);' \
    'B, L, Gamma, 7);'
}

fault 41g "the system's reason for a failure to open is in the C library's English again" \
  "messages_language_test:MessagesLanguage.*"
mutant_41g() {
  subst platform/PosixStandardStreams.cpp \
    $'  if (fd < 0) {\n    error_ = ErrnoReason(errno);' \
    $'  if (fd < 0) {\n    error_ = std::strerror(errno);'
}

fault 41h "Windows: the common causes worded by FormatMessage again, not from the table" \
  "win:messages_language_test"
mutant_41h() {
  subst platform/WindowsText.cpp \
    '  if (const Reason reason = ReasonOfError(code); reason != Reason::Count)' \
    '  if (const Reason reason = ReasonOfError(code); false && reason != Reason::Count)'
}

fault 41i "the help makes an installed program's workspace" \
  "zone_setting_test:ZoneSetting.HelpOfAnInstalledProgramMakesNoWorkspace"
mutant_41i() {
  subst driver/ZoneSetting.cpp \
    '  const std::string root = Workspace::Locate(fs, programFolder, why, false);' \
    '  const std::string root = Workspace::Locate(fs, programFolder, why, true);'
}
