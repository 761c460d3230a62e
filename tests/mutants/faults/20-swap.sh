# The way back: a change to a layer is undone, or finished, by the run after one that died.

# Both halves of "no way back": the old files are never moved aside (the new ones are renamed
# over them), and nothing ever undoes or tidies a change.
fault 2a "new files renamed over the old one by one; Recover does nothing" \
  "run_faults_test crash_steps_test crash_test registration_safety_test"
mutant_2a() {
  put_in_place_directly
  subst driver/LayerSwap.cpp \
    $'bool LayerSwap::Recover() {\n' \
    $'bool LayerSwap::Recover() {\n  return true;\n'
}

# The same, but runs still tidy up after themselves (markers, staged and replaced folders, and
# leftovers go as before), so that the normal run looks exactly right and only a step that
# fails or a run that dies can show the missing way back.
fault 2b "as 2a, but Recover still tidies; it never undoes a change" \
  "run_faults_test crash_steps_test crash_test registration_safety_test"
mutant_2b() {
  put_in_place_directly
  local tidy_only
  tidy_only=$(cat <<'CPP'
  bool settled = true;
  for (const Step step : {Step::OldOut, Step::NewIn, Step::InPlace})
    fs.DeleteFile(MarkerPath(step));
  if (true) {
    settled = RemoveAsides() && Empty(replaced_, replaced);
  } else if (inPlace == EntryKind::File) {
CPP
)
  subst driver/LayerSwap.cpp \
    $'  bool settled = true;\n  if (inPlace == EntryKind::File) {\n' \
    "$tidy_only"$'\n'
}
put_in_place_directly() {
  # The old files stay where they are ...
  subst driver/LayerSwap.cpp \
    '    if (kind != EntryKind::File || !MoveIn(userFolder_ + name, AsidePath(name))) {' \
    '    if (kind != EntryKind::File) {'
  # ... and the new ones are renamed over them one by one.
  subst driver/LayerSwap.cpp \
    '    if (!MoveIn(staged + name, userFolder_ + name)) {' \
    '    if (!fs.Rename(staged + name, userFolder_ + name)) {'
}
