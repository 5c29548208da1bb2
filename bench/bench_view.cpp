// What people look at, on a generated site plan (bench/page/site_plan_moves.h):
// classifying the moves (MoveReport) and writing moves.csv and moves.html.
// The page's own load and frame times in a browser are the browser stage's
// (bench/README.md).
#include <benchmark/benchmark.h>

#include "bench/page/site_plan_moves.h"
#include "view/move_report.h"

namespace {

void BM_MoveReport(benchmark::State& state) {
  const view::MoveReportInput in = pagebench::SitePlanMoves(state.range(0));
  size_t rows = 0;
  for (auto _ : state) {
    const view::MoveReport report(in);
    rows = report.Rows().size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_MoveReport)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_MovesCsvAndPage(benchmark::State& state) {
  const view::MoveReport report(pagebench::SitePlanMoves(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string csv = report.Csv(), page = report.Html();
    bytes = csv.size() + page.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_MovesCsvAndPage)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
