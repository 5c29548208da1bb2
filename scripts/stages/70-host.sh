# The README's main job as a user runs it without a display (the substitute
# host with k418-headless on the floor-plan sample), its results and pictures
# checked; then the host's own timing on a generated 100,000-entity drawing.
set -euo pipefail
cd "$K418_ROOT"
OUT="$K418_ROOT/out/floorplan"
LOG="$(mktemp "${TMPDIR:-/tmp}/k418-demo.XXXXXX")"
BENCH="$(mktemp -d "${TMPDIR:-/tmp}/k418-host-bench.XXXXXX")"
trap 'rm -rf "$LOG" "$BENCH"' EXIT

rm -rf "$OUT"
if ! env -u DISPLAY -u WAYLAND_DISPLAY scripts/demo </dev/null >"$LOG" 2>&1; then
  cat "$LOG"
  echo "scripts/demo failed"
  exit 1
fi
for f in report.txt result.txt exchange.txt reply.txt before.svg after.svg before.png after.png; do
  [ -s "$OUT/$f" ] || { cat "$LOG"; echo "scripts/demo wrote no $OUT/$f"; exit 1; }
done
grep -q "results in $OUT" "$LOG" || { cat "$LOG"; echo "scripts/demo did not say where the results are"; exit 1; }
grep -qx 'lines changed: 13 of 14' "$OUT/report.txt" ||
  { cat "$OUT/report.txt"; echo "the floor plan's report is not the expected one"; exit 1; }
for p in before after; do
  size="$(identify -format '%wx%h' "$OUT/$p.png")"
  [ "$size" = "1600x1131" ] || { echo "$p.png is $size, not 1600x1131"; exit 1; }
done
echo "scripts/demo: report, resulting drawing and pictures in $OUT"

cmake --build build --target k418-host-bench -j "$K418_JOBS" >/dev/null
echo "k418-host-bench (generated drawing of about 100,000 entities):"
build/bin/k418-host-bench 100000 "$BENCH" | sed 's/^/  /'

echo "k418-host on it with k418-headless, every end within 1.5 closed:"
cmake --build build --target k418-gen -j "$K418_JOBS" >/dev/null
build/bin/k418-gen --entities 100000 "$BENCH/drawing100k.txt" >/dev/null
build/bin/k418-host --length 1.5 --out "$BENCH/out" "$BENCH/drawing100k.txt" |
  grep -E '^(lines changed|ends moved|k418-host: tool)' | sed 's/^/  /'
