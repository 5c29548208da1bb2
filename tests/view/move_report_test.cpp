// The classified rows of a corner run and the texts built on them: classes
// from the partner as drawn, ends left open near a partner, the far-partner
// warning, moves.csv and the report's list (golden), the page's data.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "common/MyFunc.h"
#include "tests/util/test_util.h"
#include "view/move_report.h"

namespace {

namespace fs = std::filesystem;
using corner::EndVerdict;
using corner::PartnerKind;
using view::EndClass;

const fs::path kData = fs::path(K418_TEST_DATA_DIR) / "view";

corner::Move MoveTo(int32_t line, int8_t end, double ox, double oy, double nx, double ny,
                    PartnerKind kind, int32_t partner) {
  corner::Move m;
  m.line = line;
  m.end = end;
  m.oldX = ox;
  m.oldY = oy;
  m.newX = nx;
  m.newY = ny;
  m.partnerKind = kind;
  m.partnerIndex = partner;
  return m;
}

// Partners: line 0 along y = 0 from x = 0 to 10, a circle, a quarter arc from
// 0 to 90 degrees around (20, 20); the moving lines 1..8 are vertical; line 9
// is drawn along y = 0 from x = 15 to 17, line 10 moves onto it.
corner::Drawing Partners() {
  corner::Drawing d;
  d.lines.push_back({0, 0, 10, 0});
  for (int k = 0; k < 8; ++k) d.lines.push_back({1.0 + k, 2, 1.0 + k, 5});
  d.lines.push_back({15, 0, 17, 0});
  d.lines.push_back({16, 0.6, 16, 5});
  d.circles.push_back({30, 0, 1});
  d.arcs.push_back({20, 20, 2, 0, 90});
  return d;
}

TEST(MoveReport, ClassOfEachMoveFromItsPartnerAsDrawn) {
  struct Case {
    corner::Move move;
    EndClass expected;
  };
  const Case cases[] = {
      {MoveTo(1, 0, 5, 0.5, 5, 0, PartnerKind::Line, 0), EndClass::Corner},         // on the partner
      {MoveTo(2, 0, 10.8, 0.5, 10.8, 0, PartnerKind::Line, 0), EndClass::Corner},   // within the length of its end
      {MoveTo(3, 0, 13, 0.5, 13, 0, PartnerKind::Line, 0), EndClass::FarPartner},   // 3 beyond its end
      {MoveTo(4, 0, 4, 2, 4, 2 + 1e-12, PartnerKind::Line, 0), EndClass::Rounding}, // arithmetic noise
      {MoveTo(5, 0, 6, 2, 6, 1, PartnerKind::None, -1), EndClass::Unknown},
      {MoveTo(6, 0, 30, 1.5, 30, 1, PartnerKind::Circle, 0), EndClass::Corner},
      {MoveTo(7, 0, 22, 20.5, 22, 20, PartnerKind::Arc, 0), EndClass::Corner},      // in the arc's range
      {MoveTo(8, 1, 18, 20.5, 18, 20, PartnerKind::Arc, 0), EndClass::FarPartner},  // 2.8 from its end
      // 6 beyond its partner's end, but on line 9 drawn through the point.
      {MoveTo(10, 0, 16, 0.6, 16, 0, PartnerKind::Line, 0), EndClass::Corner},
  };
  view::MoveReportInput in;
  in.before = Partners();
  in.length = 1;
  for (const Case& c : cases) in.moves.push_back(c.move);
  const view::MoveReport report(in);
  ASSERT_EQ(report.Rows().size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k)
    EXPECT_EQ(report.Rows()[k].cls, cases[k].expected) << "case " << k;

  // With a length of 3 the arc's end is near enough, and so is the line's.
  in.length = 3;
  const view::MoveReport longer(in);
  EXPECT_EQ(longer.Rows()[2].cls, EndClass::Corner);
  EXPECT_EQ(longer.Rows()[7].cls, EndClass::Corner);
  EXPECT_EQ(longer.Counts()[EndClass::FarPartner], 0u);
}

TEST(MoveReport, OnAnArcIsTheRangeOfTheRuleThatMoved) {
  // Large arcs and a tiny length, so that only the arc's range (not the
  // distance to its drawn curve) makes a point on its curve a corner. The
  // last arc's angles differ by 1e-13 degrees: a full turn to the literal
  // rule, a sliver to the local rule (twice as large as the first two, so
  // that, as a full turn, it passes through none of their points).
  struct Case {
    corner::Arc arc;
    double angle;  // degrees in the arc's own frame
    EndClass literal, local;
  };
  const Case cases[] = {
      {{0, 0, 1e4, 30, 120, 1, 0}, 75, EndClass::Corner, EndClass::Corner},
      {{0, 0, 1e4, 30, 120, 1, 0}, 200, EndClass::FarPartner, EndClass::FarPartner},
      {{50, -20, 1e4, 300, 20, 0.5, 40}, 340, EndClass::Corner, EndClass::Corner},
      {{50, -20, 1e4, 300, 20, 0.5, 40}, 160, EndClass::FarPartner, EndClass::FarPartner},
      {{0, 0, 2e4, 10, 10 + 1e-13, 1, 0}, 200, EndClass::Corner, EndClass::FarPartner},
  };
  for (const char* rule : {"literal", "local"}) {
    view::MoveReportInput in;
    in.rule = rule;
    in.length = 1e-3;
    for (const Case& c : cases) {
      const int32_t k = static_cast<int32_t>(in.before.arcs.size());
      in.before.arcs.push_back(c.arc);
      const double t = c.angle * kPi / 180, tilt = c.arc.ka * kPi / 180;
      const double u = c.arc.r * std::cos(t), v = c.arc.r * c.arc.he * std::sin(t);
      const double x = c.arc.cx + u * std::cos(tilt) - v * std::sin(tilt);
      const double y = c.arc.cy + u * std::sin(tilt) + v * std::cos(tilt);
      in.before.lines.push_back({x - 3e4, y, x + 1, y});
      in.moves.push_back(MoveTo(k, 1, x + 1, y, x, y, PartnerKind::Arc, k));
    }
    const view::MoveReport report(in);
    ASSERT_EQ(report.Rows().size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
      const EndClass want = std::string(rule) == "literal" ? cases[k].literal : cases[k].local;
      EXPECT_EQ(report.Rows()[k].cls, want) << rule << " rule, case " << k;
    }
  }
}

TEST(MoveReport, EndsLeftOpenNearAPartnerWithTheReason) {
  view::MoveReportInput in;
  in.before = Partners();
  in.length = 1;
  in.outcomes.resize(in.before.lines.size());
  auto outcome = [&](size_t line, int end, PartnerKind kind, double dist, EndVerdict v) {
    corner::LineOutcome& o = in.outcomes[line];
    o.before = in.before.lines[line];
    o.end[end].kind = kind;
    o.end[end].index = 0;
    o.end[end].dist = dist;
    o.end[end].x = o.before.x1;
    o.end[end].y = 0;
    o.end[end].verdict = v;
  };
  outcome(1, 0, PartnerKind::Line, 0.5, EndVerdict::SamePartner);  // listed
  outcome(2, 0, PartnerKind::Line, 0.5, EndVerdict::SamePoint);    // listed
  outcome(3, 0, PartnerKind::Line, 4, EndVerdict::SamePartner);    // too far: not listed
  outcome(4, 0, PartnerKind::Line, 0, EndVerdict::AlreadyThere);   // on it: not listed
  outcome(5, 0, PartnerKind::Line, 3, EndVerdict::BeyondLength);   // the end is 2 from line 0: not listed
  // A shallow line whose end lies 0.3 from the partner, its crossing 5 away.
  in.before.lines[6] = {8, 0.3, 13, 0.8};
  outcome(6, 0, PartnerKind::Line, 5, EndVerdict::BeyondLength);   // listed
  outcome(7, 1, PartnerKind::Line, 0.5, EndVerdict::Moved);        // moved below
  in.moves.push_back(MoveTo(7, 1, 8, 5, 8, 5.5, PartnerKind::Line, 0));
  const view::MoveReport report(in);
  const auto& rows = report.Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].line, 7);  // moves first, then the open ends by line
  EXPECT_EQ(rows[1].cls, EndClass::OpenSamePartner);
  EXPECT_EQ(rows[2].cls, EndClass::OpenSamePoint);
  EXPECT_EQ(rows[3].cls, EndClass::OpenBeyondLength);
  EXPECT_EQ(rows[3].line, 6);
  EXPECT_EQ(report.Counts().Moved(), 1u);
  EXPECT_EQ(report.Counts().Open(), 3u);
  // The one-line summary names only the open classes that have rows.
  EXPECT_EQ(report.CountsLine(),
            "moved ends: 1 (rounding 0, corner 0, far partner 1); left open near a partner: 3 (same partner "
            "at both ends 1, same point at both ends 1, crossing beyond the length 1)");

  // The outcomes of only the lines with a stayed end, and only the counts
  // wanted: the same counts, no rows.
  view::MoveReportInput sparse = in;
  sparse.outcomes.clear();
  sparse.sparseOutcomes = true;
  sparse.countsOnly = true;
  for (size_t line : {1, 2, 3, 5, 6}) {
    sparse.outcomes.push_back(in.outcomes[line]);
    sparse.outcomeLines.push_back(static_cast<int32_t>(line));
  }
  const view::MoveReport counted(sparse);
  EXPECT_TRUE(counted.Rows().empty());
  EXPECT_EQ(counted.CountsLine(), report.CountsLine());
  EXPECT_EQ(counted.CountLines(), report.CountLines());
  const view::MoveReport countsOf = view::MoveReport::CountsOf(sparse);  // keeps nothing of its input
  EXPECT_EQ(countsOf.CountsLine(), report.CountsLine());
  EXPECT_TRUE(countsOf.Rows().empty() && countsOf.Before().lines.empty());
  // None stayed: the open ends are known to be none.
  sparse.outcomes.clear();
  sparse.outcomeLines.clear();
  EXPECT_EQ(view::MoveReport(sparse).CountsLine(),
            "moved ends: 1 (rounding 0, corner 0, far partner 1); left open near a partner: 0");
}

