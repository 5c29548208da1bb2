# The readers under libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer:
# the exchange-file reader about a minute from its seed corpus, the DXF reader
# and writer half a minute from the k418-corner test drawings; any crash, leak, timeout or broken store
# invariant fails the stage and leaves the input in build-fuzz/artifacts.
set -euo pipefail
cd "$K418_ROOT"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DK418_FUZZ=ON -DK418_TESTS=OFF -DK418_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target fuzz_read fuzz_dxf -j "$K418_JOBS"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp fuzz/corpus/read/* tests/data/exchange/read/* "$scratch/"
mkdir -p build-fuzz/artifacts
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build-fuzz/bin/fuzz_read -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
    -dict=fuzz/read.dict -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 "$scratch"

mkdir -p "$scratch/dxf"
for f in tests/data/cli/*/input.dxf; do cp "$f" "$scratch/dxf/$(basename "$(dirname "$f")").dxf"; done
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build-fuzz/bin/fuzz_dxf -max_total_time=30 -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict=fuzz/dxf.dict -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 "$scratch/dxf"
