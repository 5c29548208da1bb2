// The host's drawing: selecting by window, extents of curves, writing a
// drawing back in the exchange syntax, and the generated sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "common/MyFunc.h"
#include "tests/tools/host_test_util.h"
#include "tools/host_drawing.h"
#include "tools/host_generate.h"
#include "tools/host_geometry.h"
#include "tools/host_text.h"

namespace hosttest {
namespace {

// One entity of most kinds, in this order: line, circle, arc, text,
// dimension, 4-point solid, point, block.
const char* const kKinds =
    "lg0\r\nly0\r\nlc2\r\nlt1\r\n"
    "0 0 10 0\r\n"
    "ci 20 0 5\r\n"
    "ci 40 0 5 0 90 1 0\r\n"
    "cn0 3 3 0 2\r\n"
    "ch 50 0 6 0 \"ab\r\n"
    "msg\r\n0 -10 10 -10\r\ncs 4 -9 3 0 \"10\r\n"
    "lc10 255\r\n"
    "sl 60 0 70 0 70 5 60 5\r\n"
    "pt 80 0\r\n"
    "BL 90 0 \"door 1\r\n";

TEST(HostDrawing, WindowSelectsTheEntitiesLyingInside) {
  ScratchDir dir;
  Spit(dir.path() / "d.txt", kKinds);
  TJGdata d;
  ASSERT_TRUE(host::LoadDrawing(dir.path() / "d.txt", d));
  ASSERT_EQ(d.EntN, 8);
  struct Case {
    host::Bounds window;
    std::vector<bool> selected;
  };
  const Case cases[] = {
      // Everything.
      {host::Rect(-100, -100, 100, 100), {true, true, true, true, true, true, true, true}},
      // Corners given in any order; the line's ends on the border count as inside.
      {host::Rect(10, 5, 0, -5), {true, false, false, false, false, false, false, false}},
      // The whole circle must be inside, not just its centre.
      {host::Rect(15.5, -4, 24.5, 4), {false, false, false, false, false, false, false, false}},
      // The quarter arc from (45, 0) to (40, 5) needs no room below its centre.
      {host::Rect(39.5, -0.5, 45.5, 5.5), {false, false, true, false, false, false, false, false}},
      // The text with its height: its vector is twice its length on paper
      // (two half-width characters of width 3), so it stands 6 high.
      {host::Rect(49, -1, 57, 7), {false, false, false, true, false, false, false, false}},
      {host::Rect(49, -1, 57, 5), {false, false, false, false, false, false, false, false}},
      // The dimension with its line and its text.
      {host::Rect(-1, -11, 11, -5), {false, false, false, false, true, false, false, false}},
      // The solid, the point and the block by their corners and positions.
      {host::Rect(59, -1, 95, 6), {false, false, false, false, false, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(host::Pt(c.window.x1, c.window.y1) + " - " + host::Pt(c.window.x2, c.window.y2));
    EXPECT_EQ(host::SelectInWindow(d, c.window), c.selected);
  }
}

TEST(HostDrawing, ArcExtentHoldsEveryPointOfTheCurve) {
  struct Arc {
    double r, he, ka, sa, ea;
  };
  const Arc arcs[] = {{10, 1, 0, 0, 90},    {10, 0.5, 30, 60, 300}, {8, 0.3, -70, 200, 20},
                      {5, 2, 45, 0, 360},    {7, -0.5, 10, 10, 100}, {3, 0.7, 135, 350, 10}};
  for (const Arc& a : arcs) {
    SCOPED_TRACE(host::Num(a.he) + " " + host::Num(a.ka) + " " + host::Num(a.sa));
    TJGdata d;
    d.A_Arc(1, 2, a.r, a.sa, a.ea, a.he, a.ka);
    const host::Bounds b = host::EntityBounds(d, d.EntNo[0]);
    // Sample the curve densely: every point inside, and the box no larger.
    const host::ArcSweep sw = host::ArcSweepOf(a.sa, a.ea);
    const host::Ellipse el{1, 2, a.r, d.EntArc[0].he, a.ka};
    host::Bounds sampled;
    for (int k = 0; k <= 20000; ++k) {
      double x, y;
      el.At(sw.start + sw.span * k / 20000, x, y);
      sampled.Add(x, y);
    }
    const double slack = 1e-3 * a.r;
    EXPECT_NEAR(b.x1, sampled.x1, slack);
    EXPECT_NEAR(b.x2, sampled.x2, slack);
    EXPECT_NEAR(b.y1, sampled.y1, slack);
    EXPECT_NEAR(b.y2, sampled.y2, slack);
    EXPECT_LE(b.x1, sampled.x1 + 1e-9);
    EXPECT_GE(b.x2, sampled.x2 - 1e-9);
    EXPECT_LE(b.y1, sampled.y1 + 1e-9);
    EXPECT_GE(b.y2, sampled.y2 - 1e-9);
  }
}

// The lines of a store with their attributes, in a fixed order.
std::vector<std::array<double, 8>> LineSet(const TJGdata& d) {
  std::vector<std::array<double, 8>> v;
  for (int32_t i = 0; i < d.EntLineN; ++i) {
    const auto& l = d.EntLine[static_cast<size_t>(i)];
    v.push_back({l.x1, l.y1, l.x2, l.y2, double(l.att.Attr), double(l.att.Lay), double(l.att.Col),
                 double(l.att.Ltp)});
  }
  std::sort(v.begin(), v.end());
  return v;
}

// Writing a drawing and reading it again keeps every entity, setting and
// layer name; written once more, the text is the same.
TEST(HostDrawing, WritingKeepsTheDrawing) {
  ScratchDir dir;
  Spit(dir.path() / "kinds.txt", kKinds);
  for (const fs::path& file : {kSamples / "floorplan" / "floorplan.txt", dir.path() / "kinds.txt"}) {
    SCOPED_TRACE(file.string());
    TJGdata a, b, c;
    ASSERT_TRUE(host::LoadDrawing(file, a));
    ASSERT_TRUE(host::SaveDrawing(a, dir.path() / "once.txt"));
    ASSERT_TRUE(host::LoadDrawing(dir.path() / "once.txt", b));
    EXPECT_EQ(host::CountKinds(b), host::CountKinds(a));
    EXPECT_EQ(b.MojiCode, a.MojiCode);
    EXPECT_EQ(b.Zusun, a.Zusun);
    EXPECT_EQ(b.ZumenFile, a.ZumenFile);
    EXPECT_EQ(b.LGrpScale, a.LGrpScale);
    EXPECT_EQ(b.LayName, a.LayName);
    EXPECT_EQ(b.LGrpName, a.LGrpName);
    EXPECT_EQ(b.CurLay, a.CurLay);
    EXPECT_EQ(b.CurCol, a.CurCol);
    EXPECT_EQ(b.CurMjs, a.CurMjs);
    if (!a.CurFont.empty()) {
      EXPECT_EQ(b.CurFont, a.CurFont);
    }
    EXPECT_EQ(LineSet(b), LineSet(a));  // polylines come after the other entities
    if (a.EntBlkN > 0) {
      EXPECT_EQ(b.EntBlk[0].nam, a.EntBlk[0].nam);
    }
    ASSERT_TRUE(host::SaveDrawing(b, dir.path() / "twice.txt"));
    ASSERT_TRUE(host::LoadDrawing(dir.path() / "twice.txt", c));
    ASSERT_TRUE(host::SaveDrawing(c, dir.path() / "thrice.txt"));
    EXPECT_EQ(Slurp(dir.path() / "thrice.txt"), Slurp(dir.path() / "twice.txt"));
  }
}

TEST(HostDrawing, GeneratedSampleIsTheGeneratorsOutput) {
  ScratchDir dir;
  TJGdata d;
  host::GridPlan plan;
  plan.cols = 24;
  plan.rows = 16;
  plan.seed = 418;
  host::GenerateGridPlan(plan, d);
  ASSERT_TRUE(host::SaveDrawing(d, dir.path() / "grid.txt"));
  ExpectSameAsGolden(kSamples / "generated" / "grid.txt", Slurp(dir.path() / "grid.txt"));
  // A plan sized by its entity count comes out near that count.
  TJGdata big;
  host::GenerateGridPlan(host::GridForEntities(20000, 1), big);
  EXPECT_NEAR(big.EntN, 20000, 2000);
}

}  // namespace
}  // namespace hosttest
