// The whole pipeline (reading the exchange file, the corner batch, the
// reply written and saved) on every drawing family at 10k, 100k and 1M
// lines, and on the real drawings. Counters: wall times of each stage,
// the growth exponent of the pipeline against the family's previous size,
// candidates examined per line, the engine's bytes per line and the
// process's peak memory per line (meaningful when one benchmark runs alone:
// --benchmark_filter). Every run is checked against the literal reference
// on lines spread over the batch (outside the timed part); a difference
// fails the benchmark. Run pinned to two cores: taskset -c 0,1.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/CornerSearch.h"
#include "bridge/store_drawing.h"
#include "corner/literal.h"
#include "exchange/JwwGaibu.h"
#include "tests/reference/families.h"
#include "tests/reference/reference_corner.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Peak resident memory of the process so far, in bytes.
double PeakBytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) * 1024.0;
}

// Lines of a batch checked against the literal reference.
constexpr int32_t kCheckedLines = 32;

bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Checks lines of the batch that turned `before` into `after` against the
// literal reference: line i is searched by the reference in the drawing as
// the batch saw it (lines before i as they ended, the others as they were)
// and must end as the batch left it. Returns the lines checked, or -1 - i
// for the first line i that differs.
int32_t CheckAgainstReference(const corner::Drawing& before, const corner::Drawing& after, double ll) {
  const int32_t n = static_cast<int32_t>(before.lines.size());
  if (n == 0) return 0;
  corner::Drawing seen = before;
  int32_t done = 0, checked = 0;
  for (int32_t k = 0; k < kCheckedLines; ++k) {
    const int32_t i = static_cast<int32_t>(static_cast<int64_t>(n - 1) * k / std::max(1, kCheckedLines - 1));
    if (i < done) continue;
    for (; done < i; ++done) seen.lines[static_cast<size_t>(done)] = after.lines[static_cast<size_t>(done)];
    ReferenceLineCorner(seen, ll, i);
    const corner::Segment& a = seen.lines[static_cast<size_t>(i)];
    const corner::Segment& b = after.lines[static_cast<size_t>(i)];
    if (!SameBits(a.x1, b.x1) || !SameBits(a.y1, b.y1) || !SameBits(a.x2, b.x2) || !SameBits(a.y2, b.y2)) {
      return -1 - i;
    }
    ++checked;
  }
  return checked;
}

// A file in the temporary folder; a '/' of a benchmark's key would name a
// folder that is not there, so it becomes '-'.
std::filesystem::path ScratchFile(std::string name) {
  std::replace(name.begin(), name.end(), '/', '-');
  return std::filesystem::temp_directory_path() /
         ("k418-bench-" + std::to_string(::getpid()) + "-" + name + ".txt");
}

// Pipeline time of the previous size of each family, for the growth exponent.
std::map<std::string, std::pair<double, double>>& PreviousSize() {
  static std::map<std::string, std::pair<double, double>> m;
  return m;
}

