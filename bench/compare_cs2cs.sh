#!/usr/bin/env bash
# Checks xy2bl against PROJ, an independent implementation of the transverse Mercator
# projection and of the zone table: points up to 300 km north or south of the origin and 150 km
# either side of the central meridian of each of the 19 zones go through `xy2bl --zone N` and
# through `cs2cs EPSG:(6668+N) EPSG:6668` (JGD2011 plane rectangular zone N to geographic
# JGD2011, both in northing/easting and latitude/longitude axis order). Optionally the meridian
# convergence is compared with `proj -V` at the same point.
#
# The positions are compared on the ground: the differences in latitude and longitude become
# metres along the meridian and the parallel. A printed angle stands for every value that rounds
# to it, so each axis is allowed half a unit of the last decimal printed (by xy2bl and by
# cs2cs) on top of the tolerance; the decimals are read from the output itself. xy2bl prints
# 10 decimals (11 um of latitude) today: set XY2BL_ARGS (e.g. "--decimals 15") once it can print
# more, and the check tightens by itself.
#
# Prints the largest differences; exits 1 when a point lies farther than the tolerance from
# PROJ's beyond that rounding, 77 when PROJ's programs are missing, 2 on a wrong command line.
#
# usage: bench/compare_cs2cs.sh [--points N] [--tolerance-um T] [--convergence]
#   --points N        random points per zone besides a grid of 25 (default 2000)
#   --tolerance-um T  largest distance allowed, in micrometres (default 1)
#   --convergence     also compare the meridian convergence with `proj -V` (slower)
# XY2BL=path overrides build/bin/xy2bl; XY2BL_ARGS adds arguments to each xy2bl run.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
XY2BL=${XY2BL:-$ROOT/build/bin/xy2bl}
PER_ZONE=2000
TOLERANCE_UM=1
CONVERGENCE=0
usage() { sed -n 's/^# usage: //p' "$0" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
  --points) PER_ZONE=${2:?}; shift 2 ;;
  --tolerance-um) TOLERANCE_UM=${2:?}; shift 2 ;;
  --convergence) CONVERGENCE=1; shift ;;
  [0-9]*) PER_ZONE=$1; shift ;; # the former positional form
  *) usage ;;
  esac
done

tools=(cs2cs)
[ "$CONVERGENCE" = 1 ] && tools+=(proj projinfo)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "compare_cs2cs: $tool not found (Debian package proj-bin)" >&2; exit 77; }
done
[ -x "$XY2BL" ] || { echo "compare_cs2cs: $XY2BL not built" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One zone: writes $work/zone.N with the columns: zone X Y | B L Gamma (ours) | B L (PROJ)
# [| convergence (PROJ, opposite sign)].
compare_zone() {
  local zone=$1 epsg=$((6668 + $1)) dir=$work/$1
  mkdir -p "$dir"
  # A grid's corners and edges, then random points.
  awk -v n="$PER_ZONE" -v seed="$zone" 'BEGIN {
      srand(seed)
      for (i = -2; i <= 2; i++) for (j = -2; j <= 2; j++) printf "%.3f %.3f\n", i * 150000, j * 75000
      for (k = 0; k < n; k++) printf "%.3f %.3f\n", (rand() * 2 - 1) * 300000, (rand() * 2 - 1) * 150000
    }' >"$dir/xy"
  # shellcheck disable=SC2086 # XY2BL_ARGS is a list of words
  "$XY2BL" ${XY2BL_ARGS:-} --zone "$zone" "$dir/xy" >"$dir/ours"
  cs2cs -f %.14f "EPSG:$epsg" EPSG:6668 <"$dir/xy" | awk '{ print $1, $2 }' >"$dir/theirs"
  local columns=("$dir/xy" "$dir/ours" "$dir/theirs")
  if [ "$CONVERGENCE" = 1 ]; then
    local projstring
    projstring=$(projinfo -q -o PROJ "EPSG:$epsg" | sed -e 's/+type=crs//' -e 's/+towgs84=[^ ]*//')
    # shellcheck disable=SC2086 # the PROJ string is a list of words
    awk '{ printf "%.12f %.12f\n", $2, $1 }' "$dir/ours" |
      proj -V $projstring 2>/dev/null |
      sed -n 's/^Convergence.*\[ *\([-0-9.]*\) *\].*/\1/p' >"$dir/convergence"
    columns+=("$dir/convergence")
  fi
  paste -d ' ' "${columns[@]}" | awk -v zone="$zone" '{ print zone, $0 }' >"$work/zone.$zone"
}
export -f compare_zone
export work PER_ZONE CONVERGENCE XY2BL XY2BL_ARGS

