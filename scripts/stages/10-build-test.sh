# Release build with warnings as errors; every unit and end-to-end test.
set -euo pipefail
cd "$K418_ROOT"
# A locale with a decimal comma, so the number tests can show they ignore it.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "no de_DE locale; the locale test will skip"
fi
cmake -S . -B build -DK418_WERROR=ON >/dev/null
cmake --build build -j "$K418_JOBS"
# --no-tests=error: the tests switch themselves off when GoogleTest is missing; here they must run.
ctest --test-dir build --output-on-failure --no-tests=error -j "$K418_JOBS" --timeout 600
