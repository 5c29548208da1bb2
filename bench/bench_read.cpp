// Reading throughput of OpenTempFile on a generated drawing of 1,000,000
// entities (UTF-8 with mark and the ANSI code page), with the text loading
// alone and the reader alone on loaded text (one thread) for comparison, and
// on the largest real drawing. Each iteration makes and frees the store.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "exchange/JwwGaibu.h"
#include "exchange/read_rules.h"
#include "platform/platform.h"

namespace {

// How many entities each generated drawing holds; layer, colour and polyline lines come on top of
// this count.
constexpr int kEntities = 1000000;

// A drawing of the shape the host writes: layer and colour lines, mostly
// lines (some in polylines), circles, arcs, texts, points and solids; its
// numbers with 15 significant digits, or with 17 (as a shortest round-trip
// form writes computed coordinates).
std::string GenerateDrawing(bool utf8Mark, int digits = 15) {
  std::mt19937 rng(418);
  std::uniform_real_distribution<double> coord(-50000.0, 50000.0);
  std::string out;
  out.reserve(static_cast<size_t>(kEntities) * 64);
  if (utf8Mark) out += "\xEF\xBB\xBF";
  out += "hq\r\nfile=C:\\drawings\\bench plan.drw\r\nhzs 841 594\r\nhs 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\r\n";
  char buf[256];
  auto num = [&](double v) {
    const int n = std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    out.append(buf, static_cast<size_t>(n));
  };
  int made = 0;
  while (made < kEntities) {
    const int k = made % 100;
    if (k == 0) {
      std::snprintf(buf, sizeof buf, "lg%x\r\nly%x\r\nlc%d\r\nlt1\r\n", (made / 100) % 16,
                    (made / 1600) % 16, 1 + (made / 100) % 9);
      out += buf;
    }
    if (k == 10) out += "pl\r\n";
    if (k == 20) out += "#\r\n";
    if (k < 80) {
      num(coord(rng)); out += ' '; num(coord(rng)); out += ' ';
      num(coord(rng)); out += ' '; num(coord(rng)); out += "\r\n";
    } else if (k < 88) {
      out += "ci "; num(coord(rng)); out += ' '; num(coord(rng)); out += ' ';
      num(std::fabs(coord(rng)) / 10); out += "\r\n";
    } else if (k < 95) {
      out += "ci "; num(coord(rng)); out += ' '; num(coord(rng)); out += ' ';
      num(std::fabs(coord(rng)) / 10); out += " 12.5 270 1 0\r\n";
    } else if (k < 98) {
      out += "ch "; num(coord(rng)); out += ' '; num(coord(rng)); out += ' ';
      num(coord(rng)); out += ' '; num(coord(rng)); out += " \"Room 12 / living area\r\n";
    } else if (k < 99) {
      out += "pt "; num(coord(rng)); out += ' '; num(coord(rng)); out += "\r\n";
    } else {
      out += "lc10 8421504\r\nsl 0 0 100 0 100 100 0 100\r\n";
    }
    ++made;
  }
  return out;
}

struct Drawings {
  std::filesystem::path dir;
  std::u16string utf8Path, ansiPath, digits17Path;
  size_t utf8Bytes = 0, ansiBytes = 0, digits17Bytes = 0;

  Drawings() {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("k418_bench_read_" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    utf8Path = Write("utf8.txt", GenerateDrawing(true), utf8Bytes);
    ansiPath = Write("ansi.txt", GenerateDrawing(false), ansiBytes);
    digits17Path = Write("digits17.txt", GenerateDrawing(true, 17), digits17Bytes);
  }
  ~Drawings() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::u16string Write(const char* name, const std::string& bytes, size_t& size) {
    const auto p = dir / name;
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    size = bytes.size();
    return p.u16string();
  }
};

// The files are built on the first call, shared by the later benchmarks and removed when the
// program exits.
const Drawings& TheDrawings() {
  static const Drawings d;
  return d;
}

void ReadFile(benchmark::State& state, const std::u16string& path, size_t bytes) {
  TheDrawings();
  int64_t entities = 0;
  for (auto _ : state) {
    // A new store for each pass, so no entities carry over; its construction and destruction are
    // part of the time.
    TJGdata g;
    g.OpenTempFile(path);
    // Each pass reads the same file, so the last count stands for all passes in the items figure
    // below.
    entities = g.EntN;
    benchmark::DoNotOptimize(g.EntLineN);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * entities);
  state.counters["entities"] = static_cast<double>(entities);
}

void BM_ReadUtf8(benchmark::State& state) {
  // The arguments are evaluated before the timed loop starts, so generating the files is not
  // measured.
  ReadFile(state, TheDrawings().utf8Path, TheDrawings().utf8Bytes);
}

void BM_ReadAnsi(benchmark::State& state) {
  ReadFile(state, TheDrawings().ansiPath, TheDrawings().ansiBytes);
}

void BM_ReadUtf8Digits17(benchmark::State& state) {
  ReadFile(state, TheDrawings().digits17Path, TheDrawings().digits17Bytes);
}

// Loading and decoding alone, the part of reading that the platform does.
void BM_LoadTextUtf8(benchmark::State& state) {
  // Builds the files before timing; otherwise the first pass would include generating them.
  TheDrawings();
  for (auto _ : state) {
    std::u16string text;
    platform::TextEncoding enc;
    platform::LoadTextFile(TheDrawings().utf8Path, text, enc);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(TheDrawings().utf8Bytes));
}

// The reader alone on text already loaded: line cutting, splitting, rules.
void BM_ParseLoadedUtf8(benchmark::State& state) {
  // Loaded once, outside the loop, so the passes time only the reader.
  std::u16string text;
  platform::TextEncoding enc;
  platform::LoadTextFile(TheDrawings().utf8Path, text, enc);
  int64_t entities = 0;
  for (auto _ : state) {
    TJGdata g;
    TJGReader(g).ReadAll(text);
    entities = g.EntN;
  }
  // Counts the bytes of the file, not of the UTF-16 text, so the rate compares directly with
  // BM_ReadUtf8.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(TheDrawings().utf8Bytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * entities);
}

void BM_ReadRealApartmentBlock(benchmark::State& state) {
  const std::filesystem::path p =
      std::filesystem::path(K418_REALDATA_DIR) / "plan_apartment_block.txt";
  std::error_code ec;
  const auto size = std::filesystem::file_size(p, ec);
  // Without the real drawing only this benchmark is marked as failed; the others still run.
  if (ec) {
    state.SkipWithError("real drawing not found");
    return;
  }
  ReadFile(state, p.u16string(), static_cast<size_t>(size));
}

// Wall time: reading a file uses a second thread, whose time the main
// thread's CPU time would leave out.
BENCHMARK(BM_ReadUtf8)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReadAnsi)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReadUtf8Digits17)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LoadTextUtf8)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ParseLoadedUtf8)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReadRealApartmentBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
