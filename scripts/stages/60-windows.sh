# Windows: k418.exe and every core test cross-built with mingw-w64 and run
# under wine. The core tests run headless; the real program runs in a virtual
# X display and is driven by keystrokes like a user would, at 96, 144 and 192
# dpi. Leaves screenshots in build-win/artifacts/ and the release archive, its
# SHA-256 and version checked, in build-win/dist/.
set -euo pipefail
cd "$K418_ROOT"
BUILD="$K418_ROOT/build-win"
ART="$BUILD/artifacts"

# The README's configuration (benchmarks switch themselves off), warnings as
# errors; the slowest comparison tests at their quick sizes (the Linux build
# runs them whole, and the replies are compared byte for byte below).
cmake -S . -B "$BUILD" --toolchain cmake/toolchain-mingw-w64.cmake -DK418_WERROR=ON -DK418_QUICK_TESTS=ON >/dev/null
cmake --build "$BUILD" -j "$K418_JOBS"
rm -rf "$ART" && mkdir -p "$ART"

# The programs must need nothing but the system's own DLLs.
for exe in k418.exe k418-corner.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$BUILD/bin/$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u)
  for dll in $dlls; do
    case "$dll" in
      KERNEL32.DLL | USER32.DLL | GDI32.DLL | COMCTL32.DLL | IMM32.DLL | MSVCRT.DLL | ADVAPI32.DLL | SHELL32.DLL) ;;
      *) echo "$exe needs a DLL the system does not have: $dll" >&2; exit 1 ;;
    esac
  done
  echo "$exe imports: $(echo $dlls)"
done

# Wine's ANSI code page follows the locale: ja_JP gives code page 932, the
# one the host's Japanese drawings use.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi

WORK=$(mktemp -d /tmp/k418-wine.XXXXXX)
export WINEPREFIX="$WORK/prefix" WINEARCH=win64 WINEDEBUG=-all
export HOME="$WORK/home"  # wine links its user folders into $HOME: keep them in the scratch folder
mkdir -p "$HOME"
export WINEDLLOVERRIDES="mscoree=;mshtml="  # no Mono or Gecko prompts
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export K418_EXPECT_ACP=932
unset DISPLAY
XVFB_PID=
cleanup() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# A persistent wineserver, started before anything else uses the prefix: the
# default one exits a few seconds after its last client, and a wine process
# that connects while it is exiting fails with "recvmsg: connection reset"
# (seen on a loaded 2-core machine).
mkdir -p "$WINEPREFIX"
timeout 30 wineserver -p || true
timeout 300 wineboot --init >"$WORK/wineboot.log" 2>&1 || { cat "$WORK/wineboot.log" >&2; exit 1; }
# Japanese glyphs for the dialog fonts' fallback (the prefix has no Japanese fonts).
timeout 60 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /t REG_SZ /d IPAGothic /f >/dev/null 2>&1

# ---------------------------------------------------------------------------
# 1. The core tests, each program once, headless.
passed=0
for exe in "$BUILD"/bin/test_*.exe; do
  name=$(basename "$exe" .exe)
  log="$ART/$name.log"
  ok=0
  for attempt in 1 2; do
    if timeout 900 wine "$exe" >"$log" 2>&1; then ok=1; break; fi
    # Retry only when wine itself failed (lost its server, or ended before the
    # test program printed a line), never on a test failure.
    [ ! -s "$log" ] || grep -q 'wine client error' "$log" || break
    echo "$name: wine failed to run it, running it once more" >&2
    timeout 30 wineserver -p >/dev/null 2>&1 || true
  done
  if [ $ok -eq 0 ]; then
    tail -n 60 "$log" >&2
    echo "$name failed under wine (log: $log)" >&2
    exit 1
  fi
  n=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log" | tail -n 1)
  skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?,.*/\1/p' "$log" | tail -n 1)
  # The dialog's tests need a display: they skip here and run under one below.
  echo "$name: ${n:-0} tests passed under wine${skipped:+, $skipped skipped}"
  passed=$((passed + ${n:-0}))
done
echo "windows core tests: $passed passed, 0 failed"

