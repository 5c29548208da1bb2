// The substitute host end to end with k418-headless: every folder of
// tests/data/tools with an `args` file is one trial. Its exchange file, the
// tool's reply, the resulting drawing and the report are compared whole with
// the folder's golden files, and so is moves.csv; the pictures must be
// well-formed and mark every moved end (or shade them where they crowd), and
// the page count the report's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "tests/tools/host_test_util.h"
#include "tools/host_drawing.h"
#include "tools/host_process.h"
#include "view/picture_marks.h"

namespace hosttest {
namespace {

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kTestData))
    if (fs::exists(e.path() / "args")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One argument a line; @SAMPLES@ and @CASE@ stand for those folders.
std::vector<std::string> CaseArgs(const fs::path& caseDir) {
  std::vector<std::string> args;
  std::istringstream in(Slurp(caseDir / "args"));
  for (std::string a; std::getline(in, a);) {
    if (a.empty()) continue;
    for (const auto& [key, value] : {std::pair<std::string, fs::path>{"@SAMPLES@", kSamples},
                                     std::pair<std::string, fs::path>{"@CASE@", caseDir}})
      if (const size_t at = a.find(key); at != std::string::npos)
        a.replace(at, key.size(), value.string());
    args.push_back(a);
  }
  return args;
}

// The number after `what` in a report, 0 when there is none.
size_t Number(const std::string& report, const std::string& what) {
  const size_t at = report.find(what);
  if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(report[at + what.size()])))
    return 0;
  return std::stoul(report.substr(at + what.size()));
}
size_t EndsMoved(const std::string& report) { return Number(report, "moved ends: "); }

// The marks of one mark group of a picture: one subpath each, in one or
// more path elements of that class.
size_t MarksIn(const std::string& svg, const std::string& cls) {
  size_t n = 0;
  const std::string tag = "<path class=\"" + cls + "\"";
  for (size_t at = svg.find(tag); at != std::string::npos; at = svg.find(tag, at + 1)) {
    const size_t d = svg.find(" d=\"", at);
    n += Count(svg.substr(d, svg.find('"', d + 4) - d), "M");
  }
  return n;
}

class HostTrial : public ::testing::TestWithParam<std::string> {};

TEST_P(HostTrial, RepliesDrawingsReportsAndPictures) {
  const fs::path caseDir = kTestData / GetParam();
  ScratchDir scratch;
  const fs::path out = scratch.path() / "out";
  host::ProcessRequest request;
  request.argv = {(kBin / "k418-host").string()};
  for (const std::string& a : CaseArgs(caseDir)) request.argv.push_back(a);
  request.argv.insert(request.argv.end(), {"--out", out.string()});
  request.captureStdout = request.captureStderr = true;
  request.timeoutSeconds = 120;
  const host::ProcessResult run = host::RunProcess(request);
  ASSERT_TRUE(run.Succeeded()) << run.Describe() << "\n" << run.out << run.err;

  for (const char* name : {"exchange.txt", "reply.txt", "result.txt", "report.txt", "moves.csv"}) {
    SCOPED_TRACE(name);
    if (fs::exists(out / name)) ExpectSameAsGolden(caseDir / name, Slurp(out / name));
    else EXPECT_FALSE(fs::exists(caseDir / name)) << "the host wrote no " << name;
  }

  const std::string report = Slurp(out / "report.txt");
  const size_t moved = EndsMoved(report);
  std::vector<std::string> sides = {"before", "after"};
  if (moved > 0) {
    // The table, the report and the page count the same rows.
    const size_t open = Number(report, "ends left open near a partner: ");
    EXPECT_EQ(Count(Slurp(out / "moves.csv"), "\n"), 1 + moved + open);
    EXPECT_NE(Slurp(out / "moves.html").find("\"moved\":" + std::to_string(moved) + ",\"open\":" +
                                             std::to_string(open) + ","),
              std::string::npos);
    sides.push_back("busiest");
  }
  for (const std::string& side : sides) {
    SCOPED_TRACE(side);
    const std::string svg = Slurp(out / (side + ".svg"));
    EXPECT_EQ(XmlProblem(svg), "");
    // Every moved end marked, or a shading where there are too many for rings.
    if (side == "busiest") {
      EXPECT_GT(MarksIn(svg, "went") + Count(svg, "<path class=\"shade\""), 0u);
      // Its area, as its note names it, lies within the drawing before and after.
      std::smatch m;
      ASSERT_TRUE(std::regex_search(svg, m, std::regex(R"(moved ends in \(([^,]+), ([^)]+)\) - \(([^,]+), ([^)]+)\))")));
      TJGdata drawing, result;
      const std::vector<std::string> args = CaseArgs(caseDir);
      const auto file = std::find_if(args.begin(), args.end(), [](const std::string& a) {
        return a.size() > 4 && a.compare(a.size() - 4, 4, ".txt") == 0;
      });
      ASSERT_NE(file, args.end());
      ASSERT_TRUE(host::LoadDrawing(*file, drawing));
      ASSERT_TRUE(host::LoadDrawing(out / "result.txt", result));
      host::Bounds all = host::DrawingBounds(drawing);
      all.Add(host::DrawingBounds(result));
      const double slack = 1e-9 * std::max(all.Width(), all.Height());
      EXPECT_GE(std::stod(m[1]), all.x1 - slack);
      EXPECT_GE(std::stod(m[2]), all.y1 - slack);
      EXPECT_LE(std::stod(m[3]), all.x2 + slack);
      EXPECT_LE(std::stod(m[4]), all.y2 + slack);
    } else if (moved <= view::kMaxRingMarks) {
      EXPECT_EQ(MarksIn(svg, "was"), moved);
      EXPECT_EQ(MarksIn(svg, "went"), moved);
    } else {
      EXPECT_EQ(MarksIn(svg, "was"), 0u);
      EXPECT_GT(Count(svg, "<path class=\"shade\""), 0u);
    }
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(PngSize(Slurp(out / (side + ".png")), w, h));
    EXPECT_EQ(w, 1600u);
    EXPECT_EQ(h, 1131u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostTrial, ::testing::ValuesIn(CaseNames()),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
}  // namespace hosttest
