# Every command block of README.md, run verbatim as a new user would run it,
# in order, on a fresh clone (build-readme/k418: a clone of this commit with
# the working tree's changes laid over it, so that a local run tests what is
# there). Blocks come from scripts/readme-blocks: fenced blocks without a
# language or with sh/bash/shell/console, and blocks indented by four spaces.
# A fenced block with another language (```text, ```dxf ...) is an example
# that is shown, not run.
#
# How a block runs: as one bash script from the clone's root (set -e, pipefail;
# no display, no standard input), so a failing line stops it and is reported
# with its README line. In a block whose lines start with "$ ", those lines are
# the commands and the lines below each are its output as shown: each shown
# line must appear, in that order, in what the command really prints ("..."
# stands for lines left out). A
# trailing comment that is just a path ("# build-win/bin/k418.exe"; <version>
# stands for the project's version) names a file the command makes: it must
# exist afterwards.
#
# The environment is a user's with two settings: `cmake --install` honours
# DESTDIR, which points into build-readme/root, and build-readme/root/usr/local/bin
# comes first on PATH, so that later blocks find installed programs as on the
# user's machine while this machine stays untouched; CMAKE_BUILD_PARALLEL_LEVEL
# lets `cmake --build` use every core, as a user's -j would, and
# OMP_NUM_THREADS makes the README's `-j "$(nproc)"` take the stage's jobs
# (nproc honours it) on a machine shared with other work.
#
# The test command: the README's `scripts/test` is the command CI runs
# (.ci/run), and this stage is running inside it right now. Running it again
# would run every stage again, this one included, without end. So for that one
# command the stage checks that it is exactly what .ci/run executes and that
# this stage runs under it, and does not run it a second time.
set -euo pipefail
cd "$K418_ROOT"
README="README.md"
RUN="$K418_ROOT/build-readme"
CLONE="$RUN/k418"
LOGS="$RUN/logs"
BLOCK_TIMEOUT=1800  # seconds for one block (a cold build of the Windows program included)
JOBS="${K418_JOBS:-$(nproc)}"

fail() { echo "README: $*" >&2; exit 1; }

VERSION="$(sed -n 's/^project(k418 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$VERSION" ] || fail "no version in the top-level project()"

# The command CI runs: .ci/run's `exec [bash] COMMAND`, from the repository's root.
CI_COMMAND="$(sed -n 's/^exec \(bash \)\{0,1\}\(.*\)$/\2/p' .ci/run | tail -n 1)"
[ -n "$CI_COMMAND" ] || fail ".ci/run has no exec line: cannot tell which command CI runs"

# A fresh clone of this commit, with the working tree's changes over it.
rm -rf "$RUN"
mkdir -p "$RUN/root" "$LOGS"
git clone -q --no-checkout "$K418_ROOT" "$CLONE"
git -C "$CLONE" checkout -q --detach "$(git rev-parse HEAD)"
{ git diff -z --name-only --no-renames HEAD; git ls-files -z --others --exclude-standard; } |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$CLONE"
git diff -z --name-only --no-renames --diff-filter=D HEAD | (cd "$CLONE" && xargs -0 -r rm -f --)
# The shared drawings sit beside the repository's root, as for every checkout.
[ -d "$K418_ROOT/../shared" ] && ln -s "$K418_ROOT/../shared" "$RUN/shared"

# The blocks, as scripts/readme-blocks lists them.
scripts/readme-blocks "$README" >"$RUN/blocks"
ran=0 shown=0

# Is this line the README's test command (scripts/test, however it is called)?
is_test_command() { [[ "$1" =~ ^[[:space:]]*(bash[[:space:]]+)?(\./)?scripts/test([[:space:]]|$) ]]; }

check_test_command() {  # README line, command
  local cmd="${2%%#*}"
  cmd="$(sed 's/^[[:space:]]*//; s/[[:space:]]*$//; s/^bash[[:space:]]\{1,\}//; s/^\.\///' <<<"$cmd")"
  [ "$cmd" = "$CI_COMMAND" ] ||
    fail "$README:$1: the test command \`$cmd\` is not the one .ci/run runs (\`$CI_COMMAND\`)"
  if [[ "$(ps -o args= "$PPID" 2>/dev/null)" == *"$CI_COMMAND"* ]]; then
    echo "$README:$1: \`$cmd\` is what .ci/run runs, and it is running this stage now: not run a second time"
  else
    echo "$README:$1: \`$cmd\` is what .ci/run runs; this stage runs alone, not under it: not run"
  fi
}