TEST(MoveReport, WarnsWhenMoreThanAFifthGoToFarPartners) {
  for (const auto& [far, warned] : {std::pair{1, false}, std::pair{2, true}}) {
    view::MoveReportInput in;
    in.before = Partners();
    in.length = 1;
    for (int k = 0; k < 5; ++k)
      in.moves.push_back(k < far ? MoveTo(1 + k, 0, 20, 0.5, 20, 0, PartnerKind::Line, 0)
                                 : MoveTo(1 + k, 0, 5, 0.5, 5, 0, PartnerKind::Line, 0));
    const view::MoveReport report(in);
    EXPECT_EQ(report.FarPartnerWarning(), warned) << far << " of 5";
    const auto lines = report.CountLines();
    const bool said =
        std::find(lines.begin(), lines.end(),
                  "warning: more than a fifth of the moves went to far lines' extensions: select a "
                  "smaller region, or use the local rule") != lines.end();
    EXPECT_EQ(said, warned);
    EXPECT_EQ(report.Html().find("more than a fifth of the moves went to far lines") != std::string::npos, warned);
  }
}

// The square with a gap of 0.5 at each corner, length 1, as the literal rule
// closes it: each end to the corner, its partner the neighbouring side. The
// sides are named as a DXF drawing names them (type, handle, line in the file).
view::MoveReportInput Square() {
  view::MoveReportInput in;
  in.before.lines = {{0.5, 0, 9.5, 0}, {10, 0.5, 10, 9.5}, {9.5, 10, 0.5, 10}, {0, 9.5, 0, 0.5}};
  in.length = 1;
  in.drawingName = "square, \"gapped\".txt";
  in.names = [](PartnerKind, int32_t i) {
    return view::EntityName{"LINE", std::string("1") + "ABCD"[i], 100 + 14 * static_cast<uint64_t>(i)};
  };
  const double corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  for (int32_t l = 0; l < 4; ++l) {
    const corner::Segment s = in.before.lines[static_cast<size_t>(l)];
    in.moves.push_back(MoveTo(l, 0, s.x1, s.y1, corners[l][0], corners[l][1], PartnerKind::Line, (l + 3) % 4));
    in.moves.push_back(MoveTo(l, 1, s.x2, s.y2, corners[(l + 1) % 4][0], corners[(l + 1) % 4][1],
                              PartnerKind::Line, (l + 1) % 4));
  }
  return in;
}

