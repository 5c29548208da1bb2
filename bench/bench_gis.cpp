// k418-corner on GIS layers (GeoPackage through GDAL): the room drawings'
// true corners as GeoPackage beside the same drawings as DXF, and the whole
// run of 100k walls with its split (GDAL read, search, GDAL write).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "cli/run.h"
#include "corner/local_search.h"
#include "formats/dxf_write.h"
#include "formats/gis_input.h"
#include "formats/input.h"
#include "platform/platform.h"
#include "tools/rooms.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::u16string U16(const fs::path& p) {
  std::u16string s;
  platform::Utf8ToUtf16(p.string(), s);
  return s;
}

cli::Options RunOptions(const fs::path& in, const fs::path& out) {
  cli::Options o;
  o.input = U16(in), o.inputName = in.string();
  o.output = U16(out), o.outputName = out.string();
  o.length = rooms::kRoomLength;
  o.quiet = true;
  return o;
}

cli::Console Silent() {
  cli::Console console;
  console.out = console.err = console.progress = [](const std::string&) {};
  return console;
}

// The walls of a written drawing, as k418-corner reads them (in file order).
std::vector<corner::Segment> Walls(const fs::path& p) {
  std::string bytes, error;
  platform::ReadFileBytes(U16(p), bytes);
  auto input = formats::OpenDrawing(U16(p), p.string(), bytes, {}, error);
  return input ? input->drawing.lines : std::vector<corner::Segment>{};
}

// The same room drawing as GeoPackage and as DXF through the whole program:
// the shares of ends and lines on their true corners, and whether the two
// outputs' walls are the same numbers.
void BM_GisTrueCorners(benchmark::State& state) {
  if (!formats::GisAvailable()) {
    state.SkipWithError("built without GDAL");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / "k418-bench-gis-truth";
  fs::create_directories(dir);
  rooms::RoomOptions ro;
  ro.lines = static_cast<int32_t>(state.range(0));
  const rooms::RoomDrawing r = rooms::GenerateRooms(ro);
  std::string error;
  formats::WriteNewGisLayer(r.drawing, U16(dir / "rooms.gpkg"), "", "walls", "EPSG:3857", error);
  platform::WriteFileAtomic(U16(dir / "rooms.dxf"), formats::WriteNewDxf(r.drawing, "WALLS"));
  cli::Console console = Silent();
  for (auto _ : state) {
    if (cli::Run(RunOptions(dir / "rooms.gpkg", dir / "out.gpkg"), console) != cli::kExitDone) {
      state.SkipWithError("the GeoPackage run failed");
    }
  }
  cli::Run(RunOptions(dir / "rooms.dxf", dir / "out.dxf"), console);
  const std::vector<corner::Segment> gpkg = Walls(dir / "out.gpkg"), dxf = Walls(dir / "out.dxf");
  const rooms::TruthScore g = rooms::Score(r, gpkg), d = rooms::Score(r, dxf);
  bool same = gpkg.size() == dxf.size();
  for (size_t i = 0; same && i < gpkg.size(); ++i) {
    same = gpkg[i].x1 == dxf[i].x1 && gpkg[i].y1 == dxf[i].y1 && gpkg[i].x2 == dxf[i].x2 && gpkg[i].y2 == dxf[i].y2;
  }
  state.counters["lines"] = static_cast<double>(gpkg.size());
  state.counters["gpkg_ends_pct"] = 100 * g.EndShare();
  state.counters["gpkg_lines_pct"] = 100 * g.LineShare();
  state.counters["dxf_ends_pct"] = 100 * d.EndShare();
  state.counters["dxf_lines_pct"] = 100 * d.LineShare();
  state.counters["same_as_dxf"] = same;
  fs::remove_all(dir);
}
BENCHMARK(BM_GisTrueCorners)->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole run on a GeoPackage of 100k walls as the program does it
// (cli::Run), then cut into GDAL's read, the search and GDAL's write.
void BM_GisRun(benchmark::State& state) {
  if (!formats::GisAvailable()) {
    state.SkipWithError("built without GDAL");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / "k418-bench-gis-run";
  fs::create_directories(dir);
  rooms::RoomOptions ro;
  ro.lines = static_cast<int32_t>(state.range(0));
  std::string error;
  formats::WriteNewGisLayer(rooms::GenerateRooms(ro).drawing, U16(dir / "rooms.gpkg"), "", "walls", "EPSG:3857",
                            error);
  const cli::Options o = RunOptions(dir / "rooms.gpkg", dir / "out.gpkg");
  cli::Console console = Silent();
  double whole = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (cli::Run(o, console) != cli::kExitDone) state.SkipWithError("the run failed");
    whole = Seconds(t0, Clock::now());
  }

  const auto t0 = Clock::now();
  std::string bytes;
  platform::ReadFileBytes(o.input, bytes);
  auto input = formats::OpenDrawing(o.input, o.inputName, bytes, {}, error);
  const auto t1 = Clock::now();
  corner::LocalOptions lo = input->hints;
  lo.threads = platform::AvailableProcessors();
  const corner::LocalSearch search(input->drawing, o.length, lo);
  const auto moves = corner::ApplyOutcomes(input->drawing, search.DecideAll());
  const auto t2 = Clock::now();
  input->WriteDataset(moves, o.output, false, error);
  const auto t3 = Clock::now();

  state.counters["lines"] = static_cast<double>(input->drawing.lines.size());
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["run_s"] = whole;
  state.counters["gdal_read_s"] = Seconds(t0, t1);
  state.counters["search_s"] = Seconds(t1, t2);
  state.counters["gdal_write_s"] = Seconds(t2, t3);
  state.counters["cores"] = platform::AvailableProcessors();
  fs::remove_all(dir);
}
BENCHMARK(BM_GisRun)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