# ---------------------------------------------------------------------------
# 2. Bit for bit: the Windows and the Linux program give the same reply for
# the bundled samples, the real drawings and room drawings, at two lengths,
# with the rule's check box unticked (the literal rule) and ticked (the local
# rule).
# The Linux program from the main build (the build stage made it; configured here
# only when this stage runs alone).
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DK418_WERROR=ON >/dev/null
cmake --build build -j "$K418_JOBS" --target k418-headless k418-gen cp932_probe math_digest trig_drawings
REALDATA="$(cd "$K418_ROOT/.." && pwd)/shared/realdata"
drawings=("$K418_ROOT"/samples/*/*.txt)
if [ -d "$REALDATA" ]; then drawings+=("$REALDATA"/*.txt); else echo "no $REALDATA: samples only"; fi
# A generated plan whose reply has more than 65,536 lines (written by two
# threads), in UTF-8 and, without its mark, in code page 932.
mkdir -p "$WORK/generated"
build/bin/k418-gen --entities 100000 --seed 17 "$WORK/generated/rooms100k-utf8.txt" >/dev/null
tail -c +4 "$WORK/generated/rooms100k-utf8.txt" | iconv -f UTF-8 -t CP932 >"$WORK/generated/rooms100k-cp932.txt"
# Room drawings as exchange files, whose ends the local rule puts on their corners.
for walls in 1000 20000 100000; do
  build/bin/k418-gen --corner-rooms "$walls" "$WORK/generated/rooms$walls.txt" >/dev/null
done
drawings+=("$WORK"/generated/*.txt)
compared=0
for drawing in "${drawings[@]}"; do
  for run in 1 5 "1 check" "5 check"; do
    read -r length check <<<"$run"
    d="$WORK/same/$(basename "$drawing" .txt)-$length${check:+-$check}"
    mkdir -p "$d/linux" "$d/windows"
    cp "$drawing" "$d/linux/JWC_TEMP.TXT"
    cp "$drawing" "$d/windows/JWC_TEMP.TXT"
    cp build/bin/k418-headless "$d/linux/"
    cp "$BUILD/bin/k418-headless.exe" "$d/windows/"
    printf "${check:+$check\\n}type %s\\nok\\n" "$length" >"$d/input"
    (cd "$d/linux" && timeout 120 ./k418-headless <"$d/input" >"$d/linux.out" 2>&1)
    (cd "$d/windows" && timeout 300 wine k418-headless.exe <"$d/input" >"$d/windows.out" 2>&1)
    cmp -s "$d/linux/JWC_TEMP.TXT" "$d/windows/JWC_TEMP.TXT" || {
      cmp "$d/linux/JWC_TEMP.TXT" "$d/windows/JWC_TEMP.TXT" >&2 || true
      echo "windows and linux replies differ: $drawing, length $length${check:+, box ticked}" >&2
      exit 1
    }
    # What the program showed, too (the C library's text mode adds CRs on
    # Windows), but for the counts a long run paints as time goes by.
    shown() { tr -d '\r' <"$1" | grep -v '^paint ' || true; }
    shown "$d/windows.out" | cmp -s <(shown "$d/linux.out") - || {
      diff <(shown "$d/linux.out") <(shown "$d/windows.out") >&2 || true
      echo "windows and linux programs showed different things: $drawing, length $length${check:+, box ticked}" >&2
      exit 1
    }
    compared=$((compared + 1))
  done
done
echo "windows and linux replies: $compared passed, 0 failed (byte for byte; half of them with the box ticked)"

# k418-corner: the Windows and the Linux program write the same drawing, the
# same moves.csv and the same page, byte for byte, for the real DXF drawings
# and for room drawings (both rules).
cmake --build build -j "$K418_JOBS" --target k418-corner k418-gen >/dev/null
mkdir -p "$WORK/corner/in"
dxfs=()
if [ -d "$REALDATA/dxf" ]; then dxfs+=("$REALDATA"/dxf/*.dxf); fi
for n in 1000 20000; do
  build/bin/k418-gen --corner-rooms "$n" "$WORK/corner/in/rooms$n.dxf" >/dev/null
  dxfs+=("$WORK/corner/in/rooms$n.dxf")
done
compared=0
for dxf in "${dxfs[@]}"; do
  for rule in local literal; do
    [ "$rule" = literal ] && case "$dxf" in "$REALDATA"/*) continue ;; esac
    d="$WORK/corner/$(basename "$dxf" .dxf)-$rule"
    mkdir -p "$d"
    args=(--length 1 --rule "$rule" "$dxf")
    [ "$rule" = local ] && args+=(--polylines)
    build/bin/k418-corner "${args[@]}" -o "$d/linux.dxf" --report "$d/linux.csv" --page "$d/linux.html" \
      >"$d/linux.out" 2>&1
    timeout 300 wine "$BUILD/bin/k418-corner.exe" "${args[@]}" -o "$d/windows.dxf" --report "$d/windows.csv" \
      --page "$d/windows.html" >"$d/windows.out" 2>&1 ||
      { cat "$d/windows.out" >&2; echo "k418-corner.exe failed on $dxf" >&2; exit 1; }
    for f in dxf csv html; do
      cmp -s "$d/linux.$f" "$d/windows.$f" || {
        cmp "$d/linux.$f" "$d/windows.$f" >&2 || true
        echo "k418-corner: windows and linux outputs differ: $dxf, rule $rule ($f)" >&2
        exit 1
      }
    done
    compared=$((compared + 1))
  done
done
echo "k418-corner, windows and linux: $compared drawings, 0 differ (drawing, moves.csv and page byte for byte)"

# ---------------------------------------------------------------------------
# 3. One code page 932 and one sin, cos, atan2 on every target.
# a) The committed table is what the Windows conversions give.
timeout 120 wine "$BUILD/bin/cp932_gen.exe" >"$WORK/cp932_table.inc"
cmp -s "$WORK/cp932_table.inc" platform/cp932_table.inc || {
  diff platform/cp932_table.inc "$WORK/cp932_table.inc" | head -n 20 >&2 || true
  echo "platform/cp932_table.inc is not what the Windows conversions give (scripts/gen-cp932-table)" >&2
  exit 1
}
# b) Every single byte, every two-byte string (each lead x trail pair among
# them), lone lead bytes, every BMP code unit and 10,240 surrogate pairs: the
# Linux build, the Windows build and the Win32 conversions give the same.
build/bin/cp932_probe platform >"$WORK/cp932-linux.txt"
timeout 120 wine "$BUILD/bin/cp932_probe.exe" platform >"$WORK/cp932-windows.txt"
timeout 120 wine "$BUILD/bin/cp932_probe.exe" win32 >"$WORK/cp932-win32.txt"
cases=$(wc -l <"$WORK/cp932-win32.txt")
for side in linux windows; do
  differences=$(diff "$WORK/cp932-$side.txt" "$WORK/cp932-win32.txt" | grep -c '^>' || true)
  if [ "$differences" -ne 0 ]; then
    diff "$WORK/cp932-$side.txt" "$WORK/cp932-win32.txt" | head -n 20 >&2 || true
    echo "code page 932: the $side build differs from Win32 in $differences of $cases conversions" >&2
    exit 1
  fi
done
echo "code page 932: $cases conversions, 0 differences (Linux build, Windows build, Win32)"
# c) The numeric functions of a reply on a million arguments each (the ones
# the MPFR test checks on Linux): the same bits on both builds.
build/bin/math_digest 1000000 >"$WORK/math-linux.txt"
timeout 300 wine "$BUILD/bin/math_digest.exe" 1000000 | tr -d '\r' >"$WORK/math-windows.txt"
diff "$WORK/math-linux.txt" "$WORK/math-windows.txt" >&2 || {
  echo "sin, cos, atan2 or another numeric function differs between the Linux and the Windows build" >&2
  exit 1
}
echo "numeric functions: $(cut -d' ' -f1 "$WORK/math-linux.txt" | tr '\n' ' ')on 1000000 arguments each, the same bits"
# d) Drawings that stress the trigonometry (near-radial lines at one circle or
# tilted ellipse at the origin): the two programs' replies are byte-identical.
TRIG="$WORK/trig"
mkdir -p "$TRIG/drawings"
build/bin/trig_drawings 1000 "$TRIG/drawings"
trig_case() {  # drawing: runs both programs in folders of their own
  local name d
  name=$(basename "$1" .txt)
  d="$TRIG/$name"
  mkdir -p "$d/linux" "$d/windows"
  cp "$1" "$d/linux/JWC_TEMP.TXT"
  cp "$1" "$d/windows/JWC_TEMP.TXT"
  ln "$K418_ROOT/build/bin/k418-headless" "$d/linux/" 2>/dev/null || cp "$K418_ROOT/build/bin/k418-headless" "$d/linux/"
  ln "$BUILD/bin/k418-headless.exe" "$d/windows/" 2>/dev/null || cp "$BUILD/bin/k418-headless.exe" "$d/windows/"
  (cd "$d/linux" && printf 'type 1\nok\n' | timeout 60 ./k418-headless >/dev/null 2>&1)
  (cd "$d/windows" && printf 'type 1\nok\n' | timeout 120 wine k418-headless.exe >/dev/null 2>&1)
  # Once more when wine itself failed to start the program (no reply at all).
  if cmp -s "$1" "$d/windows/JWC_TEMP.TXT"; then
    (cd "$d/windows" && printf 'type 1\nok\n' | timeout 120 wine k418-headless.exe >/dev/null 2>&1)
  fi
  if cmp -s "$d/linux/JWC_TEMP.TXT" "$d/windows/JWC_TEMP.TXT" && ! cmp -s "$1" "$d/linux/JWC_TEMP.TXT"; then
    rm -rf "$d"
  else
    echo "$name"
  fi
}
export -f trig_case
export TRIG BUILD
ls "$TRIG"/drawings/*.txt | xargs -P "$K418_JOBS" -n 1 bash -c 'trig_case "$0"' >"$TRIG/differing.txt"
differing=$(wc -l <"$TRIG/differing.txt")
if [ "$differing" -ne 0 ]; then
  mkdir -p "$ART/trig"
  for name in $(head -n 5 "$TRIG/differing.txt"); do cp -r "$TRIG/$name" "$ART/trig/"; done
  echo "trig drawings: $differing of 1000 replies differ or are missing (first ones in $ART/trig)" >&2
  exit 1
fi
echo "trig drawings: 1000 passed, 0 failed (Linux and Windows replies byte for byte)"
# e) An exchange file that cannot be decoded: both programs tell the same
# (why, line, byte) at once and leave the host's file as it was. (No
# permission cannot be made under wine as root; test_app checks it on Linux.)
printf 'lg0\r\n0 0 1 1\r\nch 0 0 1 0 "\x90\xFC\x81\r\n' >"$WORK/unreadable-lead.txt"
printf '\xEF\xBB\xBFlg0\r\n1 2 3 \xE6\x97\x34\r\n' >"$WORK/unreadable-utf8.txt"
printf '\xFF\xFE0\x00 \x000\x00\r\x00\n\x001' >"$WORK/unreadable-utf16.txt"
for host in "$WORK"/unreadable-*.txt; do
  d="$WORK/$(basename "$host" .txt)"
  mkdir -p "$d/linux" "$d/windows"
  cp "$host" "$d/linux/JWC_TEMP.TXT"
  cp "$host" "$d/windows/JWC_TEMP.TXT"
  cp build/bin/k418-headless "$d/linux/" && (cd "$d/linux" && printf 'type 1\nok\n' | timeout 60 ./k418-headless >"$d/linux.out" 2>&1)
  cp "$BUILD/bin/k418-headless.exe" "$d/windows/"
  (cd "$d/windows" && printf 'type 1\nok\n' | timeout 120 wine k418-headless.exe 2>/dev/null | tr -d '\r' >"$d/windows.out")
  grep -q '^message JWC_TEMP.TXT を読み込めません：' "$d/linux.out" || { cat "$d/linux.out" >&2; echo "$host: no message" >&2; exit 1; }
  cmp -s "$d/linux.out" "$d/windows.out" || { diff "$d/linux.out" "$d/windows.out" >&2; echo "$host: the programs told different things" >&2; exit 1; }
  cmp -s "$host" "$d/windows/JWC_TEMP.TXT" || { echo "$host: the Windows program changed the host's file" >&2; exit 1; }
done
echo "unreadable exchange files: 3 passed, 0 failed (same message on both builds, file untouched)"

# ---------------------------------------------------------------------------
# 4. The real program in a virtual display.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || { echo "Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$WORK/display")"
# Wine's desktop process was started without a display; a fresh wineserver
# starts one that has it.
timeout 30 wineserver -k >/dev/null 2>&1 || true
timeout 30 wineserver -w >/dev/null 2>&1 || true
timeout 30 wineserver -p || true

CAPTION='k418 - 一括コーナー処理'
CRLF=$'\r\n'
SQUARE="lg0${CRLF}ly0${CRLF}lc1${CRLF}lt1${CRLF}0.5 0 9.5 0${CRLF}10 0.5 10 9.5${CRLF}9.5 10 0.5 10${CRLF}0 9.5 0 0.5${CRLF}"
SQUARE_REPLY="hd${CRLF}lg0${CRLF}ly0${CRLF}lc1${CRLF}lt1${CRLF}0 0 10 0${CRLF}10 0 10 10${CRLF}10 10 0 10${CRLF}0 10 0 0${CRLF}"
DAT_LENGTH_1=$'\xEF\xBB\xBF'"50${CRLF}50${CRLF}1${CRLF}0${CRLF}"

fail() {
  echo "windows end to end: $*" >&2
  if [ -n "${CASE_DIR:-}" ] && [ -f "$CASE_DIR/wine.log" ]; then
    cp "$CASE_DIR/wine.log" "$ART/$(basename "$CASE_DIR")-wine.log"
    import -window root "$ART/$(basename "$CASE_DIR")-failed.png" 2>/dev/null || true
  fi
  exit 1
}

# Starts k418.exe in a fresh folder holding JWC_TEMP.TXT with $2 (no file when
# $2 is "-", a copy of the file FILE when it is "@FILE"); leaves the folder in
# CASE_DIR, the process in APP_PID and the window in WIN.
start_case() {
  CASE_DIR="$WORK/$1"
  mkdir -p "$CASE_DIR"
  cp "$BUILD/bin/k418.exe" "$CASE_DIR/"
  case "$2" in
    -) ;;
    @*) cp "${2#@}" "$CASE_DIR/JWC_TEMP.TXT" ;;
    *) printf '%s' "$2" >"$CASE_DIR/JWC_TEMP.TXT" ;;
  esac
  # CASE_WRAP: a command the program runs under (setpriv), if any.
  # shellcheck disable=SC2086
  (cd "$CASE_DIR" && WINEDEBUG="${CASE_TRACE:--all,+msgbox}" exec timeout 120 ${CASE_WRAP:-} wine k418.exe >"$CASE_DIR/wine.log" 2>&1) &
  APP_PID=$!
  WIN=$(timeout 60 xdotool search --sync --onlyvisible --name "^${CAPTION}\$" | head -n 1) ||
    fail "$1: the window did not appear"
  xdotool windowfocus --sync "$WIN"
}

# Replaces the edit box's text (the focus starts there) with $1.
type_length() {
  xdotool key --clearmodifiers End shift+Home
  xdotool type --clearmodifiers --delay 30 "$1"
}

# Waits for the program to end; it must end by itself, with status 0.
wait_end() {
  local status=0
  wait "$APP_PID" || status=$?
  [ "$status" -eq 0 ] || fail "$1: k418.exe ended with status $status"
}

same_bytes() {  # file, expected bytes, what
  printf '%s' "$2" >"$1.expected"
  cmp -s "$1" "$1.expected" || {
    od -c "$1" | head -n 20 >&2
    fail "$3 differs from what is expected"
  }
}

# Waits for a message box (a second window with the application title as its
# caption), dismisses it with Enter and checks its text in wine's trace.
# $1: case, $2: the text's UTF-16 units as wine writes them.
answer_message() {
  local box=
  for _ in $(seq 100); do
    box=$(xdotool search --onlyvisible --name "^${CAPTION}\$" 2>/dev/null | grep -vx "$WIN" | head -n 1 || true)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || fail "$1: no message box"
  sleep 0.3
  import -window root "$ART/k418-$1-message.png"
  xdotool windowfocus --sync "$box"
  xdotool key Return
  for _ in $(seq 100); do
    grep -qF "MSGBOX_OnInit L\"$2\"" "$CASE_DIR/wine.log" && return 0
    sleep 0.1
  done
  fail "$1: the message box did not say what it should"
}
NO_LINES='\7dda\30c7\30fc\30bf\304c\9078\629e\3055\308c\3066\3044\307e\305b\3093'
UNREADABLE_LEAD='JWC_TEMP.TXT \3092\8aad\307f\8fbc\3081\307e\305b\3093\ff1a3 \884c\76ee 15 \30d0\30a4\30c8\76ee\306e 0x81 0x0D \306f\30b7\30d5\30c8 JIS \306e\6587\5b57\3067\306f\3042\308a\307e\305b\3093'
ASK_LENGTH='\30b3\30fc\30ca\30fc\51e6\7406\3092\884c\3046\6700\5927\9577\3055\3092\5165\529b\3057\3066\4e0b\3055\3044'

# a) The square: OK with length 1 closes every corner; the reply is exact.
# The tool's folder has a Japanese name with a blank, as users' folders may.
CASE_TRACE=-all,+msgbox,+win start_case "square 外部変形" "$SQUARE"
type_length 1
sleep 0.5
import -window "$WIN" "$ART/k418-dialog.png"
# Colours where the layout puts them: Panel1 and Panel2 in the background
# colour, the inside of Edit1 white (the system's window colour).
pixel() { convert "$ART/k418-dialog.png" -format "%[pixel:p{$1,$2}]" info: | sed 's/^srgb/rgb/'; }
for at in "4 64" "250 160" "270 100"; do
  c=$(pixel $at)
  [ "$c" = "rgb(192,220,192)" ] || fail "square: colour at ($at) is $c, not RGB(192, 220, 192)"
done
[ "$(pixel 190 45)" = "rgb(255,255,255)" ] || fail "square: Edit1 is not at (88, 34)"
size=$(convert "$ART/k418-dialog.png" -format '%wx%h' info:)
[ "$size" = "275x206" ] || fail "square: client area is $size, not 275x206"
xdotool key Return
wait_end square
same_bytes "$CASE_DIR/JWC_TEMP.TXT" "$SQUARE_REPLY" "square: the reply"
same_bytes "$CASE_DIR/k418.dat" "$DAT_LENGTH_1" "square: the settings file"
# The windows as created: classes, styles, positions and sizes (wine's trace).
grep -a 'trace:win:WIN_CreateWindowEx' "$CASE_DIR/wine.log" | sed 's/^[0-9a-f]*:trace:win:WIN_CreateWindowEx //; s/ parent=.*//' |
  grep -E 'L"k418\.|L"6\.0\.[0-9.]*!' | sed -E 's/L"6\.0\.[0-9.]+!/L"6.0!/' >"$CASE_DIR/layout.txt"
grep -v '^#' tests/data/win32/dialog_layout.txt | diff - "$CASE_DIR/layout.txt" >&2 ||
  fail "square: the dialog's windows differ from tests/data/win32/dialog_layout.txt"
# The status line during and after the batch, in this order.
grep -a 'trace:win:set_window_text L"\\51e6\\7406' "$CASE_DIR/wine.log" | sed 's/^.*set_window_text //' >"$CASE_DIR/status.txt"
printf '%s\n' 'L"\51e6\7406\4e2d\3067\3059\ff081/4)"' 'L"\51e6\7406\7dda\30c7\30fc\30bf\6570\ff1a4"' |
  diff - "$CASE_DIR/status.txt" >&2 || fail "square: the status line did not show 処理中です（1/4) and 処理線データ数：4"
echo "square: reply byte-exact, settings file written, layout and status line as the dialog gives them"

# a2) The rule's check box: Tab from the edit box reaches it and Space ticks
# it; OK then gives the local rule's reply (tests/data/app/local_rule), and
# the settings file keeps the tick.
LOCAL_CASE="$K418_ROOT/tests/data/app/local_rule"
start_case ticked "@$LOCAL_CASE/input.txt"
type_length 1
xdotool key Tab space
sleep 0.5
import -window "$WIN" "$ART/k418-dialog-checked.png"
xdotool key Return
wait_end ticked
cmp -s "$CASE_DIR/JWC_TEMP.TXT" "$LOCAL_CASE/reply.txt" || fail "ticked: the reply is not $LOCAL_CASE/reply.txt"
same_bytes "$CASE_DIR/k418.dat" $'\xEF\xBB\xBF'"50${CRLF}50${CRLF}1${CRLF}1${CRLF}" "ticked: the settings file"
echo "ticked: Tab and Space tick the box; the local rule's reply byte-exact, the tick kept ($ART/k418-dialog-checked.png)"

# b) Cancel (Alt+N): the exchange file stays exactly as the host wrote it.
start_case cancel "$SQUARE"
type_length 2.5
xdotool key alt+n
wait_end cancel
same_bytes "$CASE_DIR/JWC_TEMP.TXT" "$SQUARE" "cancel: the exchange file"
same_bytes "$CASE_DIR/k418.dat" "$DAT_LENGTH_1" "cancel: the settings file"
echo "cancel: exchange file untouched, settings file written"

# c) Alt+F4 closes like Cancel; the length read back from k418.dat is kept.
printf '%s' $'\xEF\xBB\xBF'"60${CRLF}70${CRLF}-2.5${CRLF}" >"$WORK/dat-2.5"
mkdir -p "$WORK/altf4" && cp "$WORK/dat-2.5" "$WORK/altf4/k418.dat"
start_case altf4 "$SQUARE"
xdotool key alt+F4
wait_end altf4
same_bytes "$CASE_DIR/JWC_TEMP.TXT" "$SQUARE" "alt+f4: the exchange file"
same_bytes "$CASE_DIR/k418.dat" $'\xEF\xBB\xBF'"60${CRLF}70${CRLF}2.5${CRLF}0${CRLF}" "alt+f4: the settings file"
echo "alt+f4: closes as cancel; position and length restored and saved"

# d) No line selected: the message, then the window closes without a reply.
# The edit box takes 8 characters only; the length is kept all the same.
start_case empty "lg0${CRLF}ci 0 0 5${CRLF}"
type_length 123456789
xdotool key Return
answer_message no-lines "$NO_LINES"
wait_end empty
same_bytes "$CASE_DIR/JWC_TEMP.TXT" "lg0${CRLF}ci 0 0 5${CRLF}" "empty: the exchange file"
same_bytes "$CASE_DIR/k418.dat" $'\xEF\xBB\xBF'"50${CRLF}50${CRLF}12345678${CRLF}0${CRLF}" "empty: the settings file"
echo "empty selection: message shown, no reply written, 8 characters kept"

# e) A length that is no number: the message, the window stays; Escape cancels.
start_case nonumber "$SQUARE"
type_length abc
xdotool key Return
answer_message ask-length "$ASK_LENGTH"
sleep 0.5
kill -0 "$APP_PID" 2>/dev/null || fail "nonumber: the window closed after the message"
xdotool windowfocus --sync "$WIN"
xdotool key Escape
wait_end nonumber
same_bytes "$CASE_DIR/JWC_TEMP.TXT" "$SQUARE" "nonumber: the exchange file"
same_bytes "$CASE_DIR/k418.dat" $'\xEF\xBB\xBF'"50${CRLF}50${CRLF}0${CRLF}0${CRLF}" "nonumber: the settings file"
echo "no number: message shown, window kept open, Escape cancels"

# f) An exchange file that cannot be read: the message comes at once, before
# the dialog; the program then ends without a reply.
start_unreadable() {
  CASE_DIR="$WORK/$1"
  mkdir -p "$CASE_DIR"
  cp "$BUILD/bin/k418.exe" "$CASE_DIR/"
  printf "$2" >"$CASE_DIR/JWC_TEMP.TXT"
  cp "$CASE_DIR/JWC_TEMP.TXT" "$CASE_DIR/host.txt"
  (cd "$CASE_DIR" && WINEDEBUG=-all,+msgbox exec timeout 120 wine k418.exe >"$CASE_DIR/wine.log" 2>&1) &
  APP_PID=$!
  WIN=$(timeout 60 xdotool search --sync --onlyvisible --name "^${CAPTION}\$" | head -n 1) ||
    fail "$1: the message did not appear"
}
start_unreadable unreadable 'lg0\r\n0 0 1 1\r\nch 0 0 1 0 "\x90\xFC\x81\r\n'
sleep 0.3
import -window root "$ART/k418-unreadable-message.png"
for _ in $(seq 100); do grep -qF "MSGBOX_OnInit L\"$UNREADABLE_LEAD" "$CASE_DIR/wine.log" && break; sleep 0.1; done
grep -qF "MSGBOX_OnInit L\"$UNREADABLE_LEAD" "$CASE_DIR/wine.log" || fail "unreadable: the message box did not say what it should"
xdotool windowfocus --sync "$WIN"
xdotool key Return
wait_end unreadable
cmp -s "$CASE_DIR/host.txt" "$CASE_DIR/JWC_TEMP.TXT" || fail "unreadable: the exchange file changed"
same_bytes "$CASE_DIR/k418.dat" "$DAT_LENGTH_1" "unreadable: the settings file"
echo "unreadable exchange file: told at once, no dialog, no reply"

# g) Positions off every screen (a monitor that is gone, a damaged file): the
# window opens wholly on the screen, as near as it can; closing saves that
# place. (A visible position is kept exactly: case c.) At 96 dpi the frame is
# 281 x 231 (tests/data/win32/dialog_layout.txt); the screen is 1024 x 768.
for c in "-32000 -32000 0 0" "99999 99999 $((1024 - 281)) $((768 - 231))"; do
  read -r left top want_left want_top <<<"$c"
  mkdir -p "$WORK/offscreen$left"
  printf '%s' $'\xEF\xBB\xBF'"$left${CRLF}$top${CRLF}2${CRLF}" >"$WORK/offscreen$left/k418.dat"
  start_case "offscreen$left" "$SQUARE"
  xdotool key Escape
  wait_end "offscreen$left"
  same_bytes "$CASE_DIR/k418.dat" $'\xEF\xBB\xBF'"$want_left${CRLF}$want_top${CRLF}2${CRLF}0${CRLF}" \
    "stored at $left, $top: the settings file"
  echo "stored at $left, $top: opened and saved at $want_left, $want_top"
done

# h) The dialog at 144 and 192 dpi (wine's LogPixels; the program declares
# per-monitor DPI awareness): the layout scaled by DPI / 96, each edge rounded
# half away from zero, as the system's own scaling rounds (MulDiv): 275 x 206
# becomes 413 x 309 at 144 dpi (412.5 rounded up) and 550 x 412 at 192. The
# dialog test program checks, in process, every control inside its parent,
# every text whole, the font, and the layout again after WM_DPICHANGED.
set_dpi() {
  timeout 60 wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
    /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  # The DPI is read when the wineserver's desktop starts.
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  timeout 30 wineserver -w >/dev/null 2>&1 || true
  timeout 30 wineserver -p || true
}
for dpi in 144 192; do
  set_dpi "$dpi"
  log="$ART/test_win32_dialog-${dpi}dpi.log"
  K418_EXPECT_DPI=$dpi timeout 300 wine "$BUILD/bin/test_win32_dialog.exe" >"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; fail "the dialog at $dpi dpi (log: $log)"; }
  start_case "square-${dpi}dpi" "$SQUARE"
  type_length 1
  # Ticked by its access key (the square's corners are the same by either rule).
  xdotool key alt+l
  sleep 0.5
  shot="$ART/k418-dialog-${dpi}dpi.png"
  import -window "$WIN" "$shot"
  size=$(convert "$shot" -format '%wx%h' info:)
  want="$(( (275 * dpi + 48) / 96 ))x$(( (206 * dpi + 48) / 96 ))"
  [ "$size" = "$want" ] || fail "square at $dpi dpi: client area is $size, not $want"
  # The 96-dpi colour checks at the scaled points.
  for at in "4 64" "250 160" "270 100"; do
    read -r x y <<<"$at"
    c=$(convert "$shot" -format "%[pixel:p{$((x * dpi / 96)),$((y * dpi / 96))}]" info: | sed 's/^srgb/rgb/')
    [ "$c" = "rgb(192,220,192)" ] || fail "square at $dpi dpi: colour at ($at) scaled is $c, not RGB(192, 220, 192)"
  done
  c=$(convert "$shot" -format "%[pixel:p{$((190 * dpi / 96)),$((45 * dpi / 96))}]" info: | sed 's/^srgb/rgb/')
  [ "$c" = "rgb(255,255,255)" ] || fail "square at $dpi dpi: Edit1 is not where the scaled layout puts it"
  xdotool key Return
  wait_end "square-${dpi}dpi"
  same_bytes "$CASE_DIR/JWC_TEMP.TXT" "$SQUARE_REPLY" "square at $dpi dpi: the reply"
  same_bytes "$CASE_DIR/k418.dat" $'\xEF\xBB\xBF'"50${CRLF}50${CRLF}1${CRLF}1${CRLF}" "square at $dpi dpi: the settings file"
  echo "square at $dpi dpi: client area $size, every control inside its panel, texts whole, the box ticked by Alt+L, reply byte-exact ($shot)"
done
set_dpi 96

# i) A folder without write permission (root gives up overriding it): two
# messages before the window closes; the host's file is left as it was.
REPLY_DENIED='\51e6\7406\7d50\679c\3092 JWC_TEMP.TXT \306b\66f8\304d\8fbc\3081\307e\305b\3093\ff1a\66f8\304d\8fbc\307f\304c\8a31\53ef\3055\308c\3066\3044\307e\305b\3093'
SETTINGS_DENIED='\8a2d\5b9a\3092 k418.dat \306b\4fdd\5b58\3067\304d\307e\305b\3093\ff1a\66f8\304d\8fbc\307f\304c\8a31\53ef\3055\308c\3066\3044\307e\305b\3093'
REPLY_DISK_FULL='\51e6\7406\7d50\679c\3092 JWC_TEMP.TXT \306b\66f8\304d\8fbc\3081\307e\305b\3093\ff1a\30c7\30a3\30b9\30af\306e\7a7a\304d\5bb9\91cf\304c\8db3\308a\307e\305b\3093'
if [ "$(id -u)" -eq 0 ]; then
  # Wine's server opens the files: it, too, must obey the permissions.
  OBEY="setpriv --bounding-set -dac_override,-dac_read_search --inh-caps -dac_override,-dac_read_search --"
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  timeout 30 wineserver -w >/dev/null 2>&1 || true
  # shellcheck disable=SC2086
  timeout 30 $OBEY wineserver -p || true
  mkdir -p "$WORK/readonly"
  chmod 555 "$WORK/readonly"
  CASE_WRAP="$OBEY" start_case readonly "$SQUARE"
  type_length 1
  xdotool key Return
  answer_message readonly-reply "$REPLY_DENIED"
  answer_message readonly-settings "$SETTINGS_DENIED"
  wait_end readonly
  chmod 755 "$CASE_DIR"
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  timeout 30 wineserver -w >/dev/null 2>&1 || true
  timeout 30 wineserver -p || true
  same_bytes "$CASE_DIR/JWC_TEMP.TXT" "$SQUARE" "readonly: the exchange file"
  [ "$(ls "$CASE_DIR" | grep -v -e '^wine.log$' -e '\.expected$')" = "$(printf 'JWC_TEMP.TXT\nk418.exe')" ] ||
    fail "readonly: files left: $(ls "$CASE_DIR")"
  echo "read-only folder: both messages shown, the host's file untouched"

  # j) A full disk: a tmpfs with room for the program and the host's file.
  CASE_DIR="$WORK/diskfull"
  mkdir -p "$CASE_DIR"
  mount -t tmpfs -o size=$(( ( $(stat -c %s "$BUILD/bin/k418.exe") + 4095 ) / 4096 * 4096 + 4096 )) tmpfs "$CASE_DIR"
  # Wine's log goes outside (a link takes no room), so that the page the
  # removed host's file frees is there for the settings file.
  ln -s "$WORK/diskfull.wine.log" "$CASE_DIR/wine.log"
  start_case diskfull "$SQUARE"
  type_length 1
  xdotool key Return
  answer_message diskfull-reply "$REPLY_DISK_FULL"
  wait_end diskfull
  [ ! -e "$CASE_DIR/JWC_TEMP.TXT" ] || fail "diskfull: an exchange file is left after the failed reply"
  printf '%s' "$DAT_LENGTH_1" | cmp -s - "$CASE_DIR/k418.dat" || fail "diskfull: the settings file differs"
  [ "$(ls "$CASE_DIR" | grep -vx wine.log)" = "$(printf 'k418.dat\nk418.exe')" ] ||
    fail "diskfull: files left: $(ls "$CASE_DIR")"
  umount "$CASE_DIR"
  echo "full disk: the message shown, no exchange file left (as a failed reply must), settings saved"
else
  echo "read-only folder and full disk: skipped (they need root)"
fi

# k) A batch of several seconds (600,000 crowded lines, made here): the
# window keeps handling its events (a move during the batch reaches the
# settings file), the status line shows the current count, and Escape one
# second in stops the batch; nothing is written.
mkdir -p "$WORK/longrun"
awk 'BEGIN { srand(418); printf "lg0\r\nly0\r\nlc1\r\nlt1\r\n";
  for (i = 0; i < 600000; i++) { x = rand() * 2000; y = rand() * 2000;
    printf "%.3f %.3f %.3f %.3f\r\n", x, y, x + (rand() - 0.5) * 60, y + (rand() - 0.5) * 60 } }' \
  >"$WORK/longrun/JWC_TEMP.TXT"
