# libFuzzer targets with AddressSanitizer and UndefinedBehaviorSanitizer: the
# exchange-file reader (its store invariants) and the whole run of the close
# handler (read, batch, "hd", re-emit, reply in memory; the reply begins with
# "hd" and gives back every written entity), about a minute each; the DXF
# reader and writer half a minute from the k418-corner test drawings; a GIS
# round trip through GeoJSON (every feature kept, every geometry as full)
# twenty seconds from fuzz/corpus/gis and the GIS cases of the hostile
# corpus. Any
# crash, leak, timeout or failed check fails the stage and leaves the input in
# build-fuzz/artifacts. The pipeline's corpus grows in build-fuzz/corpus from
# the kept one in fuzz/corpus/pipeline.
set -euo pipefail
cd "$K418_ROOT"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DK418_FUZZ=ON -DK418_TESTS=OFF -DK418_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target fuzz_read fuzz_pipeline fuzz_dxf fuzz_gis -j "$K418_JOBS"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp fuzz/corpus/read/* tests/data/exchange/read/* "$scratch/"
mkdir -p build-fuzz/artifacts
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
build-fuzz/bin/fuzz_read -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/read.dict -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 "$scratch"

corpus=build-fuzz/corpus/pipeline
mkdir -p "$corpus"
build-fuzz/bin/fuzz_pipeline -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/read.dict -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 \
  "$corpus" fuzz/corpus/pipeline

mkdir -p "$scratch/dxf"
for f in tests/data/cli/*/input.dxf; do cp "$f" "$scratch/dxf/$(basename "$(dirname "$f")").dxf"; done
build-fuzz/bin/fuzz_dxf -max_total_time=30 -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -dict=fuzz/dxf.dict -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 "$scratch/dxf"

mkdir -p "$scratch/gis"
cp fuzz/corpus/gis/* tests/data/hostile/gis-*.geojson "$scratch/gis/"
build-fuzz/bin/fuzz_gis -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -dict=fuzz/gis.dict -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 "$scratch/gis"
