// k418-corner's whole run (read the DXF, search, write the result) on room
// drawings of 100k and 1M walls, as the program does it (cli::Run), and the
// same run cut into its stages.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "formats/dxf_write.h"
#include "formats/input.h"
#include "corner/local_search.h"
#include "platform/platform.h"
#include "tools/rooms.h"
#include "cli/report.h"
#include "cli/run.h"

namespace {

using Clock = std::chrono::steady_clock;

// Converting to a double duration keeps the fraction that an integer count of seconds would drop:
// 1500 ms gives 1.5.
double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

std::u16string U16(const std::filesystem::path& p) {
  std::u16string s;
  platform::Utf8ToUtf16(p.string(), s);
  return s;
}

void BM_CornerRun(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "k418-bench-corner-run";
  std::filesystem::create_directories(dir);
  const std::filesystem::path in = dir / "rooms.dxf", out = dir / "rooms-cornered.dxf";
  rooms::RoomOptions ro;
  ro.lines = static_cast<int32_t>(state.range(0));
  const std::string dxf = formats::WriteNewDxf(rooms::GenerateRooms(ro).drawing, "WALLS");
  platform::WriteFileAtomic(U16(in), dxf);

  cli::Options o;
  o.input = U16(in), o.inputName = in.string();
  o.output = U16(out), o.outputName = out.string();
  o.length = rooms::kRoomLength;
  // As a user runs it: the summary with its counts per class (the moves
  // classified), printed nowhere; no progress bar (not a terminal).
  o.quiet = false;
  cli::Console console;
  console.out = console.err = console.progress = [](const std::string&) {};
  double whole = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (cli::Run(o, console) != cli::kExitDone) state.SkipWithError("the run failed");
    whole = Seconds(t0, Clock::now());
  }

  // The stages, one by one.
  const auto t0 = Clock::now();
  std::string bytes;
  platform::ReadFileBytes(o.input, bytes);
  const auto t1 = Clock::now();
  std::string error;
  auto input = formats::OpenDrawing(o.input, o.inputName, bytes, {}, error);
  const auto t2 = Clock::now();
  corner::LocalOptions lo = input->hints;
  lo.threads = platform::AvailableProcessors();
  const corner::Drawing before = input->drawing;
  const corner::LocalSearch search(input->drawing, o.length, lo);
  const auto t3 = Clock::now();
  std::vector<corner::LineOutcome> outcomes = search.DecideAll();
  const auto moves = corner::ApplyOutcomes(input->drawing, outcomes);
  const auto t4 = Clock::now();
  std::string rendered;
  input->Render(moves, rendered, error);
  const auto t5 = Clock::now();
  platform::WriteFileAtomic(o.output, rendered);
  const auto t6 = Clock::now();
  // The summary's counts: the moves classified (as the run hands over its
  // arrays; their copies untimed).
  corner::Drawing taken = before;
  std::vector<corner::Move> moved = moves;
  const auto t6b = Clock::now();
  view::MoveReportInput classified;
  classified.before = std::move(taken);
  classified.moves = std::move(moved);
  classified.outcomes = std::move(outcomes);
  classified.countsOnly = true;  // the summary prints the counts only
  classified.length = o.length;
  classified.rule = "local";
  classified.drawingName = "rooms.dxf";
  const auto report = cli::ClassifyMoves(*input, std::move(classified));
  const auto t7 = Clock::now();
  benchmark::DoNotOptimize(report->Counts());

  state.counters["lines"] = static_cast<double>(input->drawing.lines.size());
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["run_s"] = whole;
  state.counters["load_s"] = Seconds(t0, t1);
  state.counters["parse_s"] = Seconds(t1, t2);
  state.counters["index_s"] = Seconds(t2, t3);
  state.counters["decide_s"] = Seconds(t3, t4);
  state.counters["render_s"] = Seconds(t4, t5);
  state.counters["save_s"] = Seconds(t5, t6);
  state.counters["classify_s"] = Seconds(t6b, t7);
  state.counters["cores"] = platform::AvailableProcessors();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CornerRun)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