void RunPipeline(benchmark::State& state, const std::string& key, const std::filesystem::path& input,
                 double ll, corner::LookAheadMode lookAhead = corner::LookAheadMode::Auto) {
  const std::filesystem::path reply = ScratchFile(key + "-reply");
  const std::u16string in16 = input.u16string(), out16 = reply.u16string();
  double readS = 0, searchS = 0, writeS = 0, engineBytes = 0, peakBytes = 0;
  int32_t lines = 0, changed = 0;
  corner::LiteralStats stats;
  corner::Drawing after;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    TJGdata jg;
    jg.OpenTempFile(in16);
    jg.S_Init();
    const auto t1 = Clock::now();
    lines = jg.EntLineN;
    changed = 0;
    {
      corner::LiteralOptions options;
      options.lookAhead = lookAhead;
      TCornerSearch search(jg, ll, options);
      for (int32_t j = 0; j < lines; ++j) changed += search.LineCorner(j) ? 1 : 0;
      stats = search.Stats();
      engineBytes = static_cast<double>(search.MemoryBytes());
    }
    const auto t2 = Clock::now();
    jg.SendMem(u"hd");
    jg.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
    if (!jg.SaveTempFile(out16)) state.SkipWithError("the reply could not be saved");
    const auto t3 = Clock::now();
    readS = Seconds(t0, t1), searchS = Seconds(t1, t2), writeS = Seconds(t2, t3);
    peakBytes = PeakBytes();
    after = bridge::StoreDrawing(jg);
  }
  {
    TJGdata jg;
    jg.OpenTempFile(in16);
    jg.S_Init();
    const int32_t checked = CheckAgainstReference(bridge::StoreDrawing(jg), after, ll);
    if (checked < 0) {
      state.SkipWithError(("line " + std::to_string(-1 - checked) + " differs from the literal reference").c_str());
    }
    state.counters["checked"] = checked;
  }
  std::error_code ec;
  std::filesystem::remove(reply, ec);
  const double total = readS + searchS + writeS;
  state.counters["lines"] = lines;
  state.counters["changed"] = changed;
  state.counters["read_s"] = readS;
  state.counters["search_s"] = searchS;
  state.counters["write_s"] = writeS;
  state.counters["pipeline_s"] = total;
  state.counters["examined_per_line"] =
      static_cast<double>(stats.examined) / std::max<uint64_t>(1, stats.calls);
  state.counters["full_scans"] = static_cast<double>(stats.fullScans);
  state.counters["ahead_share"] =
      static_cast<double>(stats.aheadTaken) / static_cast<double>(std::max<uint64_t>(1, stats.calls));
  state.counters["ahead_invalid"] = static_cast<double>(stats.aheadInvalid);
  state.counters["engine_B_per_line"] = engineBytes / std::max(1, lines);
  state.counters["peak_B_per_line"] = peakBytes / std::max(1, lines);
  auto& prev = PreviousSize();
  const auto family = key.substr(0, key.find('/')) + (lookAhead == corner::LookAheadMode::Off ? "-alone" : "");
  if (auto it = prev.find(family); family != "real" && it != prev.end() && it->second.first < lines) {
    state.counters["growth"] =
        std::log(total / it->second.second) / std::log(lines / it->second.first);
  }
  prev[family] = {static_cast<double>(lines), total};
}

void BM_Pipeline(benchmark::State& state, Family f, int32_t n, corner::LookAheadMode lookAhead) {
  const std::string key = std::string(FamilyName(f)) + "/" + std::to_string(n);
  const std::filesystem::path input = ScratchFile(FamilyName(f));
  double ll = 1;
  {
    // The generated drawing and its text are gone before the pipeline runs.
    const GenDrawing d = FamilyDrawing(f, n);
    ll = d.ll;
    const std::string text = ExchangeText(d);
    std::ofstream(input, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  RunPipeline(state, key, input, ll, lookAhead);
  std::error_code ec;
  std::filesystem::remove(input, ec);
}

void BM_PipelineReal(benchmark::State& state, std::filesystem::path path) {
  RunPipeline(state, "real/" + path.stem().string(), path, 5);
}

// Sizes per family: the fixed-size drawings of the targets (200,000-line
// rooms with a far line or ll = 1000, the 60,000-line chain) at their size;
// the star, whose every pair of lines crosses near its centre, up to 100k.
// BM_PipelineAlone: the main families with the search on one thread (no
// look-ahead), beside BM_Pipeline in the same run for the second core's gain.
const bool kRegistered = [] {
  for (const Family f : {Family::Rooms, Family::AxisPlan, Family::Plan, Family::Random}) {
    for (const int32_t n : {100000, 1000000}) {
      benchmark::RegisterBenchmark(
          ("BM_PipelineAlone/" + std::string(FamilyName(f)) + "/" + std::to_string(n)).c_str(), BM_Pipeline, f,
          n, corner::LookAheadMode::Off)
          ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    }
  }
  for (const Family f : kAllFamilies) {
    std::vector<int32_t> sizes = {10000, 100000, 1000000};
    if (f == Family::FarLine || f == Family::Length1000) sizes = {200000};
    if (f == Family::Rooms) sizes = {10000, 100000, 200000, 1000000};
    if (f == Family::Chain) sizes = {60000};
    if (f == Family::Star) sizes = {10000, 100000};
    for (const int32_t n : sizes) {
      benchmark::RegisterBenchmark(("BM_Pipeline/" + std::string(FamilyName(f)) + "/" + std::to_string(n)).c_str(),
                                   BM_Pipeline, f, n, corner::LookAheadMode::Auto)
          ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    }
  }
  const std::filesystem::path dir(K418_REALDATA_DIR);
  if (std::filesystem::is_directory(dir)) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().extension() == ".txt") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
      benchmark::RegisterBenchmark(("BM_PipelineReal/" + p.stem().string()).c_str(), BM_PipelineReal, p)
          ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
