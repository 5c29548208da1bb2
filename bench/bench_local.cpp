// The local rule on room drawings with known true corners (tools/rooms.h):
// how many ends and lines land on their true corner, and how fast the
// indexed, threaded search is next to the plain quadratic reference (timed on
// the first lines and scaled to all of them: each line costs the reference
// the same, it offers every partner to every end).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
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

namespace {

// Families of coinciding lines next to the room drawing of the same size, in
// one run: `x_rooms` is the family's search time over the rooms'.
// copies: N copies of one line; stacked: rooms of N/11 walls, each wall drawn
// ten times (a block inserted ten times on the same place: partners only) and
// met by one moving stem that stops short of its middle; collinear: N
// lines on one line, each 1,000 steps long and starting one step after the
// previous (every piece overlaps a thousand others), crossed by N/10 walls;
// tilted: the same on a tilted line; overlapping: pieces that all overlap
// one another, crossed by walls.
corner::Drawing CoincidentFamily(const std::string& family, int32_t n) {
  corner::Drawing d;
  if (family == "copies") {
    d.lines.assign(static_cast<size_t>(n), corner::Segment{10, 5, 30, 5});
  } else if (family == "stacked") {
    const rooms::RoomDrawing r = Rooms(n / 11);
    for (int k = 0; k < 10; ++k) {
      for (corner::Segment w : r.drawing.lines) {
        w.moveEnds = 0;
        d.lines.push_back(w);
      }
    }
    for (const corner::Segment& w : r.drawing.lines) {
      const double dx = w.x2 - w.x1, dy = w.y2 - w.y1, len = std::sqrt(dx * dx + dy * dy);
      const double mx = (w.x1 + w.x2) / 2, my = (w.y1 + w.y2) / 2, nx = -dy / len, ny = dx / len;
      d.lines.push_back({mx + nx * 0.4, my + ny * 0.4, mx + nx * 2, my + ny * 2});
    }
  } else if (family == "collinear") {
    constexpr double kStep = 0.01;
    for (int32_t i = 0; i < n; ++i) d.lines.push_back({i * kStep, 0, i * kStep + 1000 * kStep, 0});
    for (int32_t i = 0; i < n / 10; ++i) d.lines.push_back({i * kStep * 10 + 0.005, 0.4, i * kStep * 10 + 0.005, 20});
  } else if (family == "tilted") {
    // The collinear family turned by atan(3/4): the pieces' ends differ in
    // their last digits, so each piece gives its own crossing.
    constexpr double kStep = 0.01, kC = 0.8, kS = 0.6;
    for (int32_t i = 0; i < n; ++i) {
      const double a = i * kStep, b = a + 1000 * kStep;
      d.lines.push_back({a * kC, a * kS, b * kC, b * kS});
    }
    for (int32_t i = 0; i < n / 10; ++i) {
      const double a = i * kStep * 10 + 0.005;
      d.lines.push_back({a * kC - 0.4 * kS, a * kS + 0.4 * kC, a * kC - 20 * kS, a * kS + 20 * kC});
    }
  } else {
    // overlapping: N pieces on one line that all overlap one another (piece
    // i from i/N to i/N + 1 of 50 units), crossed by N/10 walls spread over
    // the 100 units.
    const double step = 50.0 / n;
    for (int32_t i = 0; i < n; ++i) d.lines.push_back({i * step, 0, i * step + 50, 0});
    for (int32_t i = 0; i < n / 10; ++i) d.lines.push_back({i * step * 20 + 0.005, 0.4, i * step * 20 + 0.005, 20});
  }
  return d;
}

double SearchSeconds(const corner::Drawing& d, double length) {
  corner::LocalOptions o;
  o.threads = platform::AvailableProcessors();
  const auto t0 = Clock::now();
  const corner::LocalSearch search(d, length, o);
  benchmark::DoNotOptimize(search.DecideAll());
  return Seconds(t0, Clock::now());
}

void BM_LocalCoincident(benchmark::State& state, std::string family) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const corner::Drawing d = CoincidentFamily(family, n);
  const rooms::RoomDrawing r = Rooms(n);
  double family_s = 0, rooms_s = 0;
  for (auto _ : state) {
    family_s = SearchSeconds(d, rooms::kRoomLength);
    rooms_s = SearchSeconds(r.drawing, rooms::kRoomLength);
  }
  state.counters["lines"] = static_cast<double>(d.lines.size());
  state.counters["family_s"] = family_s;
  state.counters["rooms_s"] = rooms_s;
  state.counters["x_rooms"] = family_s / rooms_s;
}

const bool kCoincidentRegistered = [] {
  for (const char* family : {"copies", "stacked", "collinear", "tilted", "overlapping"}) {
    benchmark::internal::Benchmark* b =
        benchmark::RegisterBenchmark((std::string("BM_LocalCoincident/") + family).c_str(), BM_LocalCoincident,
                                     std::string(family));
    b->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
  }
  return true;
}();

}  // namespace
