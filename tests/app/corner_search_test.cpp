// The corner search on small stores built in memory: offer order, nearest
// point per end, the limit, exclusions, arc ranges and the decision steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CornerSearch.h"
#include "exchange/JwwGaibu.h"
#include "tests/reference/drawing_gen.h"
#include "tests/util/test_util.h"

namespace {

using Seg = GenLine;
using Circ = GenCircle;
using ArcC = GenArc;

// A store holding exactly the given lines, circles and arcs.
void Fill(TJGdata& jg, const std::vector<Seg>& lines, const std::vector<Circ>& circles = {},
          const std::vector<ArcC>& arcs = {}) {
  GenDrawing d;
  d.lines = lines, d.circles = circles, d.arcs = arcs;
  FillStore(jg, d);
}

// One call of LineCorner on line 0 and what it must leave there.
struct Case {
  const char* name;
  std::vector<Seg> lines;  // line 0 is processed
  std::vector<Circ> circles;
  std::vector<ArcC> arcs;
  double ll;
  bool changed;
  Seg expected;            // line 0 afterwards
  double tol = 0;          // 0: exact; else absolute tolerance of the coordinates
};

// The probe line runs from (1, 0) to (9, 0); a vertical line at x = 10 is
// the right end's partner, so that the left end's partner decides the case.
const Seg kProbe{1, 0, 9, 0};
const Seg kRightWall{10, -5, 10, 5};
const Seg kLeftWall{0, -5, 0, 5};

std::vector<Case> Cases() {
  const double off = 1.000001;
  return {
      {"both ends extend to their walls", {kProbe, kLeftWall, kRightWall}, {}, {}, 1, true,
       {0, 0, 10, 0}},
      {"limit is inclusive at exactly ll", {{1, 0, 9, 0}, kLeftWall, kRightWall}, {}, {}, 1,
       true, {0, 0, 10, 0}},
      {"an end 1.000001 away stays", {{off, 0, 9, 0}, kLeftWall, kRightWall}, {}, {}, 1, true,
       {off, 0, 10, 0}},
      {"nothing within the limit", {{off, 0, 9 - 1e-6, 0}, kLeftWall, kRightWall}, {}, {}, 1,
       false, {off, 0, 9 - 1e-6, 0}},
      {"an end on its point stays, the other moves", {{0, 0, 9, 0}, kLeftWall, kRightWall}, {},
       {}, 1, true, {0, 0, 10, 0}},
      {"an overshooting end is trimmed", {{-0.5, 0, 10.5, 0}, kLeftWall, kRightWall}, {}, {}, 1,
       true, {0, 0, 10, 0}},
      // Each end keeps only its nearest point: when both pick the circle, the
      // wall within the limit is not tried instead.
      {"no farther candidate after a rejected pair", {kProbe, kLeftWall}, {{5, 0, 4.5}}, {}, 1,
       false, {1, 0, 9, 0}},
      {"parallel lines are no candidates", {kProbe, {0, 1, 10, 1}, kLeftWall, kRightWall}, {}, {},
       1, true, {0, 0, 10, 0}},
      {"two lines alone never change", {{1, 0, 9, 0}, {0, 0.5, 0, 9.5}}, {}, {}, 100, false,
       {1, 0, 9, 0}},
      {"a line through one circle with both ends near it", {{-10.5, 0, 10.5, 0}},
       {{0, 0, 10}}, {}, 1, false, {-10.5, 0, 10.5, 0}},
      {"a circle is a candidate", {kProbe, kRightWall}, {{0, 0, 0.5}}, {}, 1, true,
       {0.5, 0, 10, 0}},
      // Marks: bits 1 (z1) and 4 (z3) exclude a candidate, the others do not.
      {"z1 line ignored", {kProbe, {0.5, -5, 0.5, 5, 1}, kLeftWall, kRightWall}, {}, {}, 1, true,
       {0, 0, 10, 0}},
      {"z3 line ignored", {kProbe, {0.5, -5, 0.5, 5, 4}, kLeftWall, kRightWall}, {}, {}, 1, true,
       {0, 0, 10, 0}},
      {"z2 z4 z5 line used", {kProbe, {0.5, -5, 0.5, 5, 2 | 8 | 16}, kLeftWall, kRightWall}, {},
       {}, 1, true, {0.5, 0, 10, 0}},
      {"z1 circle ignored", {kProbe, kLeftWall, kRightWall}, {{0, 0, 0.5, 1}}, {}, 1, true,
       {0, 0, 10, 0}},
      {"z3 arc ignored", {kProbe, kLeftWall, kRightWall}, {}, {{0, 0, 0.5, 0, 0, 1, 0, 4}}, 1,
       true, {0, 0, 10, 0}},
      {"own marks do not matter", {{1, 0, 9, 0, 1 | 4}, kLeftWall, kRightWall}, {}, {}, 1, true,
       {0, 0, 10, 0}},
      // Arcs: the range runs counter-clockwise from sa to ea.
      {"arc point outside its range is ignored", {kProbe, kLeftWall, kRightWall}, {},
       {{0, 0, 0.5, 90, 270, 1, 0}}, 1, true, {0, 0, 10, 0}},
      {"arc range through 0 degrees", {kProbe, kLeftWall, kRightWall}, {},
       {{0, 0, 0.5, 270, 90, 1, 0}}, 1, true, {0.5, 0, 10, 0}},
      {"arc point exactly at the end angle", {kProbe, kLeftWall, kRightWall}, {},
       {{0, 0, 0.5, 180, 360, 1, 0}}, 1, true, {0.5, 0, 10, 0}},
      {"arc point exactly at the start angle", {kProbe, kLeftWall, kRightWall}, {},
       {{0, 0, 0.5, 0, 90, 1, 0}}, 1, true, {0.5, 0, 10, 0}},
      {"sa = ea is a full circle", {kProbe, kLeftWall, kRightWall}, {},
       {{0, 0, 0.5, 45, 45, 1, 0}}, 1, true, {0.5, 0, 10, 0}},
      {"sa = 0, ea = 360 is a full circle", {kProbe, kLeftWall, kRightWall}, {},
       {{0, 0, 0.5, 0, 360, 1, 0}}, 1, true, {0.5, 0, 10, 0}},
      {"a line through one arc with both ends near it", {{-10.5, 0, 10.5, 0}}, {},
       {{0, 0, 10, 0, 0, 1, 0}}, 1, false, {-10.5, 0, 10.5, 0}},
      {"full ellipse", {{1.5, 0, 9, 0}, kRightWall}, {}, {{0, 0, 1, 0, 0, 0.5, 0}}, 1, true,
       {1, 0, 10, 0}},
      {"tilted full ellipse", {{1.5, 0, 9, 0}, kRightWall}, {}, {{0, 0, 1, 0, 0, 0.5, 90}}, 1.5,
       true, {0.5, 0, 10, 0}, 1e-12},
      // The range is measured in the arc's own frame: turned by ka, flatness taken out.
      {"tilted elliptic arc keeps only its own half", {{1.5, 0, 9, 0}, kRightWall}, {},
       {{0, 0, 1, 0, 180, 0.5, 90}}, 3, true, {-0.5, 0, 10, 0}, 1e-12},
      {"tilted circular arc keeps only its own half", {{1.5, 0, 9, 0}, kRightWall}, {},
       {{0, 0, 0.5, 0, 180, 1, 90}}, 3, true, {-0.5, 0, 10, 0}, 1e-12},
      {"an arc of flatness 0 is skipped", {kProbe, kLeftWall, kRightWall}, {},
       {{0, 0, 0.5, 0, 0, 0, 0}}, 1, true, {0, 0, 10, 0}},
      // Ties: the point offered first wins (lines, circles, arcs; lower index first).
      // The circle through (0, 0) and (10, 0) is also the right end's nearest, so
      // a tie won by it would join both ends to one entity and change nothing.
      {"tie: a line before a circle", {kProbe, kLeftWall}, {{5, 0, 5}}, {}, 1, true,
       {0, 0, 10, 0}},
      {"tie: lower circle index first", {kProbe}, {{-1, 0, 1}, {5, 0, 5}}, {}, 1, true,
       {0, 0, 10, 0}},
      {"tie: a circle before an arc", {kProbe}, {{5, 0, 5}}, {{-1, 0, 1, 0, 0, 1, 0}}, 1, false,
       {1, 0, 9, 0}},
      {"tie: an arc after a line", {kProbe, kLeftWall}, {}, {{5, 0, 5, 0, 0, 1, 0}}, 1, true,
       {0, 0, 10, 0}},
      // Coinciding best points (different entities 1e-11 apart): unchanged, even
      // though the left end alone would be within the limit.
      {"both ends' best points coincide", {{1, 0, 9.5, 0}, {5, -5, 5, 5}, {5 + 1e-11, -5, 5 + 1e-11, 5}},
       {}, {}, 4.2, false, {1, 0, 9.5, 0}},
  };
}

class CornerSearchCase : public testing::TestWithParam<Case> {};

TEST_P(CornerSearchCase, MovesOnlyWhatTheRulesAllow) {
  const Case& c = GetParam();
  TJGdata jg;
  Fill(jg, c.lines, c.circles, c.arcs);
  const TJwwEntLine before = jg.EntLine[0];
  TCornerSearch search(jg, c.ll);
  EXPECT_EQ(search.LineCorner(0), c.changed);
  const TJwwEntLine& l = jg.EntLine[0];
  if (c.tol == 0) {
    EXPECT_EQ(l.x1, c.expected.x1);
    EXPECT_EQ(l.y1, c.expected.y1);
    EXPECT_EQ(l.x2, c.expected.x2);
    EXPECT_EQ(l.y2, c.expected.y2);
  } else {
    EXPECT_NEAR(l.x1, c.expected.x1, c.tol);
    EXPECT_NEAR(l.y1, c.expected.y1, c.tol);
    EXPECT_NEAR(l.x2, c.expected.x2, c.tol);
    EXPECT_NEAR(l.y2, c.expected.y2, c.tol);
  }
  EXPECT_EQ(l.att.Attr, before.att.Attr);
  // The candidates themselves are never touched.
  for (int32_t i = 1; i < jg.EntLineN; ++i) {
    EXPECT_EQ(jg.EntLine[i].x1, c.lines[i].x1);
    EXPECT_EQ(jg.EntLine[i].x2, c.lines[i].x2);
  }
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return testutil::CaseName(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Table, CornerSearchCase, testing::ValuesIn(Cases()), CaseName);

// Line by line in index order: each later line sees the ends already moved.
TEST(CornerSearchBatch, SquareWithGapsClosesEveryCorner) {
  TJGdata jg;
  Fill(jg, {{0.5, 0, 9.5, 0}, {10, 0.5, 10, 9.5}, {9.5, 10, 0.5, 10}, {0, 9.5, 0, 0.5}});
  TCornerSearch search(jg, 1);
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(search.LineCorner(i)) << i;
  const double expected[4][4] = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(jg.EntLine[i].x1, expected[i][0]) << i;
    EXPECT_EQ(jg.EntLine[i].y1, expected[i][1]) << i;
    EXPECT_EQ(jg.EntLine[i].x2, expected[i][2]) << i;
    EXPECT_EQ(jg.EntLine[i].y2, expected[i][3]) << i;
  }
  // A second pass finds every end on its corner already.
  for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(search.LineCorner(i)) << i;
}

}  // namespace
