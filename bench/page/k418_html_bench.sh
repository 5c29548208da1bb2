#!/usr/bin/env bash
# The page k418.html against the native k418-corner on room drawings of
# 100,000 and 1,000,000 walls (length 1), side by side in one run, both on the
# same two cores: the native run with the page's outputs (the drawing, the
# review file, moves.html), and the page in headless Chromium from choosing
# the file to the drawn result in its viewer (tests/browser/check_k418_ui.mjs
# --measure), with the engine's own time inside it.
#   bench/page/k418_html_bench.sh [BUILD] [CORES]     (default: build 0,1)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
CORES="${2:-0,1}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/k418-html-bench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
cmake --build "$BUILD" --target k418-corner k418-gen k418-html >/dev/null
(cd "$ROOT/tests/browser" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
for walls in 100000 1000000; do
  "$BUILD/bin/k418-gen" --corner-rooms "$walls" "$WORK/rooms$walls.dxf" >/dev/null
  start=$(date +%s%N)
  (cd "$WORK" && taskset -c "$CORES" "$BUILD/bin/k418-corner" --length 1 "rooms$walls.dxf" -o out.dxf \
    --review review.csv --page moves.html >/dev/null)
  native=$(( ($(date +%s%N) - start) / 1000000 ))
  page=$(taskset -c "$CORES" node "$ROOT/tests/browser/check_k418_ui.mjs" --page "$BUILD/bin/k418.html" \
    --measure "$WORK/rooms$walls.dxf:1" | head -1)
  echo "walls $walls: native ${native} ms; page $page"
done
