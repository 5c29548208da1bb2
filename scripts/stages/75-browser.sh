# The page moves.html in a real browser (Debian's headless Chromium, driven by
# puppeteer-core from npm): the substitute host's page of a real drawing is
# checked as a user would use it (no console errors, as many table rows as the
# report and moves.csv, a row click zooms to its end, the toggle shows and
# hides the before layer, pan and zoom), with screenshots of the whole sheet
# and of one zoomed corner; the same for k418-corner's page of a real DXF
# drawing (screenshots in corner/); every real DXF drawing's page opens framed
# (one screenshot each in real/); the page k418.html (the engine in
# WebAssembly, when emscripten is there) gives k418-corner's bytes on every
# real DXF drawing and a room drawing, both rules, and its refusal of a
# damaged file; then the load time of a million-line page.
# Screenshots and figures land in build/artifacts/browser/.
set -euo pipefail
cd "$K418_ROOT"
ART="$K418_ROOT/build/artifacts/browser"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/k418-browser.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
rm -rf "$ART"
mkdir -p "$ART"

cmake --build build --target k418-host k418-headless k418-corner k418-page-gen -j "$K418_JOBS" >/dev/null
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error >/dev/null)

# moves.csv, the report and the page agree on the rows.
rows_of() {  # DIR: the rows of moves.csv, the report's count
  local csv report
  csv=$(( $(wc -l <"$1/moves.csv") - 1 ))
  report=$(awk '/^moved ends: /{m=$3} /^ends left open near a partner: /{o=$NF} END{print m+o}' "$1/report.txt")
  [ "$csv" = "$report" ] || { echo "$1: moves.csv has $csv rows, the report $report"; exit 1; }
  echo "$csv"
}

REAL="$K418_ROOT/../shared/realdata/plan_apartment_block.txt"
if [ -f "$REAL" ]; then
  DRAWING="$REAL" LENGTH=1
else
  DRAWING="$K418_ROOT/samples/floorplan/floorplan.txt" LENGTH=5
  echo "no real drawings beside the repository: the floor-plan sample instead"
fi
build/bin/k418-host --length "$LENGTH" --no-png --out "$WORK/host" "$DRAWING" >"$WORK/host.log"
cp "$WORK/host/report.txt" "$ART/report.txt"
rows="$(rows_of "$WORK/host")"
echo "$(basename "$DRAWING") at length $LENGTH: $rows rows in the report and in moves.csv"
sed -n '/^lines the tool changed/,/^$/p' "$WORK/host/report.txt" | sed 's/^/  /'
# The tool's count, the reply's and the lines whose moves did not show add up.
grep -q '^  [0-9]* + [0-9]* + [0-9]* = [0-9]* (agrees)$' "$WORK/host/report.txt" ||
  { echo "the report does not reconcile the tool's count with the reply's"; exit 1; }
node tests/browser/check_page.mjs --page "$WORK/host/moves.html" --rows "$rows" --shots "$ART" |
  tee "$ART/check.log" | sed 's/^/  /'

# k418-corner's page of a real DXF drawing, read where it lies: as many rows as
# its moves.csv and as the counts under its summary line.
DXF="$K418_ROOT/../shared/realdata/dxf/plan_apartment_block.dxf"
[ -f "$DXF" ] || DXF="$K418_ROOT/tests/data/cli/features/input.dxf"
mkdir -p "$WORK/corner"
build/bin/k418-corner --length 1 "$DXF" --dry-run --report "$WORK/corner/moves.csv" \
  --page "$WORK/corner/moves.html" >"$WORK/corner.log"
sed 's/^/  /' "$WORK/corner.log"
cp "$WORK/corner.log" "$ART/corner-summary.txt"
rows=$(( $(wc -l <"$WORK/corner/moves.csv") - 1 ))
said=$(sed -n 's/^  moved ends: \([0-9]*\) .*; left open near a partner: \([0-9]*\).*/\1 + \2/p' "$WORK/corner.log")
[ -n "$said" ] && [ $((said)) = "$rows" ] ||
  { echo "k418-corner: moves.csv has $rows rows, its summary counts ${said:-none}"; exit 1; }
echo "$(basename "$DXF") through k418-corner at length 1: $rows rows in the summary and in moves.csv"
node tests/browser/check_page.mjs --page "$WORK/corner/moves.html" --rows "$rows" --shots "$ART/corner" |
  tee "$ART/corner-check.log" | sed 's/^/  /'

