# A power cut at any step: the journal is on the disk before the first move, and the mark that
# the new layer is in place before the run says it registered.

fault 23a "the change marker is not flushed before the first file moves" \
  "posix_power_cut_test"
mutant_23a() {
  subst driver/LayerSwap.cpp \
    '  durable.push_back({MarkerPath(Step::OldOut)});' \
    ''
}

fault 23b "the user's folder is flushed before the in-place mark, not after it" \
  "posix_power_cut_test"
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
  "posix_power_cut_test registration_safety_test:RegistrationSafety.ARegistrationIsOnTheDisk*"
mutant_23fd() {
  subst driver/LayerSwap.cpp \
    '    durable.push_back({staged + name});' \
    '    (void)name;'
}

# The names of the old files in replaced/ are not flushed before the new files move in.
fault 27s "replaced/ is not flushed with the user's folder at \"new in\"" \
  "registration_safety_test:RegistrationSafety.ARegistrationIsOnTheDiskBeforeItEnds"
mutant_27s() {
  subst driver/LayerSwap.cpp \
    $'  std::vector<platform::FlushTarget> newIn{{WithoutSlash(userFolder_), true},\n                                           {WithoutSlash(replaced), true}};\n' \
    $'  std::vector<platform::FlushTarget> newIn{{WithoutSlash(userFolder_), true}};\n'
}