cp "$WORK/longrun/JWC_TEMP.TXT" "$WORK/longrun.host"
CASE_TRACE=-all,+msgbox,+win start_case longrun -
type_length 0.0001
xdotool key Return
PROGRESS='trace:win:set_window_text L"\51e6\7406\4e2d\3067\3059\ff08'
for _ in $(seq 600); do grep -qaF "$PROGRESS" "$CASE_DIR/wine.log" && break; sleep 0.1; done
grep -qaF "$PROGRESS" "$CASE_DIR/wine.log" || fail "longrun: the batch did not start"
sleep 0.5
xdotool windowmove "$WIN" 160 120
sleep 0.5
xdotool key Escape
asked=$(date +%s%N)
# The window is hidden once the close handler has returned (wine then waits
# two seconds for a window manager that this display does not have).
for _ in $(seq 500); do
  grep -qaE 'trace:win:show_window hwnd=[0-9a-fx]+, cmd=0,' "$CASE_DIR/wine.log" && break
  sleep 0.01
done
reaction_ms=$(( ($(date +%s%N) - asked) / 1000000 ))
wait_end longrun
cmp -s "$CASE_DIR/JWC_TEMP.TXT" "$WORK/longrun.host" || fail "longrun: the exchange file changed"
grep -qaF 'set_window_text L"\51e6\7406\7dda' "$CASE_DIR/wine.log" && fail "longrun: the batch ran to its end"
# Counts shown in between the every-50th changed line's: the status line's refresh.
refreshed=$(grep -aF "$PROGRESS" "$CASE_DIR/wine.log" | sed 's/.*\\ff08\([0-9]*\)\/.*/\1/' |
  awk '$1 % 50 != 1' | wc -l)
