// The literal rule's pieces: the search's prepared crossing of two lines is
// the rule's (CrossLineLine's) to the last bit, and an arc's range ends where
// its angles say.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "common/MyFunc.h"
#include "corner/literal_rule.h"
#include "tests/reference/drawing_gen.h"

namespace {

bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// The search's point of partner p for line q (from the prepared shapes)
// against the rule's (CrossLineLine's).
::testing::AssertionResult SameAsCrossLineLine(const corner::Segment& q, const corner::Segment& p) {
  double x = 0, y = 0;
  const bool crosses = corner::CrossLines(corner::LineShape::Of(q), corner::LineShape::Of(p), x, y);
  const corner::CandidatePoints c = corner::LinePoints(q, p);
  if (c.count != (crosses ? 1 : 0)) return ::testing::AssertionFailure() << "count " << c.count;
  if (c.count == 1 && (!SameBits(c.x[0], x) || !SameBits(c.y[0], y))) {
    return ::testing::AssertionFailure() << "point " << x << ", " << y << " instead of " << c.x[0] << ", " << c.y[0];
  }
  return ::testing::AssertionSuccess();
}

TEST(LiteralRule, PreparedCrossingIsCrossLineLinesPoint) {
  // Vertical, horizontal, within kEqualTol of vertical, parallel, nearly
  // parallel, crossing outside both segments, a zero-length partner.
  const corner::Segment kCases[][2] = {
      {{0, 0, 10, 0}, {5, -1, 5, 1}},
      {{5, -1, 5, 1}, {0, 0, 10, 0}},
      {{5, -1, 5, 1}, {7, -1, 7, 1}},
      {{5, -1, 5 + 5e-11, 1}, {0, 0, 10, 3}},
      {{0, 0, 10, 0}, {0, 1, 10, 1}},
      {{0, 0, 10, 1e-9}, {0, 1, 10, 1}},
      {{0, 0, 1, 1}, {100, 0, 101, -1}},
      {{0, 0, 1, 3}, {2, 2, 2, 2}},
      {{-1e6, 3, 1e6, 3.5}, {0.1, 1e5, 0.2, -1e5}},
  };
  for (const auto& c : kCases) EXPECT_TRUE(SameAsCrossLineLine(c[0], c[1]));
  GenRng rng(25);
  for (int k = 0; k < 200000; ++k) {
    corner::Segment s[2];
    for (corner::Segment& l : s) {
      const double scale = std::pow(10.0, rng.Int(12) - 4);
      l = {rng.Uniform(-scale, scale), rng.Uniform(-scale, scale), 0, 0};
      // Some vertical or steep, some of equal slope to the other.
      const double dx = rng.Chance(0.1) ? 0 : rng.Chance(0.1) ? 1e-11 : rng.Uniform(-scale, scale);
      l.x2 = l.x1 + dx, l.y2 = l.y1 + rng.Uniform(-scale, scale);
    }
    if (rng.Chance(0.05)) s[1] = {s[0].x1 + 1, s[0].y1, s[0].x2 + 1, s[0].y2};
    ASSERT_TRUE(SameAsCrossLineLine(s[0], s[1])) << "case " << k;
  }
}

TEST(LiteralRule, ArcRangeEndsAtItsAnglesWithTheRulesSlack) {
  // A unit circular arc from 30 to 120 degrees, one turned and flattened,
  // and one whose equal angles make it a full turn.
  struct Case {
    corner::Arc arc;
    double angle;  // degrees in the arc's own frame
    bool in;
  };
  const corner::Arc quarter{0, 0, 1, 30, 120, 1, 0};
  const corner::Arc flat{5, -2, 3, 300, 20, 0.5, 40};
  const corner::Arc full{0, 0, 2, 75, 75 + 360, 1, 0};
  const Case kCases[] = {
      {quarter, 30, true},   {quarter, 120, true}, {quarter, 75, true},   {quarter, 29.99, false},
      {quarter, 120.01, false}, {quarter, 200, false}, {flat, 300, true},  {flat, 20, true},
      {flat, 0, true},       {flat, 150, false},   {full, 10, true},       {full, 250, true},
  };
  for (const Case& c : kCases) {
    const corner::PreparedRound p = corner::PreparedRound::OfArc(c.arc);
    // The point at that angle in the arc's frame, turned and moved back.
    const double t = c.angle * kPi / 180, k = c.arc.ka * kPi / 180;
    const double u = c.arc.r * std::cos(t), v = c.arc.r * c.arc.he * std::sin(t);
    const double x = c.arc.cx + u * std::cos(k) - v * std::sin(k), y = c.arc.cy + u * std::sin(k) + v * std::cos(k);
    EXPECT_EQ(p.InRange(x, y), c.in) << "arc " << c.arc.sa << ".." << c.arc.ea << " at " << c.angle;
  }
  // A circle has no range.
  EXPECT_TRUE(corner::PreparedRound::OfCircle({0, 0, 1}).InRange(-1, 0));
}

}  // namespace
