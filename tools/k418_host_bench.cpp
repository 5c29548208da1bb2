// k418-host-bench: times the host's own work on a large generated drawing
// (about 100,000 entities by default): reading it, writing the exchange file,
// and drawing the SVG and PNG pictures. Prints the times; checks nothing.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "tools/host_drawing.h"
#include "tools/host_generate.h"
#include "tools/host_picture.h"
#include "tools/host_text.h"

namespace fs = std::filesystem;

// Runs a generated drawing through the host's steps in turn: generate and write, read back, write
// again, draw as SVG, convert to PNG. Each call of lap prints the seconds since the call before
// and restarts the clock, so a statement counts towards the next lap below it. The steps depend on
// each other through the files in dir.
int main(int argc, char** argv) {
  long long entities = argc > 1 ? std::atoll(argv[1]) : 100000;
  const fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "k418-host-bench";
  std::error_code ec;
  fs::create_directories(dir, ec);
  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  auto lap = [&t0](const char* what) {
    const auto now = Clock::now();
    std::cout << what << ": " << std::chrono::duration<double>(now - t0).count() << " s\n";
    t0 = now;
  };

  {
    // The generated copy ends with this block, so the drawing used below comes from the file
    // alone.
    TJGdata gen;
    host::GenerateGridPlan(host::GridForEntities(entities, 418), gen);
    host::SaveDrawing(gen, dir / "drawing.txt");
    std::cout << "entities: " << gen.EntN << "\n";
  }
  lap("generate and write the drawing");
  TJGdata d;
  host::LoadDrawing(dir / "drawing.txt", d);
  lap("read the drawing");
  host::SaveDrawing(d, dir / "again.txt");
  lap("write it in the exchange syntax");
  std::vector<host::MovedEnd> ends;
  // Every seventh line gets an invented move of 0.5 along x at its first end, to give the picture
  // marks to draw: 70 lines make 10 ends.
  for (int32_t i = 0; i < d.EntLineN; i += 7) {
    const TJwwEntLine& l = d.EntLine[static_cast<size_t>(i)];
    ends.push_back({i, 1, l.x1, l.y1, l.x1 + 0.5, l.y1, 0.5});
  }
  host::PictureOptions options;
  options.view = host::DrawingBounds(d);
  options.paperUnits = d.Zusun;
  options.title = "benchmark";
  const std::string svg = host::RenderSvg(d, host::RowsOf(ends), options);
  host::WriteFile(dir / "picture.svg", svg);
  lap("draw the SVG");
  std::cout << "svg bytes: " << svg.size() << "\n";
  std::string err;
  if (!host::SvgToPng(dir / "picture.svg", dir / "picture.png", err)) std::cout << err << "\n";
  lap("convert to PNG");
  return 0;
}
