// What k418-corner tells about a run: the counts under the summary line,
// moves.csv and the page agree row for row; the far-partner warning; and on
// the real DXF drawings the local rule sends no end to a far partner.
#include <map>
#include <sstream>

#include "tests/cli/cli_test_util.h"

namespace clitest {
namespace {

const fs::path kFeatures = kData / "cli" / "features" / "input.dxf";

// The class column of moves.csv, counted.
std::map<std::string, int> CsvClasses(const std::string& csv) {
  std::map<std::string, int> n;
  std::istringstream in(csv);
  std::string row;
  std::getline(in, row);
  EXPECT_EQ(row.substr(row.rfind(',') + 1), "class");
  while (std::getline(in, row)) ++n[row.substr(row.rfind(',') + 1)];
  return n;
}

TEST(CornerView, SummaryCsvAndPageAgree) {
  // The literal rule on the features drawing: corners, a far partner (the
  // other two moves that went to far partners' extensions end on a post
  // drawn there: corners) and ends left open by lines whose ends meet one
  // partner.
  TempDir dir;
  const fs::path csv = dir.path() / "moves.csv", page = dir.path() / "moves.html";
  const RunResult r = RunCorner({"--length", "1", "--rule", "literal", kFeatures.string(), "--dry-run",
                                 "--report", csv.string(), "--page", page.string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::string counts =
      "moved ends: 6 (rounding 0, corner 5, far partner 1); left open near a partner: 2 (same partner at both "
      "ends 2)";
  EXPECT_NE(r.out.find("\n  " + counts + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  const std::map<std::string, int> expected = {
      {"corner", 5}, {"far partner", 1}, {"open: same partner at both ends", 2}};
  EXPECT_EQ(CsvClasses(ReadBytes(csv)), expected);

  const std::string html = ReadBytes(page);
  // Counts per class in EndClass order, the summary as the page's note, the
  // warning, and the entities named as the file names them.
  EXPECT_NE(html.find("\"moved\":6,\"open\":2,\"closed\":0,\"counts\":[0,5,1,0,2,0,0,0,0]"), std::string::npos);
  EXPECT_NE(html.find("\"note\":\"5 ends extended, 1 trimmed, 20 unchanged; 5 of 13 lines changed\""),
            std::string::npos);
  EXPECT_EQ(html.find("\"warning\":\"more than a fifth of the moves went to far lines"), std::string::npos);
  EXPECT_NE(html.find("id=\"k418-names\">[\"LINE A2\""), std::string::npos);
  EXPECT_NE(html.find("<title>moves of input.dxf</title>"), std::string::npos);
}

// Per class in EndClass order, whether the page lists it also when none:
// "1" listed, "0" only when present.
std::string AlwaysListed(const std::string& html) {
  std::string out;
  const std::string key = "\"always\":";
  for (size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1))
    out += html.compare(at + key.size(), 4, "true") == 0 ? '1' : '0';
  return out;
}

TEST(CornerView, PageCountsTheLinesAndEndsTheSummaryCounts) {
  // The features drawing draws more line segments than the run processes
  // (a block definition, its inserts, polylines): the page counts the 13
  // lines the summary counts, and names the line segments drawn apart. The ends already closed show as the summary's;
  // the filter offers the classes the rule can give.
  struct Case {
    const char* rule;
    const char* summary;
    const char* counts;
    const char* always;
  };
  const Case cases[] = {
      {"literal", "5 of 13 lines changed", "\"moved\":6,\"open\":2,\"closed\":0,", "111011010"},
      {"local", "8 of 13 lines changed", "\"moved\":8,\"open\":0,\"closed\":2,", "111000001"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path page = dir.path() / "moves.html";
    const RunResult r =
        RunCorner({"--length", "1", "--rule", c.rule, kFeatures.string(), "--dry-run", "--page", page.string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
    const std::string html = ReadBytes(page);
    EXPECT_NE(html.find("\"sub\":\"rule " + std::string(c.rule) +
                        ", length 1; 13 lines processed, of 23 line segments drawn; 1 circles, 3 arcs\""),
              std::string::npos)
        << c.rule;
    EXPECT_NE(html.find(c.counts), std::string::npos) << c.rule;
    EXPECT_EQ(AlwaysListed(html), c.always) << c.rule;
  }
}

TEST(CornerView, LocalRuleSendsNoEndToAFarPartnerOnTheRealDrawings) {
  K418_NEEDS_REAL_DATA(kRealData / "dxf");
  int drawings = 0;
  for (const auto& e : fs::directory_iterator(kRealData / "dxf")) {
    if (e.path().extension() != ".dxf") continue;
    ++drawings;
    const RunResult r = RunCorner({"--length", "1", "--polylines", e.path().string(), "--dry-run"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find(", far partner 0)"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "") << e.path();
  }
  EXPECT_GE(drawings, 12);
}

}  // namespace
}  // namespace clitest
