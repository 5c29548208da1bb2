#!/usr/bin/python3
"""An independent reader (ezdxf) on k418-corner's outputs.

For each pair INPUT OUTPUT: the output must read, hold as many model-space
entities as the input, and pass ezdxf's audit without errors (the fixes it
would make to the input too are allowed: they are the input's own). Prints one
line per pair; exits 1 when any pair fails."""
import sys

import ezdxf


def entities(doc):
    return len(doc.modelspace())


def main(args):
    if len(args) % 2:
        print("usage: check_dxf.py INPUT OUTPUT [INPUT OUTPUT ...]")
        return 2
    failed = 0
    for before, after in zip(args[0::2], args[1::2]):
        try:
            doc_in = ezdxf.readfile(before)
            doc_out = ezdxf.readfile(after)
        except Exception as e:  # a reader's error is the finding
            print(f"FAIL {after}: ezdxf cannot read it: {e}")
            failed += 1
            continue
        n_in, n_out = entities(doc_in), entities(doc_out)
        audit = doc_out.audit()
        ok = n_in == n_out and not audit.has_errors
        print(f"{'ok  ' if ok else 'FAIL'} {after}: {n_out} entities (input {n_in}), "
              f"audit {len(audit.errors)} errors, {len(audit.fixes)} fixes")
        failed += not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