TEST(MoveReport, CsvAndReportListOfTheSquare) {
  const view::MoveReport report(Square());
  testutil::ExpectGolden(kData / "square" / "moves.csv", report.Csv());
  std::string list;
  for (const std::string& s : report.CountLines()) list += s + "\n";
  for (const std::string& s : report.ListLines(3, "moves.csv")) list += s + "\n";
  testutil::ExpectGolden(kData / "square" / "report.txt", list);
  // The after drawing is the closed square.
  const corner::Drawing after = report.After();
  EXPECT_EQ(after.lines[0].x1, 0);
  EXPECT_EQ(after.lines[3].y1, 10);
}

TEST(MoveReport, PageIsSelfContainedAndCarriesEveryRow) {
  view::MoveReportInput in = Square();
  in.drawingName = "</script><script>alert(1)</script> 平面図 @DATA@";
  const view::MoveReport report(in);
  const std::string page = report.Html();
  EXPECT_EQ(page.find("src="), std::string::npos);
  EXPECT_EQ(page.find("http://"), std::string::npos);
  EXPECT_EQ(page.find("https://"), std::string::npos);
  // The name shows as text, it cannot close a script.
  EXPECT_EQ(page.find("</script><script>alert"), std::string::npos);
  EXPECT_NE(page.find("平面図"), std::string::npos);
  EXPECT_NE(page.find("\"counts\":[0,8,0,0,0,0,0,0,0]"), std::string::npos);
  // Each entity's name once, in the order the rows meet them.
  EXPECT_NE(page.find("<script type=\"application/json\" id=\"k418-names\">"
                      "[\"LINE 1A\",\"LINE 1D\",\"LINE 1B\",\"LINE 1C\"]</script>"),
            std::string::npos);
  // 8 rows of 5 doubles: 320 bytes, 428 base64 digits.
  const size_t at = page.find("id=\"k418-row-points\">");
  ASSERT_NE(at, std::string::npos);
  const size_t from = at + 21, to = page.find('<', from);
  EXPECT_EQ(to - from, 428u);
}

}  // namespace
