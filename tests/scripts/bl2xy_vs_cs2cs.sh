#!/usr/bin/env bash
# bl2xy against PROJ, an independent implementation of the transverse Mercator projection: in
# each of the 19 zones, points up to 2.7 degrees of latitude (300 km) north or south of the
# origin and 1.35 degrees of longitude (under 150 km) either side of the central meridian go
# through `bl2xy --zone N` and through `cs2cs EPSG:6668 EPSG:(6668+N)` (geographic JGD2011 to
# plane rectangular zone N, northing first). Fails when X or Y differ by 1 micrometre or more
# anywhere.
#
# usage: tests/scripts/bl2xy_vs_cs2cs.sh BL2XY [POINTS_PER_ZONE]
# Exit status 77 (a skip for ctest) when cs2cs is not installed (Debian package proj-bin).
set -euo pipefail

BL2XY=$1
PER_ZONE=${2:-300}
command -v cs2cs >/dev/null || { echo "bl2xy_vs_cs2cs: cs2cs not found (proj-bin)" >&2; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Zone origins: latitude and longitude in degrees and minutes.
origins=(0 "33 0 129 30" "33 0 131 0" "36 0 132 10" "33 0 133 30" "36 0 134 20" "36 0 136 0"
  "36 0 137 10" "36 0 138 30" "36 0 139 50" "40 0 140 50" "44 0 140 15" "44 0 142 15"
  "44 0 144 15" "26 0 142 0" "26 0 127 30" "26 0 124 0" "26 0 131 0" "20 0 136 0" "26 0 154 0")

for zone in $(seq 1 19); do
  epsg=$((6668 + zone))
  # The corners and edges of the region, then random points, to 1e-10 degree.
  read -r latD latM lonD lonM <<<"${origins[$zone]}"
  awk -v n="$PER_ZONE" -v seed="$zone" -v lat0="$((latD * 60 + latM))" -v lon0="$((lonD * 60 + lonM))" 'BEGIN {
      srand(seed); lat0 /= 60; lon0 /= 60
      for (i = -2; i <= 2; i++) for (j = -2; j <= 2; j++) printf "%.10f %.10f\n", lat0 + i * 1.35, lon0 + j * 0.675
      for (k = 0; k < n; k++) printf "%.10f %.10f\n", lat0 + (rand() * 2 - 1) * 2.7, lon0 + (rand() * 2 - 1) * 1.35
    }' >"$work/bl"
  "$BL2XY" --zone "$zone" --decimals 9 "$work/bl" >"$work/ours"
  cs2cs -f %.9f EPSG:6668 "EPSG:$epsg" <"$work/bl" | awk '{ print $1, $2 }' >"$work/theirs"
  paste -d ' ' "$work/bl" "$work/ours" "$work/theirs" | awk -v zone="$zone" '{ print zone, $0 }'
done >"$work/all"

awk '
  # zone B L | X Y GAMMA (ours) | X Y (PROJ)
  NF != 8 { bad++; next }
  {
    d = $4 - $7; if (d < 0) d = -d
    e = $5 - $8; if (e < 0) e = -e
    if (e > d) d = e
    n++
    if (d > worst) { worst = d; where = sprintf("zone %d B %s L %s", $1, $2, $3) }
  }
  END {
    printf "points compared: %d (lines with a missing value: %d)\n", n, bad
    printf "largest difference in X or Y: %.4f micrometre at %s\n", worst * 1e6, where
    exit (bad > 0 || n == 0 || worst >= 1e-6) ? 1 : 0
  }' "$work/all"
