# k418-corner on every real DXF drawing and on generated room drawings, read
# back by two independent programs: ezdxf (same entity count, an audit
# without errors) and a CAD program (LibreCAD prints each output to PDF as it
# prints the input); one real drawing's PDF before and after, with its
# moves.csv, is kept in build/artifacts/corner/. The same drawing with its
# moves marked on a layer of their own (--mark-layer): ezdxf finds a mark
# where moves.csv puts each and a clean audit, LibreCAD prints it.
# Then the true-corner figures and the 100k-line run time from the bench.
set -euo pipefail
cd "$K418_ROOT"
BUILD="$K418_ROOT/build"
ART="$BUILD/artifacts/corner"
REALDATA="$(cd "$K418_ROOT/.." && pwd)/shared/realdata/dxf"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/k418-corner.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

[ -f "$BUILD/CMakeCache.txt" ] || cmake -S . -B "$BUILD" -DK418_WERROR=ON >/dev/null
cmake --build "$BUILD" -j "$K418_JOBS" --target k418-corner k418-gen k418_bench >/dev/null
CORNER="$BUILD/bin/k418-corner"
rm -rf "$ART" && mkdir -p "$ART" "$WORK/in" "$WORK/out" "$WORK/pdf"

# The inputs: the real drawings where they are (never copied), and rooms.
inputs=()
if [ -d "$REALDATA" ]; then inputs+=("$REALDATA"/*.dxf); else echo "no $REALDATA: generated drawings only"; fi
for n in 2000 20000; do
  "$BUILD/bin/k418-gen" --corner-rooms "$n" --seed "$n" "$WORK/in/rooms$n.dxf" >/dev/null
  inputs+=("$WORK/in/rooms$n.dxf")
done
inputs+=(tests/data/cli/features/input.dxf tests/data/cli/crlf_cp1252/input.dxf)

pairs=()
for input in "${inputs[@]}"; do
  name="$(basename "$(dirname "$input")")-$(basename "$input")"
  case "$input" in "$REALDATA"/* | "$WORK"/*) name="$(basename "$input")" ;; esac
  out="$WORK/out/$name"
  "$CORNER" --length 1 --polylines "$input" -o "$out" --report "$WORK/out/$name.csv" | sed 's/^/  /'
  pairs+=("$input" "$out")
done

echo "ezdxf reads every output:"
/usr/bin/python3 tests/cli/check_dxf.py "${pairs[@]}" | sed 's/^/  /'

echo "LibreCAD prints every output as it prints the input:"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK/xdg"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Prints $1 into the folder $2 (a folder of its own: nothing is written beside
# the drawing).
print_pdf() {
  mkdir -p "$2"
  timeout 120 librecad dxf2pdf -a -t "$2" "$1" >"$WORK/librecad.log" 2>&1 ||
    { cat "$WORK/librecad.log"; echo "LibreCAD failed on $1"; exit 1; }
  [ -s "$2/$(basename "${1%.*}").pdf" ] || { cat "$WORK/librecad.log"; echo "LibreCAD printed nothing of $1"; exit 1; }
}
printed=0
for ((i = 0; i < ${#pairs[@]}; i += 2)); do
  in="${pairs[$i]}" out="${pairs[$((i + 1))]}"
  print_pdf "$in" "$WORK/pdf-in/$i"
  print_pdf "$out" "$WORK/pdf-out/$i"
  # What LibreCAD draws of the output: nearly what it draws of the input.
  drawn=$(/usr/bin/python3 tests/cli/pdf_paths.py "$WORK/pdf-in/$i/$(basename "${in%.*}").pdf" \
    "$WORK/pdf-out/$i/$(basename "${out%.*}").pdf") ||
    { echo "LibreCAD draws $out as $drawn"; exit 1; }
  echo "  $(basename "$out"): $drawn"
  printed=$((printed + 1))
  if [ "$(basename "${pairs[$i]}")" = section_house_de.dxf ]; then
    cp "$WORK/pdf-in/$i/section_house_de.pdf" "$ART/section_house_de-before.pdf"
    cp "$WORK/pdf-out/$i/section_house_de.pdf" "$ART/section_house_de-after.pdf"
    cp "$WORK/out/section_house_de.dxf.csv" "$ART/section_house_de-moves.csv"
  fi
done
echo "LibreCAD: $printed outputs printed; before/after of one real drawing in $ART"

echo "the moves marked on a layer of their own (--mark-layer):"
marked_in="$REALDATA/section_house_de.dxf"
[ -f "$marked_in" ] || marked_in="$WORK/in/rooms2000.dxf"
marked="$(basename "${marked_in%.*}")"
mkdir -p "$WORK/marked"
"$CORNER" --length 20 --mark-layer K418-MOVES "$marked_in" -o "$WORK/marked/$marked.dxf" \
  --report "$WORK/marked/$marked.csv" | sed 's/^/  /'
/usr/bin/python3 tests/cli/check_marks.py "$marked_in" "$WORK/marked/$marked.dxf" "$WORK/marked/$marked.csv" \
  K418-MOVES | sed 's/^/  /'
print_pdf "$marked_in" "$WORK/pdf-marked-in"
print_pdf "$WORK/marked/$marked.dxf" "$WORK/pdf-marked-out"
cp "$WORK/pdf-marked-in/$marked.pdf" "$ART/$marked-marked-before.pdf"
cp "$WORK/pdf-marked-out/$marked.pdf" "$ART/$marked-marked-after.pdf"
cp "$WORK/marked/$marked.csv" "$ART/$marked-marked-moves.csv"
echo "  LibreCAD printed $marked with its marks: $ART/$marked-marked-{before,after}.pdf"

echo "true corners and the whole run (bench, 2 cores):"
taskset -c 0,1 "$BUILD/bin/k418_bench" --benchmark_filter='BM_TrueCorners|BM_CornerRun/100000/' 2>/dev/null |
  grep -E '^BM_' | sed 's/^/  /'
