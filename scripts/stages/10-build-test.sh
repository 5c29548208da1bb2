# Release build with warnings as errors; every unit and end-to-end test.
set -euo pipefail
cd "$K418_ROOT"
cmake -S . -B build -DK418_WERROR=ON >/dev/null
cmake --build build -j "$K418_JOBS"
ctest --test-dir build --output-on-failure -j "$K418_JOBS" --timeout 600
