# The corner search's look-ahead (a second thread searching ahead against
# the index, confirmed in index order) under ThreadSanitizer: its own tests
# and the differential tests that run it on a thread, on every kind of
# drawing, with repeated passes and stops.
set -euo pipefail
cd "$K418_ROOT"
cmake -S . -B build-tsan -DK418_WERROR=ON -DK418_TSAN=ON -DK418_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-tsan -j "$K418_JOBS" --target test_corner
TSAN_OPTIONS="halt_on_error=1" build-tsan/bin/test_corner \
  --gtest_filter='LookAhead*:Cases/LookAheadConfirms*:CornerDifferential.RepeatedPassesMatch:CornerDifferential.EveryKindOfDrawingChangesLines:CornerDifferential.LargerGridsAndMixes:CornerEngine.LinesTurningVertical*'
