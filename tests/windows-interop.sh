#!/usr/bin/env bash
# The Windows programs (under Wine) against Linux ones, on the same inputs:
#   tests/windows-interop.sh WINDOWS_BIN LINUX_BIN
# - register-point.exe registers a point with a Japanese name, and GDAL's ogrinfo (Linux) reads
#   the layer back: the point, its name, its user;
# - register-points.exe and register-points, two runs of each at once, add to one user's layer
#   in one workspace round after round, and every point of every run is kept: each side sees
#   the other's lock of the user's folder;
# - xy2bl.exe and bl2xy.exe print the same bytes and report the same lines as xy2bl and bl2xy
#   for points of every zone, in each style, to the last decimal they can print.
# Needs wine and ogrinfo; WINEPREFIX as the Windows tests use it; the helper hold_lock in the
# tests/ folder beside each build's bin/.
set -euo pipefail
bin=$(realpath "$1") linux=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all
failed=0
fail() { echo "windows-interop: $*" >&2; failed=1; }

cp -r "$bin/NewData" "$bin/register-point.exe" "$bin/register-points.exe" "$work/"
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
# Latitudes and longitudes around Japan for bl2xy, some beyond its domain.
awk 'BEGIN { srand(2027); for (i = 0; i < 20000; i++)
    printf "%d %.10f %.10f\n", 1 + i % 19, 20 + rand() * 26, 122 + rand() * 32
  print "7 95 137"; print "7 35 300"; print "0 35 137" }' >"$work/angles"
awk 'BEGIN { srand(2028); for (i = 0; i < 20000; i++)
    printf "%d %d %d %.5f %d %d %.5f\n", 1 + i % 19, 20 + int(rand() * 26), int(rand() * 60),
      rand() * 59.99999, 122 + int(rand() * 32), int(rand() * 60), rand() * 59.99999 }' >"$work/dms"

# compare PROGRAM INPUT OPTIONS...: the Linux and the Windows program on the same input. The
# Windows program is asked for its messages in UTF-8, as Linux writes them, rather than in the
# ANSI code page of whatever locale Wine runs in.
compare() {
  local program=$1 input=$2
  shift 2
  (cd "$work" && "$linux/$program" "$@" "$input" >linux.out 2>linux.err) || true
  (cd "$work" && REGISTER_POINT_UTF8=1 wine "$bin/$program.exe" "$@" "$input" >windows.out \
    2>windows.err) || true
  cmp -s "$work/linux.out" "$work/windows.out" || fail "$program.exe $* prints other bytes than $program"
  cmp -s "$work/linux.err" "$work/windows.err" || fail "$program.exe $* reports other lines than $program"
}
for style in "" --dms "--csv --dms" --csv; do
  # shellcheck disable=SC2086
  compare xy2bl points $style
done
# Every digit either program can print: the conversions compute their sines, arc tangents and
# logarithms themselves, so no C library's last bit shows.
compare xy2bl points --decimals 15
for style in "" --csv --dms "--decimals 15"; do
  input=angles
  [ "$style" = --dms ] && input=dms
  # shellcheck disable=SC2086
  compare bl2xy $input $style
done
# One workspace for both programs: two Linux and two Windows runs for one user at once.
shared="$work/shared"
mkdir "$shared"
cp -r "$bin/NewData" "$shared/"
# A user's lock held by the other platform's program keeps a run out, and the run says who
# holds it: the Linux lock (an open file description lock) against the Windows program, and
# LockFileEx under Wine (which takes it as a POSIX lock) against the Linux program.
echo "P1 -54395.672 30965.011" >"$work/held-book"
# held HOLDER... -- RUN...: RUN fails while HOLDER holds the lock of $shared/held.
held() {
  local holder=() run=()
  while [ "$1" != -- ]; do holder+=("$1"); shift; done
  shift
  run=("$@")
  rm -f "$work/held"
  "${holder[@]}" 8000 >"$work/held" &
  local pid=$!
  for _ in $(seq 100); do [ -s "$work/held" ] && break; sleep 0.1; done
  [ -s "$work/held" ] || fail "${holder[*]} did not take the lock"
  if REGISTER_POINT_LOCK_WAIT=1 "${run[@]}" 2>"$work/err"; then
    fail "${run[*]} registered while ${holder[*]} held the user's lock"
  fi
  grep -qF "another run (hold_lock" "$work/err" ||
    fail "${run[*]} does not name the lock's holder: $(cat "$work/err")"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
mkdir "$shared/held"
held "$linux/../tests/hold_lock" "$shared/held" -- env REGISTER_POINT_WORKSPACE="Z:$shared" \
  wine "$work/register-points.exe" held "Z:$work/held-book"
held wine "$bin/../tests/hold_lock.exe" "Z:$shared/held" -- env REGISTER_POINT_WORKSPACE="$shared" \
  "$linux/register-points" held "$work/held-book"
rounds=4 points=5 expected=()
for round in $(seq 1 $rounds); do
  runs=()
  for side in linux1 linux2 windows1 windows2; do
    book="$work/book-$round-$side"
    : >"$book"
    for i in $(seq 1 $points); do
      echo "R${round}${side}P$i -54395.$i$round 30965.0$i" >>"$book"
      expected+=("R${round}${side}P$i")
    done
    case $side in
    linux*)
      REGISTER_POINT_WORKSPACE="$shared" "$linux/register-points" -q --append team "$book" \
        2>"$book.err" &
      ;;
    windows*)
      REGISTER_POINT_WORKSPACE="Z:$shared" wine "$work/register-points.exe" -q --append team \
        "Z:$book" 2>"$book.err" &
      ;;
    esac
    runs+=($!)
  done
  for run in "${runs[@]}"; do
    wait "$run" || fail "a run of round $round failed: $(cat "$work"/book-"$round"-*.err)"
  done
done
names=$(ogrinfo -ro -al -q "$shared/team/point.shp" 2>&1 | sed -n 's/^ *TENNAME (String) = //p')
for name in "${expected[@]}"; do
  grep -qx "$name" <<<"$names" || fail "the shared layer lost the point $name"
done
[ "$(wc -l <<<"$names")" -eq "${#expected[@]}" ] ||
  fail "the shared layer holds $(wc -l <<<"$names") points, not ${#expected[@]}"

[ "$failed" -eq 0 ] && echo "windows-interop: 4 passed, 0 failed"
exit "$failed"