# Every real DXF drawing's page opens framed on what is drawn (an arc counts
# by its drawn span, not its circle); one screenshot each in real/.
for dxf in "$K418_ROOT"/../shared/realdata/dxf/*.dxf; do
  [ -f "$dxf" ] || continue
  name="$(basename "$dxf" .dxf)"
  build/bin/k418-corner --length 1 "$dxf" --dry-run --quiet --page "$WORK/$name.html" >/dev/null
  node tests/browser/check_page.mjs --page "$WORK/$name.html" --opens --shots "$ART/real/$name" \
    >"$ART/real-$name.log" || { sed 's/^/  /' "$ART/real-$name.log"; exit 1; }
  echo "  $name: $(sed -n 's/^ok: the page opens framed: //p' "$ART/real-$name.log")"
done

# The page k418.html (the engine compiled to WebAssembly by emscripten): every
# real DXF drawing and a room drawing, both rules, and every real exchange
# file, through k418.corner, byte for byte against k418-corner; a damaged file
# refused with its message.
if command -v em++ >/dev/null; then
  CMAKE_BUILD_PARALLEL_LEVEL="$K418_JOBS" cmake --build build --target k418-html >"$WORK/k418-html.log" 2>&1 ||
    { tail -30 "$WORK/k418-html.log"; exit 1; }
  build/bin/k418-gen --corner-rooms 20000 "$WORK/rooms.dxf" >/dev/null
  printf '0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n1.5x\n20\n0\n11\n2\n21\n3\n0\nENDSEC\n0\nEOF\n' \
    >"$WORK/damaged.dxf"
  cases=()
  for dxf in "$K418_ROOT"/../shared/realdata/dxf/*.dxf "$K418_ROOT/tests/data/cli/features/input.dxf" "$WORK/rooms.dxf"; do
    [ -f "$dxf" ] && cases+=("$dxf:1:local" "$dxf:1:literal")
  done
  # The host's exchange files, with their own default rule (the host tool's reply).
  for txt in "$K418_ROOT"/../shared/realdata/*.txt "$K418_ROOT/samples/floorplan/floorplan.txt"; do
    case "$txt" in */README.md|*/SOURCES.md) continue ;; esac
    [ -f "$txt" ] && cases+=("$txt:1")
  done
  node tests/browser/check_k418.mjs --page build/bin/k418.html --corner build/bin/k418-corner \
    --work "$WORK/k418" --shots "$ART/k418" "${cases[@]}" "$WORK/damaged.dxf:1" |
    tee "$ART/k418-check.log" | sed 's/^/  /'
  # As a person uses it: chosen by the keyboard, run, a class and a distance
  # range rejected in the viewer, downloaded, compared with --apply; a damaged
  # file's message.
  UI="$K418_ROOT/../shared/realdata/dxf/section_house_de.dxf" UILENGTH=20
  [ -f "$UI" ] || UI="$K418_ROOT/tests/data/cli/features/input.dxf" UILENGTH=1
  build/bin/k418-gen --corner-rooms 100000 "$WORK/rooms100k.dxf" >/dev/null
  node tests/browser/check_k418_ui.mjs --page build/bin/k418.html --corner build/bin/k418-corner \
    --work "$WORK/k418-ui" --drawing "$UI" --length "$UILENGTH" --rule literal --damaged "$WORK/damaged.dxf" \
    --cancel "$WORK/rooms100k.dxf" --shots "$ART/k418" | tee "$ART/k418-ui.log" | sed 's/^/  /'
  # 100,000 walls from choosing the file to the drawn result (bench/README.md
  # has the figures; ten times slower fails).
  node tests/browser/check_k418_ui.mjs --page build/bin/k418.html --measure "$WORK/rooms100k.dxf:1" |
    tee "$ART/k418-100k.json" | sed 's/^/  /'
  ms="$(sed -n 's/.*"chosenToDrawnMs":\([0-9]*\).*/\1/p' "$ART/k418-100k.json")"
  [ -n "$ms" ] && [ "$ms" -le 20000 ] || { echo "k418.html took ${ms:-?} ms for 100,000 walls"; exit 1; }
else
  echo "no em++: the page k418.html is not built or checked (Debian package emscripten)"
fi

# A million lines: the page is generated, loaded and panned.
build/bin/k418-page-gen 1000000 "$WORK/million.html" | sed 's/^/  k418-page-gen: /'
node tests/browser/check_page.mjs --page "$WORK/million.html" --measure >"$ART/million.json"
sed 's/^/  /' "$ART/million.json"
load="$(sed -n 's/.*"loadToFirstFrameMs": \([0-9]*\).*/\1/p' "$ART/million.json")"
# bench/README.md states the figure; a load ten times slower fails.
[ -n "$load" ] && [ "$load" -le 15000 ] ||
  { echo "the million-line page took ${load:-?} ms to its first frame"; exit 1; }
echo "the million-line page: first frame after $load ms; screenshots in $ART"
