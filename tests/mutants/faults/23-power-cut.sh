# A power cut at any step: the journal is on the disk before the first move, and the mark that
# the new layer is in place before the run says it registered.

fault 23a "the change marker is not flushed before the first file moves" \
  "posix_power_cut_test:*Sweep*/RegisterPointEarlierLayer*"
mutant_23a() {
  subst driver/LayerSwap.cpp \
    '  durable.push_back({MarkerPath(Step::OldOut)});' \
    ''
}

fault 23b "the user's folder is flushed before the in-place mark, not after it" \
  "posix_power_cut_test:*Sweep*/RegisterPointEarlierLayer*"
mutant_23b() {
  subst driver/LayerSwap.cpp \
    $'  if (!Advance(Step::NewIn, Step::InPlace)) {\n    return fail(texts::Say(texts::Key::CannotWriteIn, {userFolder_}));\n  }\n  if (!fs.FlushFolder(WithoutSlash(userFolder_))) {\n    return fail(texts::Say(texts::Key::CannotFlush, {userFolder_}));\n  }\n' \
    $'  if (!fs.FlushFolder(WithoutSlash(userFolder_))) {\n    return fail(texts::Say(texts::Key::CannotFlush, {userFolder_}));\n  }\n  if (!Advance(Step::NewIn, Step::InPlace)) {\n    return fail(texts::Say(texts::Key::CannotWriteIn, {userFolder_}));\n  }\n'
}

# The power-cut mode of the test twin cut short: the sweep would then pass whatever the swap
# did, so the model's own cases must notice.
fault 23c "power-cut mode cut short: only the state that keeps the least" \
  "posix_power_cut_test"
mutant_23c() {
  subst tests/support/PosixPowerCut.cpp \
    '  return trees_.size() - durable_;' \
    '  return 1;'
}

fault 23d "power-cut mode cut short: a file's unflushed content survives the cut" \
  "posix_power_cut_test"
mutant_23d() {
  subst tests/support/PosixPowerCut.cpp \
    '    entry.generation = it != known.end() ? it->second : ++generations_[entry.inode];' \
    $'    entry.generation = it != known.end() ? it->second : ++generations_[entry.inode];\n    if (!entry.folder)\n      flushed_[{entry.inode, entry.generation}] = testing_support::ReadBytes(root_ + "/" + path);'
}

fault 23fd "the new files are left out of the flushes before the first move" \
  "posix_power_cut_test:*Sweep*/RegisterPointEarlierLayer* registration_safety_test:RegistrationSafety.ARegistrationIsOnTheDisk*"
mutant_23fd() {
  subst driver/LayerSwap.cpp \
    '    durable.push_back({staged + name});' \
    '    (void)name;'
}

# The way back for a change an earlier version left, with the old files in Temp/replaced/.
fault 38a "the way back never looks in replaced/" \
  "posix_power_cut_test:Journal.*"
mutant_38a() {
  subst driver/LayerSwap.cpp \
    '      if (old.starts_with(replaced) && !replaced_)' \
    '      if (old.starts_with(replaced))'
}

# An old file's aside name left with no change under way blocks every later change.
fault 38b "aside names are not cleared when no change is under way" \
  "posix_power_cut_test:Journal.*"
mutant_38b() {
  subst driver/LayerSwap.cpp \
    '    settled = RemoveAsides() && Empty(replaced_, replaced);' \
    '    settled = Empty(replaced_, replaced);'
}

# Without a journal, the journal copies' names must be on the disk before the marker's.
fault 38c "Temp/ is not flushed after the journal copies" \
  "posix_power_cut_test:*Sweep*/RegisterPointHeldLayerWithoutJournal"
mutant_38c() {
  subst driver/InPlaceChange.cpp \
    '  return fs.FlushFolder(WithoutSlash(workFolder_));' \
    '  return true;'
}

# The old files set aside in another folder (Temp/) instead of beside their names: on a volume
# without a journal a move between folders can survive as the file under both names or under
# neither, which only the model of such a volume shows.
fault 38d "the old files are set aside in Temp/, not in the user's folder" \
  "posix_power_cut_test:*Sweep*/RegisterPointEarlierLayerWithoutJournal"
mutant_38d() {
  subst driver/LayerSwap.cpp \
    '  return std::string(layerFile) + "-old";' \
    '  return "Temp/" + std::string(layerFile) + "-old";'
}
