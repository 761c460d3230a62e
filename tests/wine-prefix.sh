#!/bin/sh
# Makes the Wine prefix $WINEPREFIX ready for the Windows test programs: created once, with
# files whose names start with "." shown as they are on Windows (Wine's default gives such files
# the hidden attribute, and the Windows file seam takes hidden files as missing).
#
# Then starts the prefix's Wine server, kept running until wine-prefix-done.sh stops it, and its
# services, with no output to hold. Otherwise the first test program starts them, they inherit
# its output and keep it open for as long as any test runs: ctest then waits for that program
# to the end, one slot of `ctest -j` taken for the whole run.
set -eu
: "${WINEPREFIX:?}"
wine=${1:-wine}
stamp="$WINEPREFIX/.ready-for-tests"
if [ ! -f "$stamp" ]; then
  mkdir -p "$WINEPREFIX"
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null 2>&1
  wineserver --wait 2>/dev/null || true
  touch "$stamp"
fi
wineserver -p </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