[ "$refreshed" -ge 2 ] || fail "longrun: the status line's count was refreshed $refreshed times in a second"
pos=$(sed -n '1,2p' "$CASE_DIR/k418.dat" | tr -d '\357\273\277\r' | tr '\n' ' ')
# The window opened at (50, 50); wine takes the moved X window for its client
# area, so the saved corner lies a frame's width off (160, 120).
[ "$pos" != "50 50 " ] || fail "longrun: the window's move during the batch was not handled"
[ "$reaction_ms" -lt 2000 ] || fail "longrun: $reaction_ms ms from Escape to the end"
echo "long batch: Escape ended it after $reaction_ms ms, nothing written; the count refreshed $refreshed times; a move during the batch handled (saved at $pos)"

# ---------------------------------------------------------------------------
# 5. The release archive: its name, read-me, version resource and the
# programs' --version all carry the one version of the top-level project().
VERSION="$(sed -n 's/^project(k418 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$VERSION" ] || { echo "no version in the top-level project()" >&2; exit 1; }
bash packaging/make-zip.sh "$BUILD"
ZIP="$BUILD/dist/k418-$VERSION-win64.zip"
[ -f "$ZIP" ] || { echo "no $ZIP" >&2; exit 1; }
(cd "$BUILD/dist" && sha256sum --quiet -c "$(basename "$ZIP").sha256") ||
  { echo "$ZIP.sha256 does not match the archive" >&2; exit 1; }
