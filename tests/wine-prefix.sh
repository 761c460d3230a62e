#!/bin/sh
# Makes the Wine prefix $WINEPREFIX ready for the Windows test programs, once: created, and
# with files whose names start with "." shown as they are on Windows. (Wine's default gives
# such files the hidden attribute, and the Windows file seam takes hidden files as missing.)
set -eu
: "${WINEPREFIX:?}"
stamp="$WINEPREFIX/.ready-for-tests"
[ -f "$stamp" ] && exit 0
wine=${1:-wine}
mkdir -p "$WINEPREFIX"
WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null 2>&1
wineserver --wait 2>/dev/null || true
touch "$stamp"
