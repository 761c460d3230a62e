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
