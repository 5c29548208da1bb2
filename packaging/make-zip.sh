#!/usr/bin/env bash
# Makes the release archive of the Windows program from a cross build:
#   packaging/make-zip.sh [build-dir]     (default: build-win)
# -> <build-dir>/dist/k418-<version>-win64.zip and, beside it, its SHA-256 in
#    k418-<version>-win64.zip.sha256 (the format sha256sum -c reads).
# The archive holds what `cmake --install` puts into the archive's folder: the
# programs (k418_install_program in CMake: k418.exe, k418-corner.exe) stripped, README.txt,
# LICENSE.txt and THIRD-PARTY-NOTICES.txt. The version is the project's
# (top-level CMakeLists.txt). Reproducible: every file is dated
# SOURCE_DATE_EPOCH (default: the time of the last commit), in UTC; names in
# order; no extra attributes.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build-win}" && pwd)"
CACHE="$BUILD/CMakeCache.txt"
[ -f "$CACHE" ] || { echo "make-zip: $BUILD is not a configured build folder" >&2; exit 1; }
grep -qs 'set(CMAKE_SYSTEM_NAME "Windows")' "$BUILD"/CMakeFiles/*/CMakeSystem.cmake ||
  { echo "make-zip: $BUILD is not a Windows build (configure it with --toolchain cmake/toolchain-mingw-w64.cmake)" >&2; exit 1; }
VERSION="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$CACHE")"
[ -n "$VERSION" ] || { echo "make-zip: no project version in $CACHE" >&2; exit 1; }
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null)" ||
    { echo "make-zip: not a git checkout: set SOURCE_DATE_EPOCH to the release's time" >&2; exit 1; }
fi

NAME="k418-$VERSION-win64.zip"
DIST="$BUILD/dist"
STAGE="$DIST/k418-$VERSION"
rm -rf "$STAGE" "$DIST/$NAME" "$DIST/$NAME.sha256"
mkdir -p "$STAGE"
cmake --build "$BUILD" --target programs >/dev/null
# Into the staging folder itself, whatever DESTDIR the caller has set.
DESTDIR= cmake --install "$BUILD" --prefix "$STAGE" --strip >/dev/null

cd "$STAGE"
files=()
while IFS= read -r -d '' f; do files+=("${f#./}"); done < <(find . -type f -print0 | LC_ALL=C sort -z)
[ ${#files[@]} -gt 0 ] || { echo "make-zip: nothing was installed into $STAGE" >&2; exit 1; }
touch -h -d "@$SOURCE_DATE_EPOCH" "${files[@]}"
TZ=UTC zip -q -X -D -9 "$DIST/$NAME" "${files[@]}"
cd "$DIST"
rm -rf "$STAGE"
sha256sum "$NAME" >"$NAME.sha256"
echo "make-zip: $DIST/$NAME (${files[*]})"
echo "make-zip: $DIST/$NAME.sha256"
