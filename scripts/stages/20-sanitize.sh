# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, at -O1
# (the sanitizers' usual level: several times faster than -O0, and the
# reports keep their lines), the slowest comparison tests at their quick sizes.
set -euo pipefail
cd "$K418_ROOT"
cmake -S . -B build-asan -DK418_WERROR=ON -DK418_SANITIZE=ON -DK418_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" >/dev/null
cmake --build build-asan -j "$K418_JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$K418_JOBS" --timeout 900
