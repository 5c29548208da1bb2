# The README's main job as a user runs it: without a display (the substitute
# host with k418-headless on the floor-plan sample), its results and pictures
# checked; with a virtual display, where the real dialog opens with the length
# filled in and Enter presses OK. Then the host's own timing on a generated
# 100,000-entity drawing.
set -euo pipefail
cd "$K418_ROOT"
OUT="$K418_ROOT/out/floorplan"
LOG="$(mktemp "${TMPDIR:-/tmp}/k418-demo.XXXXXX")"
BENCH="$(mktemp -d "${TMPDIR:-/tmp}/k418-host-bench.XXXXXX")"
XVFB_PID=
DEMO_PID=
cleanup() {
  [ -n "$DEMO_PID" ] && kill "$DEMO_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && wait "$XVFB_PID" 2>/dev/null || true
  rm -rf "$LOG" "$BENCH"
}
trap cleanup EXIT
STEP=30  # seconds allowed for each step with the dialog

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
GOLDEN="$K418_ROOT/tests/data/tools/floorplan/result.txt"
cmp -s "$OUT/result.txt" "$GOLDEN" || { echo "the resulting drawing differs from $GOLDEN"; exit 1; }

# Waits for the dialog of the run $DEMO_PID and presses OK with Enter; $1
# names the run in the message when the dialog never opens.
press_ok() {
  local wid=
  for _ in $(seq 1 $((STEP * 10))); do
    wid="$(xdotool search --onlyvisible --name '^k418 - ' 2>/dev/null | head -n1)" || true
    [ -n "$wid" ] && break
    kill -0 "$DEMO_PID" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$wid" ] || { cat "$LOG"; echo "$1the dialog did not open"; exit 1; }
  timeout "$STEP" xdotool windowfocus --sync "$wid"
  timeout "$STEP" xdotool key Return
}

# The same with a display: the dialog of k418 opens; Enter presses OK.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$BENCH/display" >"$BENCH/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 1 $((STEP * 10))); do
  [ -s "$BENCH/display" ] && break
  sleep 0.1
done
[ -s "$BENCH/display" ] || { echo "Xvfb did not start"; cat "$BENCH/xvfb.log"; exit 1; }
rm -rf "$OUT"
DISPLAY=":$(head -n1 "$BENCH/display")" scripts/demo </dev/null >"$LOG" 2>&1 &
DEMO_PID=$!
export DISPLAY=":$(head -n1 "$BENCH/display")"
press_ok ""
for _ in $(seq 1 $((STEP * 10))); do
  kill -0 "$DEMO_PID" 2>/dev/null || break
  sleep 0.1
done
wait "$DEMO_PID" || { cat "$LOG"; echo "scripts/demo with the dialog failed"; exit 1; }
DEMO_PID=
grep -q "opening the dialog of k418" "$LOG" || { cat "$LOG"; echo "the demo did not use the dialog"; exit 1; }
cmp -s "$OUT/result.txt" "$GOLDEN" ||
  { cat "$LOG"; echo "the dialog's resulting drawing differs from $GOLDEN"; exit 1; }
echo "scripts/demo with a display: the dialog answered, the same resulting drawing"

# The host with --rule local and the real dialog: it opens with the length and
# the rule's check box ticked; Enter gives the local rule's reply (the golden
# one of k418-headless) and the report says which rule ran.
cmake --build build --target k418 k418-host -j "$K418_JOBS" >/dev/null
LOCAL_CASE="$K418_ROOT/tests/data/tools/generated_local"
build/bin/k418-host --dialog --rule local --length 1.5 --no-png --out "$BENCH/local" samples/generated/grid.txt \
  >"$LOG" 2>&1 &
DEMO_PID=$!
press_ok "--rule local: "
wait "$DEMO_PID" || { cat "$LOG"; echo "k418-host --dialog --rule local failed"; exit 1; }
DEMO_PID=
cmp -s "$BENCH/local/reply.txt" "$LOCAL_CASE/reply.txt" ||
  { echo "--rule local: the dialog's reply differs from $LOCAL_CASE/reply.txt"; exit 1; }
grep -q '^rule the tool ran: local' "$BENCH/local/report.txt" ||
  { cat "$BENCH/local/report.txt"; echo "--rule local: the report does not say that the local rule ran"; exit 1; }
echo "k418-host --dialog --rule local: the dialog opened ticked, the local rule's reply, the report says so"
unset DISPLAY

cmake --build build --target k418-host-bench -j "$K418_JOBS" >/dev/null
echo "k418-host-bench (generated drawing of about 100,000 entities):"
build/bin/k418-host-bench 100000 "$BENCH" | sed 's/^/  /'

echo "k418-host on it with k418-headless, every end within 1.5 closed:"
cmake --build build --target k418-gen -j "$K418_JOBS" >/dev/null
build/bin/k418-gen --entities 100000 "$BENCH/drawing100k.txt" >/dev/null
build/bin/k418-host --length 1.5 --out "$BENCH/out" "$BENCH/drawing100k.txt" |
  grep -E '^(lines changed|moved ends:|k418-host: tool)' | sed 's/^/  /'
