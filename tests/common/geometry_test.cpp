// Plane geometry: rotations, angles, NormDeg, distances, intersections.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "common/MyFunc.h"
#include "math/exact_math.h"

namespace {

// Checks the plane geometry functions in three ways: against tables worked by hand, against a
// simpler reference written here, and against each other. Results that must be exact go through
// SameBits or EXPECT_EQ, while those that pass through rounding get a small tolerance. Where a
// function answers through output arguments, the tests often preset these to NaN or to a marker
// value, which shows whether the call wrote them. The random runs use fixed seeds, so a failing
// case comes back on the next run.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kAtanPi = std::atan2(0.0, -1.0);  // pi as atan2 returns it

// Stricter than ==: it tells -0.0 from 0.0, so a table row that expects 0 also demands the
// positive zero.
bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

TEST(Constants, ExactValues) {
  // The constants rest on pi cut to 15 digits, not on the nearest double. Angle results depend on
  // this to the last bit, so a more exact pi here would change them.
  EXPECT_EQ(kRadPerDeg, 3.14159265358979 / 180.0);
  EXPECT_EQ(kFullTurn, 6.28318530717958);
  EXPECT_LT(kFullTurn, 2 * kAtanPi);  // a little short of the exact turn
}

TEST(Rotation, RotXRotYAndRotPointDeg) {
  EXPECT_EQ(RotX(1, 0, 0, 0, 0), 1);
  EXPECT_EQ(RotY(1, 0, 0, 0, 0), 0);
  // The cosine of kPi / 2 is a tiny number and not 0, so the expected value is computed by the
  // same function instead of being written as 0.
  EXPECT_EQ(RotX(1, 0, 0, 0, kPi / 2), math::ExactCos(kPi / 2));
  EXPECT_EQ(RotY(1, 0, 0, 0, kPi / 2), 1);
  // About another centre: (3, 1) turned a half turn about (1, 1).
  EXPECT_NEAR(RotX(3, 1, 1, 1, kPi), -1, 1e-15);
  EXPECT_NEAR(RotY(3, 1, 1, 1, kPi), 1, 1e-15);
  double ox, oy;
  RotPointDeg(2, 0, 0, 0, 90, ox, oy);
  // RotPointDeg must give exactly what RotX and RotY give for the converted angle; the two NEAR
  // checks below then confirm that the point (2, 0) really lands on (0, 2).
  EXPECT_TRUE(SameBits(ox, RotX(2, 0, 0, 0, 90 * kRadPerDeg)));
  EXPECT_TRUE(SameBits(oy, RotY(2, 0, 0, 0, 90 * kRadPerDeg)));
  EXPECT_NEAR(ox, 0, 1e-14);
  EXPECT_NEAR(oy, 2, 1e-14);
}

// Negative results of atan2 are raised by kFullTurn, so south is kFullTurn - pi/2. Angles very
// close to 0 become exactly 0: for dx = 1, a dy of -1e-11 snaps to 0 while -1e-9 wraps to just
// under a full turn. Very short vectors also give 0, even 1e-15, -1e-15, which points south-east.
TEST(Angles, VecAngle) {
  const struct {
    const char* name;
    double dx, dy, angle;
  } cases[] = {
      {"zero vector", 0, 0, 0},
      {"tiny vector", 1e-15, -1e-15, 0},
      {"east", 1, 0, 0},
      {"north", 0, 1, kAtanPi / 2},
      {"west", -1, 0, kAtanPi},
      {"south", 0, -1, kFullTurn - kAtanPi / 2},
      {"west below negative zero", -1, -0.0, kFullTurn - kAtanPi},
      {"just below east snaps", 1, -1e-11, 0},
      {"below east wraps", 1, -1e-9, kFullTurn + math::ExactAtan2(-1e-9, 1)},
      {"tiny but directed", 1e-14, 0, 0},
  };
  for (const auto& c : cases) EXPECT_TRUE(SameBits(VecAngle(c.dx, c.dy), c.angle)) << c.name;
  EXPECT_EQ(VecAngleDeg(0, 1), (kAtanPi / 2) / kRadPerDeg);
  EXPECT_NEAR(VecAngleDeg(-1, -1), 225, 1e-12);
}

// The loops exactly as written, for comparison where they end quickly.
double NormDegByLoops(double d) {
  while (d < 0) d += 360;
  while (d >= 360) d -= 360;
  // The second test catches values just short of a turn: 359.99999999995 is 5e-11 away from 360
  // and becomes 0. Returning the literal 0 also turns -0.0 into 0.0.
  if (std::fabs(d) <= 1e-10 || std::fabs(std::fabs(d) - 360) <= 1e-10) return 0;
  return d;
}

// For -1000 three turns are added, giving 80. In the row with -1e-20, adding 360 rounds to exactly
// 360, which has to come out as 0 and not as 360.
TEST(Angles, NormDeg) {
  const struct {
    const char* name;
    double d, result;
  } cases[] = {
      {"in range", 45, 45},
      {"negative", -90, 270},
      {"two turns", 720, 0},
      {"full turn", 360, 0},
      {"minus full turn", -360, 0},
      {"just below a turn", 359.99999999995, 0},
      {"just above zero", 0.00000000005, 0},
      {"just below zero", -0.00000000005, 0},
      {"tiny negative rounds to a turn", -1e-20, 0},
      {"negative zero", -0.0, 0},
      {"several turns back", -1000, 80},
      {"fraction", 370.5, 10.5},
  };
  for (const auto& c : cases) {
    const double r = NormDeg(c.d);
    EXPECT_TRUE(SameBits(r, c.result)) << c.name << ": " << r;
  }
}

TEST(Angles, NormDegMatchesTheLoopsBitForBit) {
  std::mt19937_64 rng(360);
  std::uniform_real_distribution<double> wide(-1e5, 1e5);
  std::uniform_real_distribution<double> near(-1e-9, 1e-9);
  for (int i = 0; i < 100000; ++i) {
    const double d = wide(rng);
    ASSERT_TRUE(SameBits(NormDeg(d), NormDegByLoops(d))) << d;
    // i % 7 - 3 runs from -3 to 3, so these values lie within 1e-9 of a multiple of 360 between
    // -1080 and 1080. They fall on both sides of the 1e-10 snap, which the wide range above would
    // hardly ever hit.
    const double e = 360.0 * static_cast<double>(i % 7 - 3) + near(rng);
    ASSERT_TRUE(SameBits(NormDeg(e), NormDegByLoops(e))) << e;
  }
}

// The plain loops cannot serve as reference here: 1e300 - 360 is again 1e300, so they would not
// end. Finite input must still land in [0, 360), and NaN or an infinity must give NaN.
TEST(Angles, NormDegReturnsForEveryInput) {
  for (double d : {1e300, -1e300, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 1e17,
                   -1e17}) {
    const double r = NormDeg(d);
    EXPECT_GE(r, 0) << d;
    EXPECT_LT(r, 360) << d;
  }
  EXPECT_TRUE(std::isnan(NormDeg(kNaN)));
  EXPECT_TRUE(std::isnan(NormDeg(kInf)));
  EXPECT_TRUE(std::isnan(NormDeg(-kInf)));
}

TEST(Distances, Dist2PSameValSamePoint) {
  EXPECT_EQ(Dist2P(0, 0, 3, 4), 5);
  EXPECT_EQ(Dist2P(1, 1, 1, 1), 0);
  EXPECT_EQ(Dist2P(3, 4, 0, 0), 5);
  // The plain formula, not hypot: it overflows where hypot would not.
  EXPECT_EQ(Dist2P(0, 0, 1e200, 1e200), kInf);
  const struct {
    const char* name;
    double a, b;
    bool same;
  } cases[] = {
      {"equal", 1, 1, true},
      {"at tolerance", 0, 1e-10, true},
      {"beyond tolerance", 0, 1.000001e-10, false},
      {"negative side", 0, -1e-10, true},
      {"nan", kNaN, kNaN, false},
  };
  for (const auto& c : cases) {
    // The tolerance of 1e-10 is inclusive. SamePoint is run with the difference once in x and once
    // in y, so each coordinate is seen to decide the result alone.
    EXPECT_EQ(SameVal(c.a, c.b), c.same) << c.name;
    EXPECT_EQ(SamePoint(c.a, 5, c.b, 5), c.same) << c.name;
    EXPECT_EQ(SamePoint(5, c.a, 5, c.b), c.same) << c.name;
  }
}

TEST(Angles, EllipseAngleDeg) {
  const struct {
    const char* name;
    double px, py, cx, cy, he, ka, angle;
  } cases[] = {
      {"circle, north", 0, 1, 0, 0, 1, 0, 90},
      {"circle about a centre", 4, 5, 5, 5, 1, 0, 180},
      {"flat ellipse, top", 0, 0.5, 0, 0, 0.5, 0, 90},
      {"flat ellipse, 45 degrees", 1, 0.5, 0, 0, 0.5, 0, 45},
      {"flatness zero taken as one", 0, -1, 0, 0, 0, 0, 270},
      {"negative flatness taken as one", -1, 0, 0, 0, -2, 0, 180},
      {"tilted", 0, 1, 0, 0, 1, 90, 0},
  };
  for (const auto& c : cases) {
    const double a = EllipseAngleDeg(c.px, c.py, c.cx, c.cy, 123, c.he, c.ka);
    const double diff = std::fabs(a - c.angle);
    // Rounding can leave an expected 0 just under 360, so a difference of nearly a full turn also
    // passes.
    EXPECT_TRUE(diff < 1e-9 || std::fabs(diff - 360) < 1e-9) << c.name << ": " << a;
  }
}

// The distance is signed, positive to the left of the direction from first to second point: (-2,
// 4) lies left of an upward segment and gives 2, and reversing a segment flips the sign. Points
// slightly past an end still count as inside, with the limit between 1e-11 and 1e-9.
TEST(Segments, InSegment) {
  const struct {
    const char* name;
    double x1, y1, x2, y2, px, py;
    bool inside;
    double d;
  } cases[] = {
      {"middle, left side", 0, 0, 10, 0, 5, 3, true, 3},
      {"middle, right side", 0, 0, 10, 0, 5, -3, true, -3},
      {"1e-11 beyond the end", 0, 0, 10, 0, 10 + 1e-11, 0, true, 0},
      {"1e-9 beyond the end", 0, 0, 10, 0, 10 + 1e-9, 0, false, 0},
      {"1e-11 before the start", 0, 0, 10, 0, -1e-11, 0, true, 0},
      {"1e-9 before the start", 0, 0, 10, 0, -1e-9, 0, false, 0},
      {"reversed direction", 10, 0, 0, 0, 5, 3, true, -3},
      {"vertical", 0, 0, 0, 10, -2, 4, true, 2},
  };
  for (const auto& c : cases) {
    // The NaN would fail the check below, so d must be written also when the point lies outside
    // the segment.
    double d = kNaN;
    EXPECT_EQ(InSegment(c.x1, c.y1, c.x2, c.y2, c.px, c.py, d), c.inside) << c.name;
    EXPECT_NEAR(d, c.d, 1e-12) << c.name;
  }
  // A diagonal segment: the projection decides, the distance is signed.
  double d;
  // The foot of (0, 4) is (2, 2), the middle of the segment, at distance sqrt(8). The point (-1,
  // 0) projects to before the start and is outside.
  EXPECT_TRUE(InSegment(0, 0, 4, 4, 0, 4, d));
  EXPECT_NEAR(d, std::sqrt(8.0), 1e-12);
  EXPECT_FALSE(InSegment(0, 0, 4, 4, -1, 0, d));
}

// The result is 0 for parallel lines, 1 for a crossing on both segments and 2 for one that lies on
// an extension, even if one of the segments contains it. With 0 the outputs keep their old values,
// so a caller must look at the result before using x and y.
TEST(Intersections, CrossLineLine) {
  const double kUnset = -12345;
  const struct {
    const char* name;
    double ax1, ay1, ax2, ay2, bx1, by1, bx2, by2;
    int result;
    double x, y;
  } cases[] = {
      {"vertical meets horizontal", 0, -5, 0, 5, -5, 2, 5, 2, 1, 0, 2},
      {"horizontal meets vertical", -5, 2, 5, 2, 3, -5, 3, 5, 1, 3, 2},
      {"corner at end points", 0, 0, 10, 0, 10, 0, 10, 10, 1, 10, 0},
      {"crossing inside", 0, 0, 10, 10, 0, 10, 10, 0, 1, 5, 5},
      {"short of the crossing", 0, 0, 1, 1, 0, 10, 1, 9, 2, 5, 5},
      {"inside one segment only", 0, 0, 10, 10, 0, 10, 1, 9, 2, 5, 5},
      {"one line, not vertical", 0, 0, 1, 1, 2, 2, 3, 3, 0, kUnset, kUnset},
      {"parallel", 0, 0, 1, 1, 0, 1, 1, 2, 0, kUnset, kUnset},
      {"both vertical", 0, 0, 0, 1, 2, 0, 2, 1, 0, kUnset, kUnset},
      {"both vertical, one line", 0, 0, 0, 1, 0, 2, 0, 3, 0, kUnset, kUnset},
      {"zero length is vertical", 3, 3, 3, 3, 0, 0, 10, 0, 1, 3, 0},
      {"slopes 5e-11 apart count as parallel", 0, 0, 1, 2, 0, 1, 1, 2 + 1 + 5e-11, 0, kUnset, kUnset},
      {"steep parallel lines, equal slopes", 0, 0, 0.0009765625, 1e7, 0.5, 0, 0.5009765625, 1e7, 0, kUnset, kUnset},
  };
  for (const auto& c : cases) {
    double x = kUnset, y = kUnset;
    EXPECT_EQ(CrossLineLine(c.ax1, c.ay1, c.ax2, c.ay2, c.bx1, c.by1, c.bx2, c.by2, x, y), c.result) << c.name;
    EXPECT_NEAR(x, c.x, 1e-12) << c.name;
    EXPECT_NEAR(y, c.y, 1e-12) << c.name;
  }
  // Slopes are compared, not angles: steep lines that are parallel up to
  // rounding of their x extent have slopes far apart and meet far away.
  double x, y;
  // 5 + 1e-3 is rounded, so the second x extent is off by up to about 4e-13 of its size. At a
  // slope of 1e10 that is a slope difference far above the parallel tolerance. In the table row
  // with equal slopes, 0.0009765625 is a power of two and adds to 0.5 without rounding.
  EXPECT_EQ(CrossLineLine(0, 0, 1e-3, 1e7, 5, 0, 5 + 1e-3, 1e7, x, y), 2);
  EXPECT_GT(std::fabs(x), 1e9);
  // The exact corner, not a near one.
  ASSERT_EQ(CrossLineLine(0.3, -5, 0.3, 5, -5, 0.7, 5, 0.7, x, y), 1);
  EXPECT_EQ(x, 0.3);
  EXPECT_EQ(y, 0.7);
}

// On a tangent both outputs hold the same point. The rows with 1e-12 of excess show that the
// tolerance is not on the plain distance: the same excess still touches at r 1 but misses at r
// 100, where the squares differ by about 2e-10 instead of 2e-12. A line of zero length counts as
// horizontal here, while CrossLineLine takes it as vertical.
TEST(Intersections, CrossLineCircle) {
  const double kUnset = -12345;
  const struct {
    const char* name;
    double ax1, ay1, ax2, ay2, cx, cy, r;
    int result;
    double x1, y1, x2, y2;
  } cases[] = {
      {"tangent at distance r", -5, 1, 5, 1, 0, 0, 1, 1, 0, 1, 0, 1},
      {"r 1, distance 1 + 1e-12", -5, 1 + 1e-12, 5, 1 + 1e-12, 0, 0, 1, 1, 0, 1, 0, 1},
      {"r 100, distance 100 + 1e-12", -5, 100 + 1e-12, 5, 100 + 1e-12, 0, 0, 100, 0, kUnset, kUnset, kUnset, kUnset},
      {"through the centre", -5, 0, 5, 0, 0, 0, 2, 2, 2, 0, -2, 0},
      {"through the centre, reversed", 5, 0, -5, 0, 0, 0, 2, 2, -2, 0, 2, 0},
      {"vertical through a centre", 3, -9, 3, 9, 3, 4, 5, 2, 3, 9, 3, -1},
      {"misses", -5, 3, 5, 3, 0, 0, 2, 0, kUnset, kUnset, kUnset, kUnset},
      {"zero length is horizontal", 1, 1, 1, 1, 0, 0, 2, 2, std::sqrt(3.0), 1, -std::sqrt(3.0), 1},
      {"big radius, no integer overflow", -1e7, 0, 1e7, 0, 0, 0, 1e6, 2, 1e6, 0, -1e6, 0},
  };
  for (const auto& c : cases) {
    double x1 = kUnset, y1 = kUnset, x2 = kUnset, y2 = kUnset;
    EXPECT_EQ(CrossLineCircle(c.ax1, c.ay1, c.ax2, c.ay2, c.cx, c.cy, c.r, x1, y1, x2, y2), c.result) << c.name;
    EXPECT_NEAR(x1, c.x1, 1e-9) << c.name;
    EXPECT_NEAR(y1, c.y1, 1e-9) << c.name;
    EXPECT_NEAR(x2, c.x2, 1e-9) << c.name;
    EXPECT_NEAR(y2, c.y2, 1e-9) << c.name;
  }
}

// The radius is one half axis and the radius times the flatness is the other: 2 and 0.5 give
// crossings at y = 1 and -1, and 1 and 30 about y = 20 give 50 and -10. The tilt is in radians,
// unlike that of EllipseAngleDeg. When nothing is hit, the line's end points are written to the
// outputs, where CrossLineCircle leaves them alone.
TEST(Intersections, CrossLineEllipse) {
  const struct {
    const char* name;
    double ax1, ay1, ax2, ay2, cx, cy, r, he, t;
    int result;
    double x1, y1, x2, y2;
  } cases[] = {
      {"flat ellipse, vertical line", 0, -5, 0, 5, 0, 0, 2, 0.5, 0, 2, 0, 1, 0, -1},
      {"flat ellipse, horizontal line", -5, 0, 5, 0, 0, 0, 2, 0.5, 0, 2, 2, 0, -2, 0},
      {"tilted a quarter turn", 0, -5, 0, 5, 0, 0, 2, 0.5, kPi / 2, 2, 0, 2, 0, -2},
      {"about a centre", 10, -5, 10, 5, 10, 20, 1, 30, 0, 2, 10, 50, 10, -10},
      {"tangent", -5, 1, 5, 1, 0, 0, 2, 0.5, 0, 1, 0, 1, 0, 1},
      {"misses: end points come back", -5, 3, 5, 3, 0, 0, 2, 0.5, 0.3, 0, -5, 3, 5, 3},
      {"zero radius: end points", 1, 2, 3, 4, 0, 0, 1e-11, 1, 0, 0, 1, 2, 3, 4},
  };
  for (const auto& c : cases) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    EXPECT_EQ(CrossLineEllipse(c.ax1, c.ay1, c.ax2, c.ay2, c.cx, c.cy, c.r, c.he, c.t, x1, y1, x2, y2), c.result)
        << c.name;
    EXPECT_NEAR(x1, c.x1, 1e-9) << c.name;
    EXPECT_NEAR(y1, c.y1, 1e-9) << c.name;
    EXPECT_NEAR(x2, c.x2, 1e-9) << c.name;
    EXPECT_NEAR(y2, c.y2, 1e-9) << c.name;
  }
  // Zero radius hands back the end points exactly.
  double x1, y1, x2, y2;
  ASSERT_EQ(CrossLineEllipse(0.1, 0.2, 0.3, 0.4, 0, 0, 0, 1, 0, x1, y1, x2, y2), 0);
  EXPECT_EQ(x1, 0.1);
  EXPECT_EQ(y1, 0.2);
  EXPECT_EQ(x2, 0.3);
  EXPECT_EQ(y2, 0.4);
}

