#!/usr/bin/env bash
# Makes the release archive of the Windows program from a cross build:
#   packaging/make-zip.sh [build-dir]     (default: build-win)
# -> <build-dir>/dist/k418-win64.zip with k418.exe and k418-corner.exe
# (stripped) and README.txt.
# The archive is reproducible: fixed file times, no extra attributes.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build-win}" && pwd)"
for exe in k418.exe k418-corner.exe; do
  [ -f "$BUILD/bin/$exe" ] || { echo "make-zip: $BUILD/bin/$exe not found; build it first" >&2; exit 1; }
done

DIST="$BUILD/dist"
STAGE="$DIST/k418"
rm -rf "$STAGE" "$DIST/k418-win64.zip"
mkdir -p "$STAGE"
for exe in k418.exe k418-corner.exe; do
  x86_64-w64-mingw32-strip -o "$STAGE/$exe" "$BUILD/bin/$exe"
done
# Windows line ends and a byte-order mark, so that Notepad shows it right.
printf '\xEF\xBB\xBF' >"$STAGE/README.txt"
sed 's/$/\r/' "$ROOT/packaging/README.txt" >>"$STAGE/README.txt"
touch -d '2000-01-01 00:00:00 UTC' "$STAGE/k418.exe" "$STAGE/k418-corner.exe" "$STAGE/README.txt"
(cd "$STAGE" && TZ=UTC zip -q -X -9 "$DIST/k418-win64.zip" k418.exe k418-corner.exe README.txt)
rm -rf "$STAGE"
echo "make-zip: $DIST/k418-win64.zip"
