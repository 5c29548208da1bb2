#!/usr/bin/env python3
"""Checks a cornered room layer against its input and its truth, read back
through GDAL's own Python bindings (an independent reader of the output).

usage: check_gis.py TRUTH.csv INPUT OUTPUT [LAYER]

INPUT and OUTPUT are datasets of room walls in the order of the truth's
lines (line, end, x, y per wall end). Feature by feature the output must
have the input's id, field values, geometry type, vertex count and Z values,
and its inner vertices unchanged; of the ends, at least 99.9 % must sit on
their true corners, and so must the lines. Prints one line of figures;
exits 1 on any difference.
"""

import csv
import sys

from osgeo import gdal, ogr

gdal.UseExceptions()

# An end is on its corner within this share of the corner's magnitude (as
# the room drawings' own score, tools/rooms.h).
TRUE_CORNER_TOLERANCE = 1e-9
# The share of ends and of lines that must sit on their corners.
MIN_SHARE = 0.999


def layer_of(path, name):
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    return ds, (ds.GetLayerByName(name) if name else ds.GetLayer(0))


def parts(g):
    if g is None:
        return []
    if g.GetGeometryCount() == 0:
        return [g]
    return [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())]


def main():
    truth_path, in_path, out_path = sys.argv[1:4]
    name = sys.argv[4] if len(sys.argv) > 4 else None
    truth = {}
    with open(truth_path, newline="") as f:
        for row in csv.DictReader(f):
            truth[(int(row["line"]), int(row["end"]))] = (float(row["x"]), float(row["y"]))
    ds_in, a = layer_of(in_path, name)
    ds_out, b = layer_of(out_path, name)
    faults = []
    if a.GetFeatureCount() != b.GetFeatureCount():
        faults.append("%d features in, %d out" % (a.GetFeatureCount(), b.GetFeatureCount()))
    in_srs, out_srs = a.GetSpatialRef(), b.GetSpatialRef()
    if (in_srs is None) != (out_srs is None) or (in_srs is not None and not in_srs.IsSame(out_srs)):
        faults.append("the CRS differs")
    defn = a.GetLayerDefn()
    ends = ends_right = lines_right = lines = 0
    for line, (f, g) in enumerate(zip(a, b), start=1):
        if f.GetFID() != g.GetFID():
            faults.append("feature %d has id %d in the output" % (f.GetFID(), g.GetFID()))
        for i in range(defn.GetFieldCount()):
            same = (f.GetFieldAsDouble(i) == g.GetFieldAsDouble(i)
                    if defn.GetFieldDefn(i).GetType() == ogr.OFTReal
                    else f.GetFieldAsString(i) == g.GetFieldAsString(i))
            if not same or f.IsFieldSetAndNotNull(i) != g.IsFieldSetAndNotNull(i):
                faults.append("feature %d: field %s differs" % (f.GetFID(), defn.GetFieldDefn(i).GetName()))
        fg, gg = f.GetGeometryRef(), g.GetGeometryRef()
        if (fg is None) != (gg is None) or (fg is not None and fg.GetGeometryType() != gg.GetGeometryType()):
            faults.append("feature %d: geometry type differs" % f.GetFID())
            continue
        for p, q in zip(parts(fg), parts(gg)):
            n = p.GetPointCount()
            if n != q.GetPointCount():
                faults.append("feature %d: vertex count differs" % f.GetFID())
                continue
            for v in range(n):
                if p.GetZ(v) != q.GetZ(v) or (0 < v < n - 1 and p.GetPoint_2D(v) != q.GetPoint_2D(v)):
                    faults.append("feature %d: vertex %d changed" % (f.GetFID(), v))
        right = 0
        end_points = [gg.GetPoint_2D(0), gg.GetPoint_2D(gg.GetPointCount() - 1)]
        for k, (x, y) in enumerate(end_points, start=1):
            tx, ty = truth[(line, k)]
            tol = TRUE_CORNER_TOLERANCE * max(1.0, abs(tx) + abs(ty))
            right += abs(x - tx) <= tol and abs(y - ty) <= tol
        ends += 2
        ends_right += right
        lines += 1
        lines_right += right == 2
    if lines != len(truth) // 2:
        faults.append("%d walls read, the truth has %d" % (lines, len(truth) // 2))
    end_share = ends_right / max(ends, 1)
    line_share = lines_right / max(lines, 1)
    print("%s: %d features; ends on their true corner %.2f %% (%d of %d), lines %.2f %%; ids, fields, "
          "Z and inner vertices as in the input%s"
          % (out_path, lines, 100 * end_share, ends_right, ends, 100 * line_share,
             "" if not faults else " EXCEPT:"))
    for fault in faults[:20]:
        print("  " + fault)
    if faults or end_share < MIN_SHARE or line_share < MIN_SHARE:
        sys.exit(1)


if __name__ == "__main__":
    main()
