# The test support's own promises: what keeps a test from failing for another program's sake.

fault 60a "a child's start is not tried again after Wine's passing failure" \
  "StartRetry_test"
mutant_60a() {
  subst tests/support/StartRetry.h \
    '  for (int tried = 1; error == kPassingStartError && tried < kStartTries; ++tried) {' \
    '  for (int tried = 1; false && tried < kStartTries; ++tried) {'
}
