# The real FLTK program under Xvfb: the length typed over the preset one,
# Enter, and the reply compared byte for byte; a screenshot shows the window's
# size and colour. Then positions from the settings file: a visible one is
# kept exactly, one off the screen is brought to the nearest visible place.
# The rule's check box: reached by Tab from the edit box and ticked with Space
# (the local rule's reply), untick by its access key Alt+L (the literal one),
# remembered in the settings file.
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

# Starts the tool in the folder $1 with the host's exchange file ($CASE's
# input) and a settings file of left $2, top $3, length $4 and check box $5
# (0 when not given); leaves the window in WID.
CAPTION='k418 - 一括コーナー処理'
start_tool() {
  local dir="$1"
  mkdir -p "$dir"
  cp "$BUILD/bin/k418" "$dir/k418"
  cp "$CASE/input.txt" "$dir/JWC_TEMP.TXT"
  printf '\xef\xbb\xbf%s\r\n%s\r\n%s\r\n%s\r\n' "$2" "$3" "$4" "${5:-0}" >"$dir/k418.dat"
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
[ "$SIZE" = "275x206" ] || { echo "screenshot is $SIZE, not 275x206"; exit 1; }
[ "$GEOM" = "275x206" ] || { echo "client area is $GEOM, not 275x206"; exit 1; }
[ "${PIXEL^^}" = "#C0DCC0" ] || { echo "background is $PIXEL, not RGB(192, 220, 192)"; exit 1; }

# Enter presses OK: the batch runs, the reply is written and the tool ends.
timeout "$STEP" xdotool key Return
wait_tool OK
if ! cmp -s "$DIR/JWC_TEMP.TXT" "$CASE/reply.txt"; then
  cp "$DIR/JWC_TEMP.TXT" "$CASE/reply.txt.actual"
  echo "reply differs from $CASE/reply.txt (actual: reply.txt.actual)"
  exit 1
fi
printf '\xef\xbb\xbf120\r\n80\r\n3\r\n0\r\n' | cmp -s - "$DIR/k418.dat" ||
  { echo "settings file k418.dat differs (the length typed over the selected 0.1 must be 3)"; od -c "$DIR/k418.dat"; exit 1; }
echo "FLTK program: the preset length selected, 3 typed over it; reply byte-exact, settings saved"

# The rule's check box: Tab from the edit box reaches it, Space ticks it, and
# Enter gives the local rule's reply; the settings file keeps the tick.
CASE="$K418_ROOT/tests/data/app/local_rule"
DIR="$WORK/local"
start_tool "$DIR" 120 80 1
timeout "$STEP" xdotool key Tab space
sleep 0.3
SHOT="$ART/k418-fltk-checked.png"
timeout "$STEP" xwd -silent -id "$WID" >"$WORK/window.xwd"
timeout "$STEP" convert "xwd:$WORK/window.xwd" "png:$SHOT"
timeout "$STEP" xdotool key Return
wait_tool "OK with the box ticked"
cmp -s "$DIR/JWC_TEMP.TXT" "$CASE/reply.txt" ||
  { cp "$DIR/JWC_TEMP.TXT" "$CASE/reply.txt.actual"; echo "checked: reply differs from $CASE/reply.txt"; exit 1; }
printf '\xef\xbb\xbf120\r\n80\r\n1\r\n1\r\n' | cmp -s - "$DIR/k418.dat" ||
  { echo "checked: the settings file does not keep the tick"; od -c "$DIR/k418.dat"; exit 1; }
# Opened ticked from the settings file; Alt+L unticks it: the literal reply.
CASE="$K418_ROOT/tests/data/app/square"
DIR="$WORK/unticked"
start_tool "$DIR" 120 80 1 1
timeout "$STEP" xdotool key alt+l Return
wait_tool "OK with the box unticked"
cmp -s "$DIR/JWC_TEMP.TXT" "$CASE/reply.txt" || { echo "unticked: reply differs from $CASE/reply.txt"; exit 1; }
printf '\xef\xbb\xbf120\r\n80\r\n1\r\n0\r\n' | cmp -s - "$DIR/k418.dat" ||
  { echo "unticked: the settings file does not keep it"; od -c "$DIR/k418.dat"; exit 1; }
echo "FLTK program: the check box by Tab and Space gives the local rule's reply, Alt+L unticks it; kept in the settings ($SHOT)"

# 2. Positions off the screen: the window opens where it can be seen, wholly
# inside the screen, and closes (Escape) saving that place. The position is
# the client area's; the frame around it is taken as a 20-pixel title bar and
# 1-pixel borders. (With several screens the nearest one is taken: the
# placement's unit tests, tests/platform/ui_layout_test.cpp.)
for c in "-32000 -32000 1 20" "99999 99999 $((SCREEN_W - 1 - 275)) $((SCREEN_H - 1 - 206))"; do
  read -r left top want_left want_top <<<"$c"
  DIR="$WORK/offscreen$left"
  start_tool "$DIR" "$left" "$top" 2
  POS="$(window_position)"
  [ "$POS" = "$want_left,$want_top" ] || { echo "stored at $left,$top: window at $POS, not at $want_left,$want_top"; exit 1; }
  timeout "$STEP" xdotool key Escape
  wait_tool Escape
  printf '\xef\xbb\xbf%s\r\n%s\r\n2\r\n0\r\n' "$want_left" "$want_top" | cmp -s - "$DIR/k418.dat" ||
    { echo "stored at $left,$top: settings file differs"; od -c "$DIR/k418.dat"; exit 1; }
  cmp -s "$DIR/JWC_TEMP.TXT" "$CASE/input.txt" || { echo "stored at $left,$top: Escape changed the exchange file"; exit 1; }
  echo "FLTK program: stored at $left,$top, opened and saved at $want_left,$want_top"
done

# ---------------------------------------------------------------------------
# Files that cannot be written: before the window closes a message box says
# so (one for the reply, one for the settings), and the host's file is what
# the host would see without a dialog: its own file in a read-only folder,
# none after the reply failed on a full disk. The texts themselves are
# checked in the headless tests and under wine; here their boxes are counted.

# Counts message boxes (windows with the caption besides the main one) that
# appear and answers each with Enter, until the program ends.
answer_messages() {  # pid, main window
  local pid=$1 main=$2 count=0 box
  for _ in $(seq 1 $((STEP * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    box="$(xdotool search --onlyvisible --name '^k418 - ' 2>/dev/null | grep -vx "$main" | head -n1)" || true
    if [ -n "$box" ]; then
      count=$((count + 1))
      sleep 0.3
      timeout "$STEP" xwd -silent -root >"$WORK/message.xwd" &&
        convert "xwd:$WORK/message.xwd" "png:$ART/k418-fltk-$CASE_NAME-message-$count.png" || true
      timeout "$STEP" xdotool windowfocus --sync "$box" key Return || true
      for _ in $(seq 1 50); do
        xdotool search --onlyvisible --name '^k418 - ' 2>/dev/null | grep -qx "$box" || break
        sleep 0.1
      done
    fi
    sleep 0.1
  done
  echo "$count"
}

# Runs the square in folder $1 (prepared by the caller), typing 1 and Enter;
# $2 wraps the program (setpriv or nothing). Sets MESSAGES.
run_square_case() {
  local dir=$1
  shift
  "$@" "$dir/k418" >"$dir.log" 2>&1 &
  APP_PID=$!
  WID="$(timeout "$STEP" xdotool search --sync --onlyvisible --name '^k418 - ' | head -n1)" || true
  [ -n "$WID" ] || { echo "$CASE_NAME: the window did not appear"; cat "$dir.log"; exit 1; }
  timeout "$STEP" xdotool windowfocus --sync "$WID"
  timeout "$STEP" xdotool key --clearmodifiers ctrl+a BackSpace
  timeout "$STEP" xdotool type --delay 20 1
  timeout "$STEP" xdotool key Return
  MESSAGES="$(answer_messages "$APP_PID" "$WID")"
  if kill -0 "$APP_PID" 2>/dev/null; then echo "$CASE_NAME: k418 did not end"; exit 1; fi
  wait "$APP_PID" || { echo "$CASE_NAME: k418 failed"; cat "$dir.log"; exit 1; }
  APP_PID=
}

# A folder without write permission (root must give up overriding it).
CASE_NAME=readonly
RO="$WORK/readonly"
mkdir -p "$RO"
cp "$BUILD/bin/k418" "$CASE/input.txt" "$RO/" && mv "$RO/input.txt" "$RO/JWC_TEMP.TXT"
chmod 555 "$RO"
AS_USER=()
[ "$(id -u)" -eq 0 ] && AS_USER=(setpriv --bounding-set -dac_override,-dac_read_search
  --inh-caps -dac_override,-dac_read_search --)
run_square_case "$RO" "${AS_USER[@]}"
chmod 755 "$RO"
[ "$MESSAGES" = 2 ] || { echo "readonly: $MESSAGES message boxes, not 2 (reply and settings)"; exit 1; }
cmp -s "$RO/JWC_TEMP.TXT" "$CASE/input.txt" || { echo "readonly: the host's file changed"; exit 1; }
[ "$(ls "$RO")" = "$(printf 'JWC_TEMP.TXT\nk418')" ] || { echo "readonly: files left: $(ls "$RO")"; exit 1; }
echo "FLTK program, read-only folder: 2 messages, the host's file untouched, nothing left behind"

# A full disk (a tmpfs with room for the program and the host's file only).
if [ "$(id -u)" -eq 0 ]; then
  CASE_NAME=diskfull
  FULL="$WORK/diskfull"
  mkdir -p "$FULL"
  size=$(( ( $(stat -c %s "$BUILD/bin/k418") + 4095 ) / 4096 * 4096 + 4096 ))
  mount -t tmpfs -o size=$size tmpfs "$FULL"
  trap 'umount -l "$FULL" 2>/dev/null || true; cleanup' EXIT
  cp "$BUILD/bin/k418" "$FULL/"
  cp "$CASE/input.txt" "$FULL/JWC_TEMP.TXT"
  run_square_case "$FULL"
  [ "$MESSAGES" = 1 ] || { echo "diskfull: $MESSAGES message boxes, not 1 (the reply)"; exit 1; }
  [ ! -e "$FULL/JWC_TEMP.TXT" ] || { echo "diskfull: an exchange file is left after the failed reply"; exit 1; }
  [ "$(ls "$FULL")" = "$(printf 'k418\nk418.dat')" ] || { echo "diskfull: files left: $(ls "$FULL")"; exit 1; }
  umount "$FULL"
  echo "FLTK program, full disk: 1 message, no exchange file left (as a failed reply must), settings saved"
else
  echo "FLTK program, full disk: skipped (mounting a tmpfs needs root)"
fi

# ---------------------------------------------------------------------------
# A batch of several seconds (600,000 crowded lines, made here): the window
# keeps handling its events (a move during the batch reaches the settings
# file), and Escape one second in stops the batch; nothing is written.
CASE_NAME=longrun
LONG="$WORK/longrun"
mkdir -p "$LONG"
cp "$BUILD/bin/k418" "$LONG/"
awk 'BEGIN { srand(418); printf "lg0\r\nly0\r\nlc1\r\nlt1\r\n";
  for (i = 0; i < 600000; i++) { x = rand() * 2000; y = rand() * 2000;
    printf "%.3f %.3f %.3f %.3f\r\n", x, y, x + (rand() - 0.5) * 60, y + (rand() - 0.5) * 60 } }' \
  >"$LONG/JWC_TEMP.TXT"
cp "$LONG/JWC_TEMP.TXT" "$WORK/longrun.host"
"$LONG/k418" >"$LONG.log" 2>&1 &
APP_PID=$!
WID="$(timeout "$STEP" xdotool search --sync --onlyvisible --name '^k418 - ' | head -n1)" || true
[ -n "$WID" ] || { echo "longrun: the window did not appear"; exit 1; }
timeout "$STEP" xdotool windowfocus --sync "$WID"
timeout "$STEP" xdotool key --clearmodifiers ctrl+a BackSpace
timeout "$STEP" xdotool type --delay 20 0.0001
timeout "$STEP" xdotool key Return
sleep 0.5
timeout "$STEP" xdotool windowmove "$WID" 160 120
sleep 0.5
kill -0 "$APP_PID" 2>/dev/null || { echo "longrun: the batch ended within a second"; exit 1; }
timeout "$STEP" xdotool key Escape
asked=$(date +%s%N)
for _ in $(seq 1 $((STEP * 100))); do
  kill -0 "$APP_PID" 2>/dev/null || break
  sleep 0.01
done
reaction_ms=$(( ($(date +%s%N) - asked) / 1000000 ))
wait "$APP_PID" || { echo "longrun: k418 failed"; cat "$LONG.log"; exit 1; }
APP_PID=
cmp -s "$LONG/JWC_TEMP.TXT" "$WORK/longrun.host" || { echo "longrun: the exchange file changed"; exit 1; }
printf '\xef\xbb\xbf160\r\n120\r\n0.0001\r\n0\r\n' | cmp -s - "$LONG/k418.dat" ||
  { echo "longrun: the move during the batch did not reach the settings file"; od -c "$LONG/k418.dat"; exit 1; }
[ "$reaction_ms" -lt 2000 ] || { echo "longrun: $reaction_ms ms from Escape to the end"; exit 1; }
echo "FLTK program, long batch: Escape ended it after $reaction_ms ms, nothing written; a move during the batch handled"