# The zones side by side: each costs mostly the start of cs2cs.
seq 1 19 | xargs -P "$(nproc 2>/dev/null || echo 2)" -I{} bash -c 'compare_zone {}' ||
  { echo "compare_cs2cs: a zone could not be compared" >&2; exit 1; }
for zone in $(seq 1 19); do cat "$work/zone.$zone"; done >"$work/all"

awk -v tolerance="$TOLERANCE_UM" -v convergence="$CONVERGENCE" '
  function decimals(s) { return index(s, ".") ? length(s) - index(s, ".") : 0 }
  function abs(v) { return v < 0 ? -v : v }
  function excess(d, allowed) { d = abs(d) - allowed; return d > 0 ? d : 0 }
  BEGIN {
    a = 6378137; f = 1 / 298.257222101; e2 = f * (2 - f); rad = atan2(0, -1) / 180
    worst = -1; worstExcess = -1; worstGamma = -1
    fields = convergence ? 9 : 8
  }
  NF != fields { bad++; next }
  {
    # zone X Y | B L Gamma (ours) | B L (PROJ) [| convergence (PROJ, opposite sign)]
    s = sin($7 * rad); w = sqrt(1 - e2 * s * s)
    perB = a * (1 - e2) / (w * w * w) * rad     # metres per degree along the meridian
    perL = a / w * cos($7 * rad) * rad          # metres per degree along the parallel
    dn = ($4 - $7) * perB; de = ($5 - $8) * perL
    # Half a unit of the last decimal of each printed angle, in metres.
    rn = (0.5 * 10 ^ -decimals($4) + 0.5 * 10 ^ -decimals($7)) * perB
    re = (0.5 * 10 ^ -decimals($5) + 0.5 * 10 ^ -decimals($8)) * perL
    d = sqrt(dn * dn + de * de)
    x = sqrt(excess(dn, rn) ^ 2 + excess(de, re) ^ 2)
    sum += d; n++
    if (d > worst) { worst = d; where = sprintf("zone %d X %s Y %s", $1, $2, $3) }
    if (x > worstExcess) { worstExcess = x; whereExcess = sprintf("zone %d X %s Y %s", $1, $2, $3) }
    if (rn > roundN) roundN = rn
    if (re > roundE) roundE = re
    if (convergence) {
      g = abs($6 + $9)
      if (g > worstGamma) { worstGamma = g; whereGamma = sprintf("zone %d X %s Y %s", $1, $2, $3) }
    }
  }
  END {
    printf "points compared: %d in 19 zones (lines with a missing value: %d)\n", n, bad
    printf "largest position difference: %.4f um at %s\n", worst * 1e6, where
    printf "mean position difference:    %.4f um\n", n ? sum / n * 1e6 : 0
    printf "printed to %d decimals of a degree: up to %.2f um (north) and %.2f um (east) are rounding\n",
      decimals($4), roundN * 1e6, roundE * 1e6
    printf "largest difference beyond rounding: %.4f um at %s (tolerance %s um)\n",
      worstExcess * 1e6, whereExcess, tolerance
    if (convergence)
      printf "largest convergence difference: %.3g arc-seconds at %s (PROJ prints 1e-8 degree)\n",
        worstGamma * 3600, whereGamma
    exit (bad > 0 || n == 0 || worstExcess * 1e6 > tolerance) ? 1 : 0
  }' "$work/all"
