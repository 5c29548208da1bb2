# The real FLTK program under Xvfb: the length typed over the preset one,
# Enter, and the reply compared byte for byte; a screenshot shows the window's
# size and colour. Then positions from the settings file: a visible one is
# kept exactly, one off the screen is brought to the nearest visible place.
set -euo pipefail
cd "$K418_ROOT"
BUILD="$K418_ROOT/build"
ART="$BUILD/artifacts"
CASE="$K418_ROOT/tests/data/app/square"
STEP=20  # seconds allowed for each step
SCREEN_W=640 SCREEN_H=480

cmake -S . -B "$BUILD" -DK418_WERROR=ON >/dev/null
cmake --build "$BUILD" --target k418 -j "$K418_JOBS" >/dev/null

WORK="$(mktemp -d "${TMPDIR:-/tmp}/k418-gui.XXXXXX")"
XVFB_PID=
APP_PID=
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && wait "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# Xvfb picks a free display itself and reports its number.
Xvfb -displayfd 3 -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 1 $((STEP * 10))); do
  [ -s "$WORK/display" ] && break
  sleep 0.1
done
[ -s "$WORK/display" ] || { echo "Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$WORK/display")"
echo "Xvfb on $DISPLAY"

# Starts the tool in the folder $1 with the host's exchange file and a settings
# file of left $2, top $3, length $4; leaves the window in WID.
CAPTION='k418 - 一括コーナー処理'
start_tool() {
  local dir="$1"
  mkdir -p "$dir"
  cp "$BUILD/bin/k418" "$dir/k418"
  cp "$CASE/input.txt" "$dir/JWC_TEMP.TXT"
  printf '\xef\xbb\xbf%s\r\n%s\r\n%s\r\n' "$2" "$3" "$4" >"$dir/k418.dat"
  "$dir/k418" >"$dir/k418.log" 2>&1 &
  APP_PID=$!
  # xdotool's name pattern does not match non-ASCII text: find the window by
  # its ASCII start, then check the whole caption.
  WID="$(timeout "$STEP" xdotool search --sync --onlyvisible --name '^k418 - ' | head -n1)" || true
  [ -n "$WID" ] || { echo "the window did not appear"; cat "$dir/k418.log"; exit 1; }
  local name
  name="$(xdotool getwindowname "$WID")"
  [ "$name" = "$CAPTION" ] || { echo "caption is '$name', not '$CAPTION'"; exit 1; }
  timeout "$STEP" xdotool windowfocus --sync "$WID"
}

# Waits for the tool to end by itself, with status 0.
wait_tool() {
  for _ in $(seq 1 $((STEP * 10))); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$APP_PID" 2>/dev/null; then echo "k418 did not end after $1"; exit 1; fi
  wait "$APP_PID" || { echo "k418 failed after $1"; exit 1; }
  APP_PID=
}

window_position() {
  timeout "$STEP" xdotool getwindowgeometry "$WID" | sed -n 's/.*Position: \([0-9,-]*\).*/\1/p'
}

# 1. Placed at (120, 80) from the settings file, the preset length 0.1
# selected: typing 3 replaces it (appended, "0.13" would close no corner).
DIR="$WORK/square"
start_tool "$DIR" 120 80 0.1
POS="$(window_position)"
[ "$POS" = "120,80" ] || { echo "window at $POS, not at 120,80 from the settings file"; exit 1; }
timeout "$STEP" xdotool type --delay 20 "3"
sleep 0.3

mkdir -p "$ART"
SHOT="$ART/k418-fltk.png"
timeout "$STEP" xwd -silent -id "$WID" >"$WORK/window.xwd"
timeout "$STEP" convert "xwd:$WORK/window.xwd" "png:$SHOT"
SIZE="$(identify -format '%wx%h' "$SHOT")"
GEOM="$(timeout "$STEP" xdotool getwindowgeometry "$WID" | sed -n 's/.*Geometry: //p')"
# A point of Panel1's background, clear of labels and the edit box.
PIXEL="$(convert "$SHOT" -crop 1x1+262+60 -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1)"
echo "window $GEOM, screenshot $SIZE, background $PIXEL -> $SHOT"
[ "$SIZE" = "275x184" ] || { echo "screenshot is $SIZE, not 275x184"; exit 1; }
[ "$GEOM" = "275x184" ] || { echo "client area is $GEOM, not 275x184"; exit 1; }
[ "${PIXEL^^}" = "#C0DCC0" ] || { echo "background is $PIXEL, not RGB(192, 220, 192)"; exit 1; }

# Enter presses OK: the batch runs, the reply is written and the tool ends.
timeout "$STEP" xdotool key Return
wait_tool OK
if ! cmp -s "$DIR/JWC_TEMP.TXT" "$CASE/reply.txt"; then
  cp "$DIR/JWC_TEMP.TXT" "$CASE/reply.txt.actual"
  echo "reply differs from $CASE/reply.txt (actual: reply.txt.actual)"
  exit 1
fi
printf '\xef\xbb\xbf120\r\n80\r\n3\r\n' | cmp -s - "$DIR/k418.dat" ||
  { echo "settings file k418.dat differs (the length typed over the selected 0.1 must be 3)"; od -c "$DIR/k418.dat"; exit 1; }
echo "FLTK program: the preset length selected, 3 typed over it; reply byte-exact, settings saved"

# 2. Positions off the screen: the window opens where it can be seen, wholly
# inside the screen, and closes (Escape) saving that place. The position is
# the client area's; the frame around it is taken as a 20-pixel title bar and
# 1-pixel borders. (With several screens the nearest one is taken: the
# placement's unit tests, tests/platform/ui_layout_test.cpp.)
for c in "-32000 -32000 1 20" "99999 99999 $((SCREEN_W - 1 - 275)) $((SCREEN_H - 1 - 184))"; do
  read -r left top want_left want_top <<<"$c"
  DIR="$WORK/offscreen$left"
  start_tool "$DIR" "$left" "$top" 2
  POS="$(window_position)"
  [ "$POS" = "$want_left,$want_top" ] || { echo "stored at $left,$top: window at $POS, not at $want_left,$want_top"; exit 1; }
  timeout "$STEP" xdotool key Escape
  wait_tool Escape
  printf '\xef\xbb\xbf%s\r\n%s\r\n2\r\n' "$want_left" "$want_top" | cmp -s - "$DIR/k418.dat" ||
    { echo "stored at $left,$top: settings file differs"; od -c "$DIR/k418.dat"; exit 1; }
  cmp -s "$DIR/JWC_TEMP.TXT" "$CASE/input.txt" || { echo "stored at $left,$top: Escape changed the exchange file"; exit 1; }
  echo "FLTK program: stored at $left,$top, opened and saved at $want_left,$want_top"
done
