// k418-gen: writes a generated floor plan (a grid of rooms with gappy and
// overshooting wall ends) as a drawing in the exchange syntax.
#include <cstdlib>
#include <iostream>
#include <string>

#include "cmake/k418_version.h"
#include "tools/host_drawing.h"
#include "tools/host_generate.h"

namespace {

const char* const kUsage =
    "usage: k418-gen [--rooms COLS ROWS | --entities N] [--seed S] OUT\n"
    "\n"
    "Writes a generated floor plan into OUT, a drawing in the exchange syntax: a\n"
    "grid of COLS x ROWS rooms (a small grid by default) whose wall ends stop short\n"
    "of or run past their corners, with columns, doors and room names.\n"
    "\n"
    "options:\n"
    "  --rooms COLS ROWS    the grid of rooms\n"
    "  --entities N         as many rooms as make about N entities\n"
    "  --seed S             the random seed (the same seed, the same drawing)\n"
    "  --help, --version    this text; the version\n"
    "\n"
    "exit status: 0 written, 1 wrong arguments, 2 OUT could not be written\n";

}  // namespace

int main(int argc, char** argv) {
  host::GridPlan plan;
  std::string out;
  long long entities = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "--version") {
      std::cout << (a == "--help" ? std::string(kUsage) : std::string("k418-gen ") + k418::kVersion + "\n");
      return 0;
    }
    if (a == "--rooms" && i + 2 < argc) {
      plan.cols = std::atoi(argv[++i]);
      plan.rows = std::atoi(argv[++i]);
    } else if (a == "--entities" && i + 1 < argc) {
      entities = std::atoll(argv[++i]);
    } else if (a == "--seed" && i + 1 < argc) {
      plan.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (out.empty() && !a.empty() && a[0] != '-') {
      out = a;
    } else {
      out.clear();
      break;
    }
  }
  if (entities > 0) plan = host::GridForEntities(entities, plan.seed);
  if (out.empty() || plan.cols < 1 || plan.rows < 1) {
    std::cerr << kUsage;
    return 1;
  }
  TJGdata d;
  host::GenerateGridPlan(plan, d);
  if (!host::SaveDrawing(d, out)) {
    std::cerr << "k418-gen: cannot write " << out << "\n";
    return 2;
  }
  std::cout << "k418-gen: " << d.EntN << " entities (" << plan.cols << " x " << plan.rows
            << " rooms) in " << out << "\n";
  return 0;
}