TEST(Intersections, EllipseWithoutFlatnessOrTiltIsTheCircle) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> coord(-100, 100);
  std::uniform_real_distribution<double> radius(0.5, 80);
  for (int i = 0; i < 20000; ++i) {
    const double ax1 = coord(rng), ay1 = coord(rng), ax2 = coord(rng), ay2 = coord(rng);
    const double cx = coord(rng), cy = coord(rng), r = radius(rng);
    double c[4] = {0, 0, 0, 0}, e[4] = {0, 0, 0, 0};
    const int kc = CrossLineCircle(ax1, ay1, ax2, ay2, cx, cy, r, c[0], c[1], c[2], c[3]);
    const int ke = CrossLineEllipse(ax1, ay1, ax2, ay2, cx, cy, r, 1, 0, e[0], e[1], e[2], e[3]);
    ASSERT_EQ(kc, ke) << i;
    // After a miss the two functions fill their outputs differently, so there are no points to
    // compare.
    if (kc == 0) continue;
    for (int k = 0; k < 4; ++k) ASSERT_NEAR(c[k], e[k], 1e-9) << i << " " << k;
    // P1 is the intersection farther along the direction.
    const double along1 = (c[0] - ax1) * (ax2 - ax1) + (c[1] - ay1) * (ay2 - ay1);
    // Both products carry the same factor, the length of the line, so they can be compared without
    // dividing by it.
    const double along2 = (c[2] - ax1) * (ax2 - ax1) + (c[3] - ay1) * (ay2 - ay1);
    ASSERT_GE(along1, along2) << i;
  }
}

}  // namespace
