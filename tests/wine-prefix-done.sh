#!/bin/sh
# Stops the Wine server wine-prefix.sh left running for the tests, and its services.
set -u
: "${WINEPREFIX:?}"
wineserver -k 2>/dev/null || true
wineserver --wait 2>/dev/null || true
