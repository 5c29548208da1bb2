// Reply throughput: re-emitting a large store into reply lines, and joining,
// encoding and atomically saving the reply. Reported as MB/s of reply bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "exchange/JwwGaibu.h"
#include "platform/platform.h"

namespace {

constexpr int32_t kMillion = 1000000;

// A store of `n` entities added through the adders: mostly lines with real
// coordinates, some circles, arcs, texts, points and solids, on changing
// layers and colours, with widths, as a large drawing has them.
void FillStore(TJGdata& g, int32_t n) {
  std::mt19937_64 rng(418);
  std::uniform_real_distribution<double> coord(-50000.0, 50000.0);
  g.WidF = true;
  for (int32_t i = 0; i < n; ++i) {
    if (i % 50 == 0) {
      g.A_LGrp(i / 50 % 16);
      g.A_Lay(i / 800 % 16);
      g.A_Col(1 + i / 50 % 9, 0);
      g.A_Wid(i / 100 % 3);
    }
    const double x = coord(rng), y = coord(rng);
    switch (i % 20) {
      case 0: g.A_Circle(x, y, 12.5 + i % 7); break;
      case 1: g.A_Arc(x, y, 33.3333333333333, 15, 270, i % 3 == 0 ? 0.5 : 1, 30); break;
      case 2: g.A_Text(0, x, y, 1, 0, u"テキスト ABC 123"); break;
      case 3: g.A_Ten(x, y); break;
      case 4: g.A_Solid3(x, y, x + 10, y, x, y + 10); break;
      default: g.A_Line(x, y, coord(rng), coord(rng)); break;
    }
  }
}

const TJGdata& MillionStore() {
  static TJGdata* store = [] {
    auto* g = new TJGdata;
    FillStore(*g, kMillion);
    return g;
  }();
  return *store;
}

size_t ReplyBytes(const TJGdata& g) {
  size_t n = 0;
  for (int32_t i = 0; i < g.t_MemN; ++i) n += g.t_Mem.LineSize(static_cast<size_t>(i)) + 2;
  return n;
}

std::u16string TempReplyPath() {
  const std::string p = (std::filesystem::temp_directory_path() /
                         ("k418-bench-reply-" + std::to_string(std::random_device{}()) + ".txt"))
                            .string();
  return std::u16string(p.begin(), p.end());
}

// S_Init + "hd" + S_EntAll over a million entities.
void BM_ReemitMillion(benchmark::State& state) {
  TJGdata& g = const_cast<TJGdata&>(MillionStore());
  size_t bytes = 0;
  for (auto _ : state) {
    g.StopJwwGaibu();
    g.S_Init();
    g.SendMem(u"hd");
    g.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
    benchmark::DoNotOptimize(g.t_MemN);
  }
  bytes = ReplyBytes(g);
  state.counters["lines"] = g.t_MemN;
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_ReemitMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

// S_EntAllp over a million lines in 100,000 polylines of ten members: the
// polyline pass visits each run's members directly, so it stays linear.
void BM_ReemitPolylinesMillion(benchmark::State& state) {
  static TJGdata* g = [] {
    auto* d = new TJGdata;
    for (int32_t i = 0; i < kMillion; ++i) {
      d->A_Line(i, 0, i + 0.5, 1.25);
      d->EntLine[static_cast<size_t>(i)].CrvNo = 1 + i / 10;
    }
    return d;
  }();
  size_t bytes = 0;
  for (auto _ : state) {
    g->StopJwwGaibu();
    g->S_Init();
    g->S_EntAllp(-1, -1, -1, -1, -1, -1, -1, 0);
  }
  bytes = ReplyBytes(*g);
  state.counters["lines"] = g->t_MemN;
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_ReemitPolylinesMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bytes of the reply saved at `path` per iteration; the file removed,
// the store's encoding back to its default.
void EndReplyBench(benchmark::State& state, TJGdata& g, const std::u16string& path) {
  const std::string path8(path.begin(), path.end());
  state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(path8)) * state.iterations());
  std::filesystem::remove(path8);
  g.MojiCode = false;
}

// Joining, encoding and saving the million-entity reply, in either encoding.
void BM_SaveMillion(benchmark::State& state) {
  TJGdata& g = const_cast<TJGdata&>(MillionStore());
  g.StopJwwGaibu();
  g.S_Init();
  g.SendMem(u"hd");
  g.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  g.MojiCode = state.range(0) != 0;
  const std::u16string path = TempReplyPath();
  for (auto _ : state) {
    if (!g.SaveTempFile(path)) state.SkipWithError("saving failed");
  }
  EndReplyBench(state, g, path);
}
BENCHMARK(BM_SaveMillion)->Arg(0)->Arg(1)->ArgName("utf8")->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole reply of a million entities, as the tool makes it after the
// batch: S_Init, "hd", S_EntAll and the save, in either encoding.
void BM_ReplyMillion(benchmark::State& state) {
  TJGdata& g = const_cast<TJGdata&>(MillionStore());
  g.MojiCode = state.range(0) != 0;
  const std::u16string path = TempReplyPath();
  for (auto _ : state) {
    g.StopJwwGaibu();
    g.S_Init();
    g.SendMem(u"hd");
    g.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
    if (!g.SaveTempFile(path)) state.SkipWithError("saving failed");
  }
  EndReplyBench(state, g, path);
}
BENCHMARK(BM_ReplyMillion)->Arg(0)->Arg(1)->ArgName("utf8")->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole write-back of a real drawing: S_Init, "hd", S_EntAll, save.
void BM_WriteBackRealDrawing(benchmark::State& state) {
  static TJGdata* g = [] {
    auto* d = new TJGdata;
    const std::string p = std::string(K418_REALDATA_DIR) + "/plan_apartment_block.txt";
    d->OpenTempFile(std::u16string(p.begin(), p.end()));
    return d;
  }();
  if (g->EntN == 0) {
    state.SkipWithError("real drawing not found");
    return;
  }
  const std::u16string path = TempReplyPath();
  for (auto _ : state) {
    g->StopJwwGaibu();
    g->S_Init();
    g->SendMem(u"hd");
    g->S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
    g->SaveTempFile(path);
  }
  std::string path8(path.begin(), path.end());
  state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(path8)) *
                          state.iterations());
  std::filesystem::remove(path8);
}
BENCHMARK(BM_WriteBackRealDrawing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
