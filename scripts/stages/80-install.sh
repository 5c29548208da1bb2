# The Linux install and package. `cmake --install` into a scratch root
# (DESTDIR) puts the programs, their documents and the samples where the
# GNU layout says; every program answers --help and --version. `cpack -G DEB`
# makes the .deb; unpacked into a scratch root (dpkg -x, as dpkg -i would lay
# it out, without touching this machine) its k418-host plays the host on the
# installed square sample with the installed k418-headless; it holds a manual
# page of every program and the toolbox plugin in the GIS desktop's folder. Every package
# the .deb depends on or recommends must be one Debian has (apt-cache), so
# that dpkg -i, or apt-get install ./k418_*.deb, works on a fresh Debian.
set -euo pipefail
cd "$K418_ROOT"
BUILD="$K418_ROOT/build"
SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/k418-install.XXXXXX")"
trap 'rm -rf "$SCRATCH"' EXIT
fail() { echo "install: $*" >&2; exit 1; }

[ -f "$BUILD/CMakeCache.txt" ] || cmake -S . -B "$BUILD" -DK418_WERROR=ON >/dev/null
cmake --build "$BUILD" --target programs -j "$K418_JOBS" >/dev/null
VERSION="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$BUILD/CMakeCache.txt")"
PROGRAMS=(k418 k418-headless k418-host k418-gen k418-corner)

# 1. cmake --install with the prefix a user gives, into a scratch root.
DESTDIR="$SCRATCH/root" cmake --install "$BUILD" --prefix /usr/local >"$SCRATCH/install.log"
PREFIX="$SCRATCH/root/usr/local"
for f in "${PROGRAMS[@]/#/bin/}" "${PROGRAMS[@]/%/.1}" share/doc/k418/LICENSE share/doc/k418/THIRD-PARTY-NOTICES.txt \
    share/k418/samples/square/square.txt share/k418/samples/floorplan/floorplan.txt; do
  case "$f" in *.1) f="share/man/man1/$f" ;; esac
  [ -s "$PREFIX/$f" ] || { cat "$SCRATCH/install.log" >&2; fail "cmake --install put no $f under the prefix"; }
done
# The page k418.html (built by emscripten when it is there) beside the samples.
if command -v em++ >/dev/null; then
  grep -q 'id="k418-engine"' "$PREFIX/share/k418/k418.html" 2>/dev/null ||
    fail "cmake --install put no page share/k418/k418.html with its engine"
fi
for p in "${PROGRAMS[@]}"; do
  got="$("$PREFIX/bin/$p" --version)" || fail "$p --version failed"
  [ "$got" = "$p $VERSION" ] || fail "$p --version says '$got', not '$p $VERSION'"
  "$PREFIX/bin/$p" --help >"$SCRATCH/help" || fail "$p --help failed"
  grep -q "$p" "$SCRATCH/help" || fail "$p --help does not name the program"
  [ "$(wc -l <"$SCRATCH/help")" -ge 8 ] || fail "$p --help says too little"
done
# Each manual page is its program's --help, made by help2man.
for p in "${PROGRAMS[@]}"; do
  man -l "$PREFIX/share/man/man1/$p.1" 2>/dev/null | grep -q "$VERSION" || fail "the manual page of $p does not read or lacks the version"
done
echo "cmake --install --prefix /usr/local: ${PROGRAMS[*]} (each answers --help and --version $VERSION, each with its manual page), documents, samples"

# 2. The .deb.
rm -f "$BUILD"/k418_*.deb
(cd "$BUILD" && cpack -G DEB >"$SCRATCH/cpack.log" 2>&1) || { cat "$SCRATCH/cpack.log" >&2; fail "cpack -G DEB failed"; }
DEB="$BUILD/k418_${VERSION}_$(dpkg --print-architecture).deb"
[ -f "$DEB" ] || fail "cpack made no $DEB"
[ "$(dpkg-deb -f "$DEB" Package)" = k418 ] || fail "the package is not named k418"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "the package's version is not $VERSION"
# Every package named in Depends and Recommends (each alternative) exists in Debian.
for field in Depends Recommends; do
  for dep in $(dpkg-deb -f "$DEB" "$field" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | grep -v '^$'); do
    apt-cache show "$dep" >/dev/null 2>&1 || fail "the .deb's $field names $dep, which Debian does not have"
  done
done
dpkg-deb -x "$DEB" "$SCRATCH/deb"
if command -v em++ >/dev/null; then
  [ -s "$SCRATCH/deb/usr/share/k418/k418.html" ] || fail "the .deb has no /usr/share/k418/k418.html"
fi
for p in "${PROGRAMS[@]}"; do
  [ -x "$SCRATCH/deb/usr/bin/$p" ] || fail "the .deb has no /usr/bin/$p"
  [ -s "$SCRATCH/deb/usr/share/man/man1/$p.1" ] || fail "the .deb has no manual page of $p"
done
# The description names what the package holds; the toolbox plugin is where
# the GIS desktop finds it.
for what in k418-corner k418.html "toolbox plugin"; do
  dpkg-deb -f "$DEB" Description | grep -q "$what" || fail "the .deb's description does not name $what"
done
[ -f "$SCRATCH/deb/usr/share/qgis/python/plugins/k418_corners/__init__.py" ] ||
  fail "the .deb does not put the toolbox plugin into the GIS desktop's plugin folder"
grep -qx /usr/bin/k418-corner "$SCRATCH/deb/usr/share/k418/qgis/plugins/k418_corners/k418_corner_path.txt" ||
  fail "the .deb's toolbox plugin does not name /usr/bin/k418-corner"
"$SCRATCH/deb/usr/bin/k418-host" --help >"$SCRATCH/host-help" || fail "the installed k418-host --help failed"
grep -q '^usage: k418-host' "$SCRATCH/host-help" || fail "the installed k418-host --help is not its usage"
# The square from the installed copy: the installed host starts the installed
# k418-headless beside it.
(cd "$SCRATCH" && env -u DISPLAY -u WAYLAND_DISPLAY deb/usr/bin/k418-host --length 1 --no-png --out "$SCRATCH/square" \
  deb/usr/share/k418/samples/square/square.txt >"$SCRATCH/square.log" 2>&1) ||
  { cat "$SCRATCH/square.log" >&2; fail "the installed k418-host failed on the square"; }
grep -qx 'lines changed: 4 of 4' "$SCRATCH/square/report.txt" ||
  { cat "$SCRATCH/square/report.txt" >&2; fail "the installed programs did not close the square's corners"; }
grep -q "k418-headless" "$SCRATCH/square/report.txt" || fail "the report does not name the tool"
echo "$(basename "$DEB"): Depends $(dpkg-deb -f "$DEB" Depends | tr -d '\n' | cut -c1-60)...; unpacked, k418-host --help and the square (4 of 4 lines) run from it"
