# What scripts/install-deps installs. `install-deps demo` (what scripts/demo
# runs) installs only the demo's packages, says in one line what and why
# before apt-get runs, and does nothing when all is there; plain install-deps
# (what scripts/test runs) still installs the whole tool chain.
#
# A machine with only some packages is played by stand-ins on PATH: dpkg-query
# answers whether a package is installed from a list, apt-get and sudo only
# record what they were asked. The real scripts/demo then runs on such a machine (its
# build uses the real compiler) and must ask for nothing. That the demo builds
# without the test packages is checked by configuring without them. On the
# real machine, dpkg -l is the same before and after install-deps demo.
set -euo pipefail
cd "$K418_ROOT"
FAKE="$(mktemp -d "${TMPDIR:-/tmp}/k418-deps.XXXXXX")"
trap 'rm -rf "$FAKE"' EXIT
mkdir -p "$FAKE/bin"
LOG="$FAKE/log"
cat >"$FAKE/bin/dpkg-query" <<STANDIN
#!/usr/bin/env bash
# dpkg-query -W -f='\${Status}' PACKAGE, answered from \$K418_FAKE_INSTALLED;
# every other question goes to the real dpkg-query.
case "\$*" in
  *'\${Status}'*) grep -qx -- "\${!#}" "\$K418_FAKE_INSTALLED" && printf 'install ok installed' ;;
  *) exec $(command -v dpkg-query) "\$@" ;;
esac
STANDIN
cat >"$FAKE/bin/apt-get" <<'STANDIN'
#!/usr/bin/env bash
echo "apt-get $*" >>"$K418_FAKE_LOG"
STANDIN
cat >"$FAKE/bin/sudo" <<'STANDIN'
#!/usr/bin/env bash
exec "$@"
STANDIN
chmod +x "$FAKE/bin/"*
export K418_FAKE_LOG="$LOG" K418_FAKE_INSTALLED="$FAKE/installed"

fail() { echo "install-deps: $*" >&2; [ -f "$LOG" ] && sed 's/^/  | /' "$LOG" >&2; exit 1; }
# Runs install-deps with arguments "$@" on the stand-in machine; its output goes to the log.
fake_run() {
  : >"$LOG"
  env PATH="$FAKE/bin:$PATH" scripts/install-deps "$@" >>"$LOG" 2>&1 || fail "install-deps $* failed"
}
# The packages apt-get was asked to install, sorted.
asked() { sed -n 's/^apt-get install .*--no-install-recommends //p' "$LOG" | tr ' ' '\n' | sort; }

ALL="$(scripts/install-deps --list | sort)"
DEMO="$(DISPLAY=:99 scripts/install-deps --list demo | sort)"
DEMO_NO_DISPLAY="$(env -u DISPLAY -u WAYLAND_DISPLAY scripts/install-deps --list demo | sort)"
[ -z "$(comm -23 <(echo "$DEMO") <(echo "$ALL"))" ] || fail "the demo's packages are not all in the full list"
[ "$(echo "$ALL" | uniq -d)" = "" ] || fail "a package is listed twice: $(echo "$ALL" | uniq -d)"

# 1. Nothing installed: the demo without a display asks for the demo's
# packages and no others, after one line that names them and says why.
: >"$FAKE/installed"
(unset DISPLAY WAYLAND_DISPLAY; fake_run demo)
[ "$(asked)" = "$DEMO_NO_DISPLAY" ] || fail "install-deps demo asked apt-get for: $(asked | tr '\n' ' ')"
[ "$(grep -c '^install-deps: installing ' "$LOG")" = 1 ] || fail "install-deps demo did not say in one line what it installs"
head -n 1 "$LOG" | grep -q '^install-deps: installing .*(to build k418 and k418-host)' ||
  fail "install-deps demo did not say what and why before apt-get ran"
echo "install-deps demo on an empty machine: $(head -n 1 "$LOG")"
# With a display the dialog's FLTK comes too, still nothing of the test tool chain.
(export DISPLAY=:99; fake_run demo)
[ "$(asked)" = "$DEMO" ] || fail "install-deps demo with a display asked apt-get for: $(asked | tr '\n' ' ')"
# The whole tool chain for scripts/test.
fake_run
[ "$(asked)" = "$ALL" ] || fail "install-deps asked apt-get for: $(asked | tr '\n' ' ')"
echo "install-deps on an empty machine: all $(echo "$ALL" | wc -l) packages, the demo's $(echo "$DEMO" | wc -l) among them"

# 2. A machine with just the demo's packages: install-deps demo and the real
# scripts/demo ask for nothing and say nothing about installing.
echo "$DEMO" >"$FAKE/installed"
fake_run demo
[ ! -s "$LOG" ] || fail "install-deps demo with everything there was not silent"
rm -rf "$K418_ROOT/out/square"
: >"$LOG"
env -u DISPLAY -u WAYLAND_DISPLAY PATH="$FAKE/bin:$PATH" scripts/demo square </dev/null >"$FAKE/demo.log" 2>&1 ||
  { cat "$FAKE/demo.log" >&2; fail "scripts/demo square failed on a machine with the demo's packages"; }
[ ! -s "$LOG" ] || fail "scripts/demo asked apt-get for packages on a machine with the demo's packages"
! grep -q 'install-deps' "$FAKE/demo.log" || fail "scripts/demo talked about installing: $(grep install-deps "$FAKE/demo.log")"
echo "scripts/demo with only the demo's packages: nothing installed, the square's results in out/square"

# 3. The demo's build needs nothing of the test tool chain: configured as if
# GoogleTest, Google Benchmark and FLTK were missing, the build system still
# has the demo's programs, and says in one line each what it leaves out.
cmake -S . -B "$FAKE/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  -DK418_FLTK_CONFIG=K418_FLTK_CONFIG-NOTFOUND >"$FAKE/configure.log" 2>&1 ||
  { cat "$FAKE/configure.log" >&2; fail "the build does not configure without the test packages"; }
for off in "tests off" "benchmarks off" "the dialog program k418 off"; do
  grep -q "k418: $off" "$FAKE/configure.log" || { cat "$FAKE/configure.log" >&2; fail "configuring did not say: $off"; }
done
cmake --build "$FAKE/build" --target help >"$FAKE/targets"
for program in k418-host k418-headless; do
  grep -qE "\.\.\. $program\$" "$FAKE/targets" || fail "no $program without the test packages"
done
echo "the demo's build without GoogleTest, Google Benchmark and FLTK: configures, $(grep -c '^-- k418: ' "$FAKE/configure.log") parts said off"

# 4. The real machine: install-deps demo changes nothing where all is there.
dpkg -l >"$FAKE/before"
out="$(scripts/install-deps demo 2>&1)"
dpkg -l >"$FAKE/after"
[ -z "$out" ] || fail "install-deps demo with everything installed said: $out"
cmp -s "$FAKE/before" "$FAKE/after" || { diff "$FAKE/before" "$FAKE/after" >&2 || true; fail "dpkg -l changed"; }
echo "install-deps demo on this machine: silent, dpkg -l unchanged"
