#!/usr/bin/python3
"""An independent reader (ezdxf) on the marks of k418-corner --mark-layer.

check_marks.py INPUT OUTPUT MOVES_CSV LAYER: the output reads and passes
ezdxf's audit without errors (the input's own fixes allowed); its model space
holds the input's entities and one CIRCLE on LAYER per row of moves.csv, at
the row's new point (moved ends) or old point (ends left open); the marks'
handles are unique and not below the input's handle seed, which the output
moved past them; LAYER is in the layer table. Prints one line; exits 1 on a
failure."""
import csv
import sys

import ezdxf

OPEN = "open"  # classes of ends left open start so


def main(args):
    if len(args) != 4:
        print("usage: check_marks.py INPUT OUTPUT MOVES_CSV LAYER")
        return 2
    before, after, moves, layer = args
    doc_in, doc_out = ezdxf.readfile(before), ezdxf.readfile(after)
    problems = []
    audit = doc_out.audit()
    if audit.has_errors:
        problems.append(f"audit: {len(audit.errors)} errors")
    if layer not in doc_out.layers:
        problems.append(f"no layer {layer} in the layer table")
    marks = [e for e in doc_out.modelspace() if e.dxf.layer == layer]
    others = len(doc_out.modelspace()) - len(marks)
    if others != len(doc_in.modelspace()):
        problems.append(f"{others} other entities, the input has {len(doc_in.modelspace())}")
    with open(moves, newline="") as f:
        rows = list(csv.DictReader(f))
    want = sorted((float(r["old_x"] if r["class"].startswith(OPEN) else r["new_x"]),
                   float(r["old_y"] if r["class"].startswith(OPEN) else r["new_y"])) for r in rows)
    got = sorted((e.dxf.center.x, e.dxf.center.y) for e in marks if e.dxftype() == "CIRCLE")
    if len(got) != len(marks):
        problems.append("marks that are not circles")
    if len(got) != len(want):
        problems.append(f"{len(got)} marks for {len(want)} rows")
    else:
        far = max((abs(a[0] - b[0]) + abs(a[1] - b[1]) for a, b in zip(got, want)), default=0.0)
        scale = max((abs(x) + abs(y) for x, y in want), default=1.0)
        if far > 1e-12 * max(scale, 1.0):
            problems.append(f"a mark {far} away from its row's point")
    seed_in = doc_in.header.get("$HANDSEED")
    if seed_in:
        handles = [int(e.dxf.handle, 16) for e in marks]
        if len(set(handles)) != len(handles) or min(handles, default=int(seed_in, 16)) < int(seed_in, 16):
            problems.append("mark handles repeated or below the input's seed")
        if int(doc_out.header.get("$HANDSEED"), 16) <= max(handles, default=-1):
            problems.append("the handle seed was not moved past the marks")
    print(f"{'FAIL' if problems else 'ok  '} {after}: {len(marks)} marks on {layer} for {len(rows)} rows of "
          f"{moves}, audit {len(audit.errors)} errors" + ("; " + "; ".join(problems) if problems else ""))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