UNZIPPED="$WORK/unzipped"
rm -rf "$UNZIPPED" && mkdir -p "$UNZIPPED" && unzip -q "$ZIP" -d "$UNZIPPED"
for f in k418.exe k418-corner.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
  [ -s "$UNZIPPED/$f" ] || { echo "the archive has no $f" >&2; exit 1; }
done
# Every file dated the commit's time (SOURCE_DATE_EPOCH), in UTC; zip keeps
# even seconds (an odd one is rounded up).
EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
WANT_DATE="$(TZ=UTC date -d "@$((EPOCH + EPOCH % 2))" +%Y%m%d.%H%M%S)"
bad_dates="$(unzip -Z -T "$ZIP" | awk -v want="$WANT_DATE" 'NF >= 8 && $1 ~ /^-/ && $7 != want { print $NF " " $7 }')"
[ -z "$bad_dates" ] || { echo "archive files not dated $WANT_DATE (the commit): $bad_dates" >&2; exit 1; }
README_TEXT="$(iconv -f UTF-8 -t UTF-8 "$UNZIPPED/README.txt" | tr -d '\r')"
for want in "k418 $VERSION" "k418-$VERSION-win64.zip.sha256" "SmartScreen" "certutil -hashfile" \
    "JWC_TEMP.TXT" "k418.dat" "LICENSE.txt" "THIRD-PARTY-NOTICES.txt" "k418-corner --length"; do
  grep -qF "$want" <<<"$README_TEXT" || { echo "README.txt does not say \"$want\"" >&2; exit 1; }
