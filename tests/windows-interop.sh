#!/usr/bin/env bash
# The Windows programs (under Wine) against Linux ones, on the same inputs:
#   tests/windows-interop.sh WINDOWS_BIN LINUX_XY2BL
# - register-point.exe registers a point with a Japanese name, and GDAL's ogrinfo (Linux) reads
#   the layer back: the point, its name, its user;
# - xy2bl.exe prints the same bytes as the Linux xy2bl for points of every zone, in each style.
# Needs wine and ogrinfo; WINEPREFIX as the Windows tests use it.
set -euo pipefail
bin=$1 xy2bl=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all
failed=0
fail() { echo "windows-interop: $*" >&2; failed=1; }

cp -r "$bin/NewData" "$bin/register-point.exe" "$work/"
if ! wine "$work/register-point.exe" 測量士 基準点１ -54395.672 30965.011 2>"$work/err"; then
  fail "register-point.exe did not register: $(cat "$work/err")"
fi
info=$(ogrinfo -ro -al -q "$work/測量士/point.shp" 2>&1 || true)
for want in "TENNAME (String) = 基準点１" "USER (String) = 測量士" "X (Real) = 30965.011" \
  "POINT (137.508028877719 35.5092158029567)"; do
  grep -qF "$want" <<<"$info" || fail "ogrinfo does not show \"$want\" in: $info"
done

# Points of all 19 zones, near and far from the origins, some that do not convert.
awk 'BEGIN { srand(2026); for (i = 0; i < 20000; i++)
    printf "%d %.3f %.3f\n", 1 + i % 19, (rand() - 0.5) * 600000, (rand() - 0.5) * 500000
  print "7 1e308 0"; print "7 1e9 0"; print "20 0 0" }' >"$work/points"
for style in "" --dms "--csv --dms" --csv; do
  # shellcheck disable=SC2086
  (cd "$work" && "$xy2bl" $style points >linux.out 2>linux.err) || true
  # shellcheck disable=SC2086
  (cd "$work" && wine "$bin/xy2bl.exe" $style points >windows.out 2>windows.err) || true
  cmp -s "$work/linux.out" "$work/windows.out" || fail "xy2bl.exe $style prints other bytes than xy2bl"
  cmp -s "$work/linux.err" "$work/windows.err" || fail "xy2bl.exe $style reports other lines than xy2bl"
done
[ "$failed" -eq 0 ] && echo "windows-interop: 2 passed, 0 failed"
exit "$failed"
