#!/usr/bin/env bash
# Checks xy2bl against PROJ, an independent implementation of the transverse Mercator
# projection: points up to 150 km either side of the central meridian of each of the 19
# zones go through `xy2bl --zone N` and through `cs2cs EPSG:(6668+N) EPSG:6668` (JGD2011 plane
# rectangular zone N to geographic JGD2011, both in northing/easting and latitude/longitude
# axis order), and the meridian convergence is compared with `proj -V` at the same point.
# Prints the largest differences; exits 1 when a position differs by 1 mm or more.
#
# usage: bench/compare_cs2cs.sh [POINTS_PER_ZONE]   (XY2BL=path overrides build/bin/xy2bl)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
XY2BL=${XY2BL:-$ROOT/build/bin/xy2bl}
PER_ZONE=${1:-2000}

for tool in cs2cs proj projinfo; do
  command -v "$tool" >/dev/null || { echo "compare_cs2cs: $tool not found (Debian package proj-bin)" >&2; exit 2; }
done
[ -x "$XY2BL" ] || { echo "compare_cs2cs: $XY2BL not built" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for zone in $(seq 1 19); do
  epsg=$((6668 + zone))
  # Northing -300..300 km, easting -150..150 km: a grid's corners and edges, then random points.
  awk -v n="$PER_ZONE" -v seed="$zone" 'BEGIN {
      srand(seed)
      for (i = -2; i <= 2; i++) for (j = -2; j <= 2; j++) printf "%.3f %.3f\n", i * 150000, j * 75000
      for (k = 0; k < n; k++) printf "%.3f %.3f\n", (rand() * 2 - 1) * 300000, (rand() * 2 - 1) * 150000
    }' >"$work/xy"
  "$XY2BL" --zone "$zone" "$work/xy" >"$work/ours"
  cs2cs -f %.12f "EPSG:$epsg" EPSG:6668 <"$work/xy" | awk '{ print $1, $2 }' >"$work/theirs"

  # Meridian convergence at our latitude and longitude, from PROJ's projection of the zone.
  projstring=$(projinfo -q -o PROJ "EPSG:$epsg" | sed -e 's/+type=crs//' -e 's/+towgs84=[^ ]*//')
  awk '{ printf "%.12f %.12f\n", $2, $1 }' "$work/ours" |
    proj -V $projstring 2>/dev/null |
    sed -n 's/^Convergence.*\[ *\([-0-9.]*\) *\].*/\1/p' >"$work/convergence"

  paste -d ' ' "$work/xy" "$work/ours" "$work/theirs" "$work/convergence" |
    awk -v zone="$zone" '{ print zone, $0 }'
done >"$work/all"

awk '
  BEGIN { a = 6378137; rad = atan2(0, -1) / 180; worst = -1; worstGamma = -1 }
  NF != 9 { bad++; next }
  {
    # zone X Y | B L Gamma (ours) | B L (PROJ) | convergence (PROJ, opposite sign)
    dn = ($4 - $7) * rad * a
    de = ($5 - $8) * rad * a * cos($7 * rad)
    d = sqrt(dn * dn + de * de)
    sum += d; n++
    if (d > worst) { worst = d; where = sprintf("zone %d X %s Y %s", $1, $2, $3) }
    g = $6 + $9; if (g < 0) g = -g
    if (g > worstGamma) { worstGamma = g; whereGamma = sprintf("zone %d X %s Y %s", $1, $2, $3) }
  }
  END {
    printf "points compared: %d (lines with a missing value: %d)\n", n, bad
    printf "largest position difference: %.6f mm at %s\n", worst * 1000, where
    printf "mean position difference:    %.6f mm\n", sum / n * 1000
    printf "largest convergence difference: %.3g arc-seconds at %s (PROJ prints 1e-8 degree)\n",
      worstGamma * 3600, whereGamma
    exit (bad > 0 || worst >= 0.001) ? 1 : 0
  }' "$work/all"
