// The local rule on room drawings with known true corners (tools/rooms.h):
// how many ends and lines land on their true corner, and how fast the
// indexed, threaded search is next to the plain quadratic reference (timed on
// the first lines and scaled to all of them: each line costs the reference
// the same, it offers every partner to every end).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "corner/literal.h"
#include "corner/local_index.h"
#include "tests/reference/local_reference.h"
#include "corner/local_search.h"
#include "platform/platform.h"
#include "tools/rooms.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

rooms::RoomDrawing Rooms(int64_t lines) {
  rooms::RoomOptions o;
  o.lines = static_cast<int32_t>(lines);
  return rooms::GenerateRooms(o);
}

std::vector<corner::Segment> Moved(const corner::Drawing& d, const std::vector<corner::LineOutcome>& outcomes) {
  corner::Drawing moved = d;
  corner::ApplyOutcomes(moved, outcomes);
  return moved.lines;
}

// The true-corner figures of the local rule and, beside them, of the literal
// rule (the host tool's, line by line in order).
void BM_TrueCorners(benchmark::State& state) {
  const rooms::RoomDrawing r = Rooms(state.range(0));
  rooms::TruthScore local, literal;
  for (auto _ : state) {
    const corner::LocalSearch search(r.drawing, rooms::kRoomLength);
    local = rooms::Score(r, Moved(r.drawing, search.DecideAll()));
  }
  corner::Drawing d = r.drawing;
  corner::LiteralSearch search(d, rooms::kRoomLength);
  for (int32_t i = 0; i < static_cast<int32_t>(d.lines.size()); ++i) search.LineCorner(i);
  literal = rooms::Score(r, d.lines);
  state.counters["lines"] = static_cast<double>(r.drawing.lines.size());
  state.counters["local_ends_pct"] = 100 * local.EndShare();
  state.counters["local_lines_pct"] = 100 * local.LineShare();
  state.counters["literal_ends_pct"] = 100 * literal.EndShare();
  state.counters["literal_lines_pct"] = 100 * literal.LineShare();
  state.counters["drawn_ends_pct"] = 100 * rooms::Score(r, r.drawing.lines).EndShare();
}
BENCHMARK(BM_TrueCorners)->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The search alone (index and every line's decision), on the processors the
// process may use; at 20k lines beside the quadratic reference.
void BM_LocalSearch(benchmark::State& state) {
  const rooms::RoomDrawing r = Rooms(state.range(0));
  const int32_t n = static_cast<int32_t>(r.drawing.lines.size());
  double index = 0, decide = 0;
  size_t entries = 0;
  corner::LocalOptions o;
  o.threads = platform::AvailableProcessors();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const corner::LocalSearch search(r.drawing, rooms::kRoomLength, o);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(search.DecideAll());
    decide = Seconds(t1, Clock::now());
    index = Seconds(t0, t1);
    entries = search.index().entries();
  }
  state.counters["lines"] = n;
  state.counters["index_s"] = index;
  state.counters["decide_s"] = decide;
  state.counters["entries_per_partner"] = static_cast<double>(entries) / n;
  state.counters["threads"] = o.threads;
  if (n <= 50000) {
    const int32_t sample = std::min(n, 2000);
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(LocalReference(r.drawing, rooms::kRoomLength, {}, sample));
    const double reference = Seconds(t0, Clock::now()) / sample * n;
    state.counters["reference_est_s"] = reference;
    state.counters["x_vs_reference"] = reference / (index + decide);
  }
}
BENCHMARK(BM_LocalSearch)->Arg(20000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