done
[ "$(head -c 3 "$UNZIPPED/README.txt" | od -An -tx1 | tr -d ' ')" = "efbbbf" ] ||
  { echo "README.txt has no byte-order mark" >&2; exit 1; }
grep -q $'\r$' "$UNZIPPED/LICENSE.txt" || { echo "LICENSE.txt has no CR LF line ends" >&2; exit 1; }
for want in "libstdc++" "mingw-w64" "winpthreads"; do
  grep -qF "$want" "$UNZIPPED/THIRD-PARTY-NOTICES.txt" || { echo "THIRD-PARTY-NOTICES.txt does not name $want" >&2; exit 1; }
done
# The version resource (Properties -> Details) of each program, and k418.exe's
# manifest, as a resource dump shows them.
IFS=. read -r major minor patch <<<"$VERSION"
resources() {  # EXE DESCRIPTION [MORE ...]: the dump holds the version record and MORE
  local exe="$1" description="$2" dump="$ART/${1%.exe}-resources.rc"
  shift 2
  x86_64-w64-mingw32-windres -i "$UNZIPPED/$exe" -O rc >"$dump"
  for want in "FILEVERSION $major, $minor, $patch, 0" "PRODUCTVERSION $major, $minor, $patch, 0" \
      "VALUE \"FileVersion\", \"$VERSION\"" "VALUE \"ProductVersion\", \"$VERSION\"" \
      "VALUE \"ProductName\", \"k418\"" "VALUE \"FileDescription\", \"$description\"" \
      "VALUE \"OriginalFilename\", \"$exe\"" "$@"; do
    grep -qF "$want" "$dump" || { echo "$exe's resources lack $want (dump: $dump)" >&2; exit 1; }
  done
}
resources k418.exe "k418 batch corner tool" "version=\"\"$VERSION.0\"\"" "PerMonitorV2"
resources k418-corner.exe "k418-corner batch corners for other programs' drawings"
got="$(timeout 60 wine "$UNZIPPED/k418-corner.exe" --version | tr -d '\r')"
[ "$got" = "k418-corner $VERSION" ] || { echo "k418-corner.exe --version says '$got'" >&2; exit 1; }
got="$(timeout 60 wine "$BUILD/bin/k418-headless.exe" --version | tr -d '\r')"
[ "$got" = "k418-headless $VERSION" ] || { echo "k418-headless.exe --version says '$got'" >&2; exit 1; }
echo "archive $(basename "$ZIP"): SHA-256 matches, files dated $WANT_DATE, read-me, licence, notices; version $VERSION in both programs' resources and --version"
echo "windows end to end: 13 passed, 0 failed"
