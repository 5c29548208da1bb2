#!/usr/bin/env python3
"""Counts the dangles of a line layer as a topology check does: a node is a
point where line ends meet (exactly), and a dangle is a node of one end only
(a line end that meets no other line's end; an end that lands inside
another line is a dangle until that line is split there).

usage: dangles.py DATASET [LAYER] [--moves MOVES.csv]

Prints "DATASET: N dangles of M ends (K nodes)". With --moves, every moved
end of the report (its new point) must be a node shared with another end:
exits 1 and names the first such ends that are not.
"""

import csv
import sys
from collections import Counter

from osgeo import gdal

gdal.UseExceptions()
# How many unshared moved ends are named at most.
MOST_NAMED = 10


def parts(g):
    if g is None:
        return []
    if g.GetGeometryCount() == 0:
        return [g]
    return [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())]


def main():
    args = sys.argv[1:]
    moves = None
    if "--moves" in args:
        i = args.index("--moves")
        moves = args[i + 1]
        del args[i:i + 2]
    path = args[0]
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    layer = ds.GetLayerByName(args[1]) if len(args) > 1 else ds.GetLayer(0)
    ends = Counter()
    for f in layer:
        for p in parts(f.GetGeometryRef()):
            n = p.GetPointCount()
            if n < 2:
                continue
            ends[p.GetPoint_2D(0)] += 1
            ends[p.GetPoint_2D(n - 1)] += 1
    dangles = sum(1 for c in ends.values() if c == 1)
    print("%s: %d dangles of %d ends (%d nodes)" % (path, dangles, sum(ends.values()), len(ends)))
    if moves:
        with open(moves, newline="") as f:
            moved = [(float(r["new_x"]), float(r["new_y"])) for r in csv.DictReader(f)
                     if not r["class"].startswith("open")]
        alone = [p for p in moved if ends[p] < 2]
        if alone:
            print("  %d of %d moved ends share their vertex with no other end, e.g. %s"
                  % (len(alone), len(moved), alone[:MOST_NAMED]))
            sys.exit(1)
        print("  every one of the %d moved ends shares its vertex with another end" % len(moved))


if __name__ == "__main__":
    main()
