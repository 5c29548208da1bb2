// The corner batch on generated site plans (grids of rectangles with gaps
// and overshoots, aligned, jittered and rotated blocks, random and steep
// lines, circles, circular and elliptic arcs, z-marked partners) and on the
// real drawings. Each benchmark times the whole indexed batch and, in the
// same run, the literal reference (the straightforward search with
// CrossLineLine's segment test) and the engine's full scan (prepared
// slopes, no index). On large drawings those two are timed on the first
// lines of the batch and scaled to all lines (counters *_est_s); the ratio
// counters compare them with the indexed batch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corner/literal.h"
#include "corner/literal_scan.h"
#include "exchange/JwwGaibu.h"
#include "tests/reference/drawing_gen.h"
#include "tests/reference/reference_corner.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Lines of the sample on which the quadratic searches are timed: all of
// them for small drawings, else enough for about a second.
int32_t SampleLines(int32_t n) { return n <= 2000 ? n : std::max<int32_t>(20, 6000000 / n); }

// Times the literal reference and the engine's full scan on the first
// `sample` lines of a fresh copy of the drawing; returns seconds per line.
void TimeQuadratic(const GenDrawing& d, int32_t sample, double& refPerLine, double& fullPerLine) {
  {
    corner::Drawing e = EngineDrawing(d);
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(ReferenceBatch(e, d.ll, sample));
    refPerLine = Seconds(t0, Clock::now()) / sample;
  }
  {
    corner::Drawing e = EngineDrawing(d);
    corner::LiteralOptions full;
    full.forceFullScan = true;
    const auto t0 = Clock::now();
    corner::LiteralSearch engine(e, d.ll, full);
    for (int32_t j = 0; j < sample; ++j) benchmark::DoNotOptimize(engine.LineCorner(j));
    fullPerLine = Seconds(t0, Clock::now()) / sample;
  }
}

void RunIndexed(benchmark::State& state, const GenDrawing& d, const corner::LiteralOptions& options = {}) {
  const int32_t n = static_cast<int32_t>(d.lines.size());
  double refPerLine = 0, fullPerLine = 0;
  const int32_t sample = std::min(n, SampleLines(n));
  TimeQuadratic(d, sample, refPerLine, fullPerLine);
  corner::LiteralStats stats;
  double batch = 0;
  int64_t changed = 0;
  std::unique_ptr<corner::Drawing> e;
  for (auto _ : state) {
    state.PauseTiming();
    e = std::make_unique<corner::Drawing>(EngineDrawing(d));  // the last one is freed here, untimed
    state.ResumeTiming();
    const auto t0 = Clock::now();
    corner::LiteralSearch engine(*e, d.ll, options);
    changed = 0;
    for (int32_t j = 0; j < n; ++j) changed += engine.LineCorner(j) ? 1 : 0;
    batch = Seconds(t0, Clock::now());
    stats = engine.Stats();
  }
  state.counters["lines"] = n;
  state.counters["changed"] = static_cast<double>(changed);
  state.counters["batch_s"] = batch;
  state.counters["examined_per_line"] = static_cast<double>(stats.examined) / std::max<uint64_t>(1, stats.calls);
  state.counters["widened"] = static_cast<double>(stats.widened);
  state.counters["buckets"] = static_cast<double>(stats.buckets);
  state.counters["buckets_per_line"] = static_cast<double>(stats.bucketsTested) / std::max<uint64_t>(1, stats.calls);
  state.counters["rebuilds"] = static_cast<double>(stats.rebuilds);
  state.counters["sample_lines"] = sample;
  state.counters["reference_est_s"] = refPerLine * n;
  state.counters["fullscan_est_s"] = fullPerLine * n;
  state.counters["x_vs_reference"] = refPerLine * n / batch;
  state.counters["x_vs_fullscan"] = fullPerLine * n / batch;
  state.counters["cores"] = std::thread::hardware_concurrency();
}

void BM_CornerSitePlan(benchmark::State& state) {
  const GenDrawing d = BenchDrawing(static_cast<int32_t>(state.range(0)), 418);
  RunIndexed(state, d);
}
BENCHMARK(BM_CornerSitePlan)->Arg(1000)->Arg(20000)->Arg(100000)->Arg(1000000)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same with the scalar kernels, to show what the vector scan adds.
void BM_CornerSitePlanScalar(benchmark::State& state) {
  const GenDrawing d = BenchDrawing(static_cast<int32_t>(state.range(0)), 418);
  corner::LiteralOptions scalar;
  scalar.scalarScan = true;
  RunIndexed(state, d, scalar);
}
BENCHMARK(BM_CornerSitePlanScalar)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Random lines only (all slopes, steep and near-vertical ones): the hardest
// case for the line index, whose buckets cannot separate the slopes.
void BM_CornerRandomLines(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  GenRng rng(5);
  GenDrawing d;
  d.name = "random lines";
  const double ext = 10 * std::sqrt(static_cast<double>(n));
  AddRandomLines(d, rng, n, 0, 0, ext, ext, 15, 0.1, 0.02);
  AddCircles(d, rng, n / 20, 0, 0, ext, ext, 0.5, 5);
  RunIndexed(state, d);
}
BENCHMARK(BM_CornerRandomLines)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The real drawings, each as one benchmark.
void BM_CornerRealDrawing(benchmark::State& state, std::string path) {
  TJGdata probe;
  if (!probe.OpenTempFile(std::u16string(path.begin(), path.end()))) {
    state.SkipWithError("cannot read the drawing");
    return;
  }
  GenDrawing d;
  d.name = path;
  d.ll = 5;
  for (int32_t i = 0; i < probe.EntLineN; ++i) {
    const TJwwEntLine& l = probe.EntLine[static_cast<size_t>(i)];
    d.lines.push_back({l.x1, l.y1, l.x2, l.y2, l.att.Attr});
  }
  for (int32_t i = 0; i < probe.EntCircN; ++i) {
    const TJwwEntCircle& c = probe.EntCirc[static_cast<size_t>(i)];
    d.circles.push_back({c.cx, c.cy, c.cr, c.att.Attr});
  }
  for (int32_t i = 0; i < probe.EntArcN; ++i) {
    const TJwwEntArc& a = probe.EntArc[static_cast<size_t>(i)];
    d.arcs.push_back({a.cx, a.cy, a.cr, a.sa, a.ea, a.he, a.ka, a.att.Attr});
  }
  RunIndexed(state, d);
}

const bool kRealRegistered = [] {
  const std::filesystem::path dir(K418_REALDATA_DIR);
  if (!std::filesystem::is_directory(dir)) return false;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".txt") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    benchmark::RegisterBenchmark(("BM_CornerRealDrawing/" + f.stem().string()).c_str(),
                                 BM_CornerRealDrawing, f.string())
        ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
  }
  return true;
}();

}  // namespace
