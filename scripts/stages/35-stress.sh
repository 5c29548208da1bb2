# The tool under hostile input and under kills (tests/stress/k418_stress.cpp):
# a regression corpus (tests/data/hostile) and large cases made at run time,
# each ending within seconds with a reply or the documented message and its
# peak memory below 40 times the file's size; then runs killed at random
# moments of their write-back, whose leftovers the next start removes.
set -euo pipefail
cd "$K418_ROOT"
cmake -S . -B build -DK418_WERROR=ON >/dev/null
cmake --build build -j "$K418_JOBS" --target k418-stress k418-headless
build/bin/k418-stress hostile tests/data/hostile
build/bin/k418-stress kills 50
