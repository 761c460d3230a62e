#!/usr/bin/env python3
"""Writes the inputs of bench/run into the folder given as the only argument:

  xy.txt, zxy.txt   10^6 plane points of zone 7, as "X Y" (for cs2cs) and "7 X Y" (for xy2bl)
  layer/point.*     a 10^6-point layer in the template's field layout, written by GDAL in
                    code page 932, located where cs2cs puts the points
  one.csv           one more point for ogr2ogr -append
  book.csv          the same 10^6 points as a field book, NAME,X,Y (every tenth name in kanji),
                    for register-points and for ogr2ogr with a transform

With --book only book.csv is written, from xy.txt.

Only the standard library and the peer tools (cs2cs, ogr2ogr) are used.
"""

import os
import random
import subprocess
import sys

COUNT = 1_000_000


def point_name(i):
    return f"基準点{i}" if i % 10 == 0 else f"P{i:07d}"


def write_book(out, points):
    with open(os.path.join(out, "book.csv"), "w", encoding="utf-8") as f:
        f.write("NAME,X,Y\n")
        f.writelines(f"{point_name(i)},{x:.3f},{y:.3f}\n" for i, (x, y) in enumerate(points, start=1))


def main():
    if sys.argv[1] == "--book":
        out = sys.argv[2]
        with open(os.path.join(out, "xy.txt")) as f:
            write_book(out, [tuple(float(v) for v in line.split()) for line in f])
        return
    out = sys.argv[1]
    rng = random.Random(20240607)
    # Up to 150 km either side of the central meridian, 120 km south to 200 km north.
    points = [(round(rng.uniform(-120000.0, 200000.0), 3), round(rng.uniform(-150000.0, 150000.0), 3))
              for _ in range(COUNT)]

    with open(os.path.join(out, "xy.txt"), "w") as f:
        f.writelines(f"{x:.3f} {y:.3f}\n" for x, y in points)
    with open(os.path.join(out, "zxy.txt"), "w") as f:
        f.writelines(f"7 {x:.3f} {y:.3f}\n" for x, y in points)

    with open(os.path.join(out, "xy.txt"), "rb") as f:
        latlon = subprocess.run(["cs2cs", "-f", "%.10f", "EPSG:6675", "EPSG:6668"], stdin=f,
                                capture_output=True, check=True).stdout.decode().splitlines()
    if len(latlon) != COUNT:
        sys.exit("make_inputs: cs2cs did not convert every point")

    users = ["tanaka", "suzuki", "測量班A", "sato"]
    csv = os.path.join(out, "big.csv")
    with open(csv, "w", encoding="utf-8") as f:
        f.write("lon,lat,ID,TENNAME,X,Y,USER\n")
        for i, ((x, y), line) in enumerate(zip(points, latlon), start=1):
            lat, lon = line.split()[:2]
            name = point_name(i)
            # X holds the typed easting and Y the typed northing, as the program stores them.
            f.write(f"{lon},{lat},{i},{name},{y:.3f},{x:.3f},{users[i % len(users)]}\n")
    with open(os.path.join(out, "big.csvt"), "w") as f:
        f.write('"Real","Real","Integer(10)","String(40)","Real(14.3)","Real(14.3)","String(40)"\n')

    layer = os.path.join(out, "layer")
    os.makedirs(layer, exist_ok=True)
    for ext in (".shp", ".shx", ".dbf", ".prj", ".cpg"):
        if os.path.exists(os.path.join(layer, "point" + ext)):
            os.remove(os.path.join(layer, "point" + ext))
    subprocess.run(["ogr2ogr", "-f", "ESRI Shapefile", "-lco", "ENCODING=CP932", "-a_srs",
                    "EPSG:6668", "-nln", "point", "-oo", "X_POSSIBLE_NAMES=lon", "-oo",
                    "Y_POSSIBLE_NAMES=lat", "-oo", "KEEP_GEOM_COLUMNS=NO",
                    os.path.join(layer, "point.shp"), csv], check=True)
    os.remove(csv)
    os.remove(os.path.join(out, "big.csvt"))

    write_book(out, points)
    with open(os.path.join(out, "one.csv"), "w", encoding="utf-8") as f:
        f.write("lon,lat,ID,TENNAME,X,Y,USER\n")
        f.write(f"137.5080288777,35.5092158030,{COUNT + 1},1001A,30965.011,-54395.672,a\n")
    with open(os.path.join(out, "one.csvt"), "w") as f:
        f.write('"Real","Real","Integer(10)","String(40)","Real(14.3)","Real(14.3)","String(40)"\n')


if __name__ == "__main__":
    main()
