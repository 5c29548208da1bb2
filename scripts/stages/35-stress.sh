# The tool under hostile input and under kills (tests/stress/k418_stress.cpp):
# a regression corpus (tests/data/hostile) and large cases made at run time,
# each ending within seconds with a reply or the documented message and its
# peak memory below 40 times the file's size; then runs killed at random
# moments of their write-back, whose leftovers the next start removes; then
# k418-corner on the corpus's tables (tests/data/hostile/*.tsv: file, exit
# code, first line) and on inputs that never end, out of memory, modes and
# links, and leftovers of killed runs, each with its time and peak memory.
set -euo pipefail
cd "$K418_ROOT"
cmake -S . -B build -DK418_WERROR=ON >/dev/null
cmake --build build -j "$K418_JOBS" --target k418-stress k418-headless k418-corner
build/bin/k418-stress hostile tests/data/hostile
build/bin/k418-stress kills 50
build/bin/k418-stress corner tests/data/hostile
