#!/usr/bin/python3
"""Compares what two PDFs draw: their path operators (moveto m, lineto l,
curveto c, rectangle re, stroke S, fill f) in every content stream, inflated
where compressed. Moving line ends changes where paths go, and the number of
dashes of a dashed line, but not what is drawn: a drawing and its cornered
copy must print with nearly the same counts (each within 2 % and 20).
Prints the counts of AFTER; exits 1 when they are not near BEFORE's.

usage: pdf_paths.py BEFORE.pdf AFTER.pdf"""
import re
import sys
import zlib

OPS = ("m", "l", "c", "re", "S", "f")


def counts(path):
    data = open(path, "rb").read()
    found = dict.fromkeys(OPS, 0)
    for stream in re.finditer(rb"stream\r?\n(.*?)\r?\nendstream", data, re.S):
        body = stream.group(1)
        try:
            body = zlib.decompress(body)
        except zlib.error:
            pass  # not compressed
        for op in re.findall(rb"(?<![A-Za-z])(m|l|c|re|S|f)(?![A-Za-z*])", body):
            found[op.decode()] += 1
    return found


def main(before, after):
    a, b = counts(before), counts(after)
    text = " ".join(f"{k}={b[k]}" for k in OPS)
    near = all(abs(a[k] - b[k]) <= max(20, a[k] // 50) for k in OPS) and sum(b.values()) > 0
    print(text if near else f"{text}, the input draws " + " ".join(f"{k}={a[k]}" for k in OPS))
    return 0 if near else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
