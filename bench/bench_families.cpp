// The whole pipeline (reading the exchange file, the corner batch, the
// reply written and saved) on every drawing family at 10k, 100k and 1M
// lines, and on the real drawings. Counters: wall times of each stage,
// the growth exponent of the pipeline against the family's previous size,
// candidates examined per line, the engine's bytes per line and the
// process's peak memory per line (meaningful when one benchmark runs alone:
// --benchmark_filter). Run pinned to two cores: taskset -c 0,1.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/CornerSearch.h"
#include "corner/literal.h"
#include "exchange/JwwGaibu.h"
#include "tests/reference/families.h"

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
                 double ll) {
  const std::filesystem::path reply = ScratchFile(key + "-reply");
  const std::u16string in16 = input.u16string(), out16 = reply.u16string();
  double readS = 0, searchS = 0, writeS = 0, engineBytes = 0;
  int32_t lines = 0, changed = 0;
  corner::LiteralStats stats;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    TJGdata jg;
    jg.OpenTempFile(in16);
    jg.S_Init();
    const auto t1 = Clock::now();
    lines = jg.EntLineN;
    changed = 0;
    {
      TCornerSearch search(jg, ll);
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
  state.counters["engine_B_per_line"] = engineBytes / std::max(1, lines);
  state.counters["peak_B_per_line"] = PeakBytes() / std::max(1, lines);
  auto& prev = PreviousSize();
  const auto family = key.substr(0, key.find('/'));
  if (auto it = prev.find(family); family != "real" && it != prev.end() && it->second.first < lines) {
    state.counters["growth"] =
        std::log(total / it->second.second) / std::log(lines / it->second.first);
  }
  prev[family] = {static_cast<double>(lines), total};
}

void BM_Pipeline(benchmark::State& state, Family f, int32_t n) {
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
  RunPipeline(state, key, input, ll);
  std::error_code ec;
  std::filesystem::remove(input, ec);
}

void BM_PipelineReal(benchmark::State& state, std::filesystem::path path) {
  RunPipeline(state, "real/" + path.stem().string(), path, 5);
}

// Sizes per family: the fixed-size drawings of the targets (200,000-line
// rooms with a far line or ll = 1000, the 60,000-line chain) at their size;
// the star, whose every pair of lines crosses near its centre, up to 100k.
const bool kRegistered = [] {
  for (const Family f : kAllFamilies) {
    std::vector<int32_t> sizes = {10000, 100000, 1000000};
    if (f == Family::FarLine || f == Family::Length1000) sizes = {200000};
    if (f == Family::Rooms) sizes = {10000, 100000, 200000, 1000000};
    if (f == Family::Chain) sizes = {60000};
    if (f == Family::Star) sizes = {10000, 100000};
    for (const int32_t n : sizes) {
      benchmark::RegisterBenchmark(("BM_Pipeline/" + std::string(FamilyName(f)) + "/" + std::to_string(n)).c_str(),
                                   BM_Pipeline, f, n)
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
