#!/usr/bin/env bash
# Makes the release archive of the Windows program from a cross build:
#   packaging/make-zip.sh [build-dir]     (default: build-win)
# -> <build-dir>/dist/k418-win64.zip with k418.exe (stripped) and README.txt.
# The archive is reproducible: fixed file times, no extra attributes.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build-win}" && pwd)"
EXE="$BUILD/bin/k418.exe"
[ -f "$EXE" ] || { echo "make-zip: $EXE not found; build it first" >&2; exit 1; }

DIST="$BUILD/dist"
STAGE="$DIST/k418"
rm -rf "$STAGE" "$DIST/k418-win64.zip"
mkdir -p "$STAGE"
x86_64-w64-mingw32-strip -o "$STAGE/k418.exe" "$EXE"
# Windows line ends and a byte-order mark, so that Notepad shows it right.
printf '\xEF\xBB\xBF' >"$STAGE/README.txt"
sed 's/$/\r/' "$ROOT/packaging/README.txt" >>"$STAGE/README.txt"
touch -d '2000-01-01 00:00:00 UTC' "$STAGE/k418.exe" "$STAGE/README.txt"
(cd "$STAGE" && TZ=UTC zip -q -X -9 "$DIST/k418-win64.zip" k418.exe README.txt)
rm -rf "$STAGE"
echo "make-zip: $DIST/k418-win64.zip"
