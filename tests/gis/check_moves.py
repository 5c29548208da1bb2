#!/usr/bin/env python3
"""check_moves.py MOVES_CSV DATASET [EPSG]: the moves layers that
k418-corner --moves-layer DATASET wrote hold moves.csv's rows: layer "moves"
a LineString from each moved end's old to its new point, layer "moves_open"
(in the file beside DATASET whose stem ends in _open, for a format of one
layer per file) a Point at each end left open; each layer of one geometry
type, in the CRS EPSG (default 3857). Prints one line; exit 1 on a fault.
"""

import csv
import os
import sys

from osgeo import gdal, ogr

gdal.UseExceptions()


def layers(dataset):
    """The two layers (each with the dataset that holds it open)."""
    ds = gdal.OpenEx(dataset, gdal.OF_VECTOR)
    if ds.GetLayerCount() == 2:
        return (ds, ds.GetLayerByName("moves")), (ds, ds.GetLayerByName("moves_open"))
    stem, ext = os.path.splitext(dataset)
    beside = gdal.OpenEx(stem + "_open" + ext, gdal.OF_VECTOR)
    return (ds, ds.GetLayer(0)), (beside, beside.GetLayer(0))


def main():
    report, dataset = sys.argv[1:3]
    epsg = sys.argv[3] if len(sys.argv) > 3 else "3857"
    rows = list(csv.DictReader(open(report, encoding="utf-8")))
    faults = []
    counts = []
    for (ds, layer), want, geometry in zip(layers(dataset), (False, True), (ogr.wkbLineString, ogr.wkbPoint)):
        expected = [r for r in rows if r["class"].startswith("open") == want]
        name = "%s of %s" % (layer.GetName(), os.path.basename(ds.GetDescription()))
        # (A GeoJSON file says its type only through its features.)
        if ogr.GT_Flatten(layer.GetGeomType()) != geometry and layer.GetFeatureCount() > 0:
            faults.append("%s is of type %s" % (name, ogr.GeometryTypeToName(layer.GetGeomType())))
        srs = layer.GetSpatialRef()
        if srs is None or srs.GetAuthorityCode(None) != epsg:
            faults.append("%s is not in EPSG:%s" % (name, epsg))
        got = []
        for f in layer:
            g = f.GetGeometryRef()
            if g is None or ogr.GT_Flatten(g.GetGeometryType()) != geometry:
                faults.append("%s: feature %d is no %s" % (name, f.GetFID(), ogr.GeometryTypeToName(geometry)))
                continue
            points = g.GetPoints()
            got.append((f.GetField(0), f.GetField(2), f.GetField(4), points[0], points[-1]))
        want_rows = [(r["class"], r["entity_handle"], int(r["end"]),
                      (float(r["old_x"]), float(r["old_y"])),
                      (float(r["new_x"]), float(r["new_y"])) if not want else (float(r["old_x"]), float(r["old_y"])))
                     for r in expected]
        if got != want_rows:
            faults.append("%s: %d features, not moves.csv's %d rows as they are" % (name, len(got), len(want_rows)))
        counts.append("%d %s in %s" % (len(got), "points" if want else "lines", name))
    print("%s%s" % ("; ".join(counts), " EXCEPT:" if faults else ""))
    for f in faults[:10]:
        print("  " + f)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
