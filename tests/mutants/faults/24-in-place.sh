# A layer held open by another program: rewritten in place under a journal, waited on when it
# may not be written, and an unfinished rewrite rolled back by the next run.

fault 24a "the journal copies are not flushed before the marker" \
  "held_layer_test:HeldLayer.TheRewriteFlushes* posix_power_cut_test:*Sweep*/RegisterPointHeldLayer*"
mutant_24a() {
  subst driver/InPlaceChange.cpp \
    '    if (!fs.CopyFile(userFolder_ + entry.name, copy) || !fs.FlushFile(copy))' \
    '    if (!fs.CopyFile(userFolder_ + entry.name, copy))'
}

fault 24b "Recover does not roll an unfinished rewrite back" \
  "posix_held_layer_crash_test held_layer_test:HeldLayer.EveryFailedStep*"
mutant_24b() {
  subst driver/InPlaceChange.cpp \
    '        entries && !TakeBack(*entries))' \
    '        entries && false)'
}

fault 24c "a file held without letting others write is not waited on" \
  "held_layer_test:HeldLayer.AProgramThatLetsGoSoon*"
mutant_24c() {
  subst driver/LayerSwap.cpp \
    'constexpr auto kHeldWait = std::chrono::seconds(2);' \
    'constexpr auto kHeldWait = std::chrono::seconds(0);'
}

fault 24d "a move aside refused by a holder does not turn to the rewrite" \
  "held_layer_test:HeldLayer.ARenameRefusedMidway*"
mutant_24d() {
  subst driver/LayerSwap.cpp \
    '        return Rewrite(newFiles, kept, why);
      case platform::OpenElsewhere::NoWrite:' \
    '        return fail(texts::Say(texts::Key::CannotMoveAside, {userFolder_ + name}));
      case platform::OpenElsewhere::NoWrite:'
}

fault 24e "staging gives the .prj and .cpg second names of the template's" \
  "registration_safety_test:RegistrationSafety.TheUsersLayerSharesNoFileWithTheTemplate"
mutant_24e() {
  subst driver/Workspace.cpp \
    '    if (!fs.CopyFile(from, staged + Layer() + std::string(ext))) {' \
    '    if (!fs.LinkOrCopy(from, staged + Layer() + std::string(ext))) {'
}

fault 24f "the marker is removed without flushing its folder before success" \
  "held_layer_test:HeldLayer.TheRewriteFlushes* posix_power_cut_test:*Sweep*/RegisterPointHeldLayer*"
mutant_24f() {
  subst driver/InPlaceChange.cpp \
    '  if (!fs.FlushFolder(WithoutSlash(userFolder_))) {
    WriteMarker(entries);' \
    '  if (false) {
    WriteMarker(entries);'
}

fault 24g "the message of a held file does not name the program" \
  "held_layer_test:HeldLayer.HeldWithout*"
mutant_24g() {
  subst driver/LayerSwap.cpp \
    '  if (programs.empty())
    return texts::Say(texts::Key::OpenInOtherProgram, {path});' \
    '  if (true)
    return texts::Say(texts::Key::OpenInOtherProgram, {path});'
}