# Runs one block. $1 block number, $2 its README line, $3 a file of
# "LINE<TAB>TEXT" lines. Each README line becomes one line of the block's
# script, so that a failing script line names its README line.
run_block() {
  local n="$1" at="$2" lines="$3" script="$LOGS/block$n.sh" log="$LOGS/block$n.log"
  local console=0 readme_line text prev="" commands=0
  grep -q $'^[0-9]*\t\\$ ' "$lines" && console=1
  local -a map=() made=()
  {
    # A failing command names its line of the block (the first line is this trap).
    echo 'trap '\''echo "k418-readme: block line $((LINENO - 1)) failed with status $?: $BASH_COMMAND" >&2'\'' ERR'
    while IFS=$'\t' read -r readme_line text; do
      map+=("$readme_line")
      local marker=""
      if [ $console -eq 1 ]; then
        if [[ "$text" == '$ '* ]]; then
          text="${text#\$ }"
          commands=$((commands + 1))
          marker="echo '@@k418-readme-command $commands'; "
        elif [ $commands -eq 0 ] || [[ "$prev" != *\\ ]]; then
          echo ":"  # output as the README shows it
          prev=""
          continue
        fi
      fi
      prev="$text"
      if is_test_command "$text"; then
        check_test_command "$readme_line" "$text" >&2
        echo ":"
        continue
      fi
      printf '%s%s\n' "$marker" "$text"
      # A trailing comment that is just a path: a file the command makes.
      if [[ "$text" =~ [[:space:]]\#[[:space:]]+([^[:space:]]*/[^[:space:]]*)[[:space:]]*$ ]]; then
        made+=("$readme_line ${BASH_REMATCH[1]//<version>/$VERSION}")
      fi
    done <"$lines"
  } >"$script"
  grep -qv '^:$' <(tail -n +2 "$script") || return 0  # nothing left to run
  local status=0 start=$SECONDS
  (cd "$CLONE" && env -u DISPLAY -u WAYLAND_DISPLAY -u K418_ROOT -u K418_JOBS \
    DESTDIR="$RUN/root" PATH="$RUN/root/usr/local/bin:$PATH" CMAKE_BUILD_PARALLEL_LEVEL="$JOBS" OMP_NUM_THREADS="$JOBS" \
    timeout "$BLOCK_TIMEOUT" bash -e -o pipefail "$script" </dev/null >"$log" 2>&1) || status=$?
  if [ $status -ne 0 ]; then
    local k where="$at"
    k="$(sed -n 's/^k418-readme: block line \([0-9]*\) failed.*/\1/p' "$log" | tail -n 1)"
    [ -n "$k" ] && [ "$k" -ge 1 ] && [ "$k" -le ${#map[@]} ] && where="${map[$((k - 1))]}"
    local failed
    failed="$(sed -n "${where}p" "$README")"
    tail -n 40 "$log" | sed 's/^/  | /' >&2
    [ $status -eq 124 ] && fail "$README:$where: block $n timed out after $BLOCK_TIMEOUT s at: ${failed#    }"
    fail "$README:$where: block $n failed (status $status) at: ${failed#    } (whole log: $log)"
  fi
  local entry file
  for entry in "${made[@]}"; do
    file="${entry#* }"
    [ -e "$CLONE/$file" ] || fail "$README:${entry%% *}: block $n says it makes $file; there is no such file"
  done
  [ $console -eq 1 ] && check_shown "$n" "$lines" "$log"
  echo "$README:$at: block $n ran in $((SECONDS - start)) s: $(sed -n "$(head -n 1 "$lines" | cut -f1)p" "$README" | sed 's/^ *//; s/^\$ //')"
  ran=$((ran + 1))
}

# In a console block, each shown output line must appear, in order, in the
# output of the command above it.
check_shown() {  # block number, lines, log
  local cmd=0 readme_line text out
  out="$LOGS/block$1.command"
  : >"$out.0"
  while IFS= read -r text; do
    if [[ "$text" =~ ^@@k418-readme-command\ ([0-9]+)$ ]]; then
      cmd="${BASH_REMATCH[1]}"
      : >"$out.$cmd"
    else
      printf '%s\n' "${text%$'\r'}" >>"$out.$cmd"
    fi
  done <"$3"
  cmd=0
  local -A from=()
  while IFS=$'\t' read -r readme_line text; do
    if [[ "$text" == '$ '* ]]; then
      cmd=$((cmd + 1))
      from[$cmd]=0
      continue
    fi
    [ $cmd -gt 0 ] || continue
    [ -n "${text//[[:space:]]/}" ] || continue
    [ "$text" = "..." ] && continue  # output left out
    local want="${text%"${text##*[![:space:]]}"}" found=0 k=0 got
    while IFS= read -r got; do
      k=$((k + 1))
      [ $k -le "${from[$cmd]}" ] && continue
      if [ "${got%"${got##*[![:space:]]}"}" = "$want" ]; then found=$k; break; fi
    done <"$out.$cmd"
    [ $found -gt 0 ] || {
      sed 's/^/  | /' "$out.$cmd" >&2
      fail "$README:$readme_line: block $1 shows \"$want\", which the command above it does not print (in that order)"
    }
    from[$cmd]=$found
  done <"$2"
}

n=0 at=0 kind=
: >"$RUN/lines"
while IFS= read -r row; do
  if [[ "$row" =~ ^block\ ([0-9]+)\ ([0-9]+)\ (.*)$ ]]; then
    n="${BASH_REMATCH[1]}" at="${BASH_REMATCH[2]}" kind="${BASH_REMATCH[3]}"
    : >"$RUN/lines"
  elif [ "$row" = end ]; then
    if [ "$kind" = commands ]; then
      run_block "$n" "$at" "$RUN/lines"
    else
      echo "$README:$at: block $n ($kind): an example, shown, not run"
      shown=$((shown + 1))
    fi
  else
    printf '%s\n' "$row" >>"$RUN/lines"
  fi
done <"$RUN/blocks"
[ "$n" -gt 0 ] || fail "no command blocks in $README"
echo "README: $ran command blocks ran verbatim on a fresh clone, $shown examples shown; logs in $LOGS"
rm -rf "$CLONE"
