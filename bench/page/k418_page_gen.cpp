// k418-page-gen: writes moves.html for a generated site plan of N lines
// (bench/page/site_plan_moves.h), for measuring the page in a browser. Prints
// how long building the report and the page took.
//
//   k418-page-gen N OUT.html [OUT.csv]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/page/site_plan_moves.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: k418-page-gen LINES OUT.html [OUT.csv]\n");
    return 1;
  }
  const long lines = std::atol(argv[1]);
  if (lines < 4) {
    std::fprintf(stderr, "k418-page-gen: at least 4 lines\n");
    return 1;
  }
  const auto t0 = std::chrono::steady_clock::now();
  view::MoveReportInput in = pagebench::SitePlanMoves(lines);
  const double genSeconds = Seconds(t0);
  const auto t1 = std::chrono::steady_clock::now();
  const view::MoveReport report(std::move(in));
  const double reportSeconds = Seconds(t1);
  const auto t2 = std::chrono::steady_clock::now();
  const std::string page = report.Html();
  const double pageSeconds = Seconds(t2);
  std::ofstream(argv[2], std::ios::binary) << page;
  if (argc > 3) std::ofstream(argv[3], std::ios::binary) << report.Csv();
  std::printf("lines %zu rows %zu page %.1f MB: drawing %.2f s, report %.2f s, page %.2f s\n",
              report.Before().lines.size(), report.Rows().size(), static_cast<double>(page.size()) / 1e6,
              genSeconds, reportSeconds, pageSeconds);
  return 0;
}
