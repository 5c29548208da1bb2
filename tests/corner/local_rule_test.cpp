// The local rule on small drawings whose answer is known (a table of cases),
// its independence of the lines' order, and the indexed, threaded search
// against the plain quadratic reference, bit for bit, on room drawings and on
// the generated drawings of the literal search's tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "corner/local_search.h"
#include "tests/reference/drawing_gen.h"
#include "tests/reference/local_reference.h"
#include "tools/rooms.h"

namespace {

using corner::EndVerdict;
using corner::LineOutcome;
using corner::LocalDirection;
using corner::LocalOptions;
using corner::LocalSearch;
using corner::PartnerKind;
using corner::Segment;

// Builds small drawings in code, runs the local corner rule on them and checks where the line ends
// land. Seg, Lines, WithCircle and WithArc compose a drawing; Cornered or a direct LocalSearch
// decides the ends, and the larger tests set DecideAll beside LocalReference through Diff. A
// line's position in its list is the index by which outcomes and partners refer to it. In moveEnds
// the value 1 stands for the end (x1, y1) and 2 for (x2, y2), so the default 3 lets both move and
// 0 neither.
Segment Seg(double x1, double y1, double x2, double y2, uint8_t moveEnds = 3, bool partner = true) {
  Segment s;
  s.x1 = x1, s.y1 = y1, s.x2 = x2, s.y2 = y2, s.moveEnds = moveEnds, s.partner = partner;
  return s;
}

corner::Drawing Lines(std::initializer_list<Segment> lines) {
  corner::Drawing d;
  d.lines = lines;
  return d;
}

// DecideAll finishes on the drawing as given before its outcomes are written to a copy, so no end
// is decided against a line that has already moved. Circles and arcs act as partners but are not
// returned.
std::vector<Segment> Cornered(const corner::Drawing& d, double length, const LocalOptions& o = {}) {
  corner::Drawing moved = d;
  const LocalSearch search(d, length, o);
  corner::ApplyOutcomes(moved, search.DecideAll());
  return moved.lines;
}

// One row of the table. The expected lines follow the order of drawing.lines and include those
// that stay put, since the test compares by index.
struct Case {
  const char* name;
  corner::Drawing drawing;
  double length;
  LocalDirection direction;
  std::vector<Segment> expected;  // every line after the run
};

corner::Drawing WithCircle(corner::Drawing d, double cx, double cy, double r) {
  d.circles.push_back({cx, cy, r, true});
  return d;
}
// sa and ea bound the arc in degrees, he is the ratio of minor to major axis and ka the direction
// of the major axis; the defaults 1 and 0 give a circular arc.
corner::Drawing WithArc(corner::Drawing d, double cx, double cy, double r, double sa, double ea,
                        double he = 1, double ka = 0) {
  d.arcs.push_back({cx, cy, r, sa, ea, he, ka, true});
  return d;
}

const LocalDirection kBoth = LocalDirection::Both;

std::vector<Case> Cases() {
  return {
      {"an L whose lines both stop short closes on the corner",
       Lines({Seg(0.3, 0, 10, 0), Seg(0, 0.4, 0, 10)}), 1, kBoth,
       {Seg(0, 0, 10, 0), Seg(0, 0, 0, 10)}},
      {"an L whose lines both run past is trimmed to the corner",
       Lines({Seg(-0.3, 0, 10, 0), Seg(0, 10, 0, -0.4)}), 1, kBoth,
       {Seg(0, 0, 10, 0), Seg(0, 10, 0, 0)}},
      {"one short and one long end meet",
       Lines({Seg(0.6, 0, 10, 0), Seg(0, -0.6, 0, 10)}), 1, kBoth,
       {Seg(0, 0, 10, 0), Seg(0, 0, 0, 10)}},
      {"a gap of exactly the length is closed",
       Lines({Seg(1, 0, 10, 0), Seg(0, 0, 0, 10)}), 1, kBoth,
       {Seg(0, 0, 10, 0), Seg(0, 0, 0, 10)}},
      {"a gap just over the length stays open, and so does the partner's end",
       Lines({Seg(1.000001, 0, 10, 0), Seg(0, 0.5, 0, 10)}), 1, kBoth,
       {Seg(1.000001, 0, 10, 0), Seg(0, 0.5, 0, 10)}},
      {"a corner on the partner's extension farther than the length beyond its end is not taken",
       Lines({Seg(0.5, 0, 10, 0), Seg(0, 1.2, 0, 10)}), 1, kBoth,
       {Seg(0.5, 0, 10, 0), Seg(0, 1.2, 0, 10)}},
      {"a T stem meets the wall it stops short of; the wall stays",
       Lines({Seg(0, 0, 10, 0), Seg(5, 0.5, 5, 8)}), 1, kBoth,
       {Seg(0, 0, 10, 0), Seg(5, 0, 5, 8)}},
      {"the nearest of two partners wins",
       Lines({Seg(0, 0, 10, 0), Seg(10.3, -5, 10.3, 5), Seg(10.7, -5, 10.7, 5)}), 1, kBoth,
       {Seg(0, 0, 10.3, 0), Seg(10.3, -5, 10.3, 5), Seg(10.7, -5, 10.7, 5)}},
      {"extend only: an end that runs past stays",
       Lines({Seg(-0.3, 0, 10, 0), Seg(0, 0.4, 0, 10)}), 1, LocalDirection::ExtendOnly,
       {Seg(-0.3, 0, 10, 0), Seg(0, 0, 0, 10)}},
      {"trim only: an end that stops short stays",
       Lines({Seg(-0.3, 0, 10, 0), Seg(0, 0.4, 0, 10)}), 1, LocalDirection::TrimOnly,
       {Seg(0, 0, 10, 0), Seg(0, 0.4, 0, 10)}},
      {"a move past the other end (reversal) is not made",
       Lines({Seg(0, 0, 0.5, 0), Seg(0.7, -5, 0.7, 5)}), 1, kBoth,
       {Seg(0, 0, 0.7, 0), Seg(0.7, -5, 0.7, 5)}},
      {"an end already on its corner stays; the other end still moves",
       Lines({Seg(0, 0, 9.5, 0), Seg(0, -5, 0, 5), Seg(10, -5, 10, 5)}), 1, kBoth,
       {Seg(0, 0, 10, 0), Seg(0, -5, 0, 5), Seg(10, -5, 10, 5)}},
      {"a line that is no partner is never met",
       Lines({Seg(0.3, 0, 10, 0), Seg(0, 0.4, 0, 10, 3, false)}), 1, kBoth,
       {Seg(0.3, 0, 10, 0), Seg(0, 0, 0, 10, 3, false)}},
      {"a line whose ends may not move still is a partner",
       Lines({Seg(0.3, 0, 10, 0), Seg(0, 0.4, 0, 10, 0)}), 1, kBoth,
       {Seg(0, 0, 10, 0), Seg(0, 0.4, 0, 10, 0)}},
      {"only the end that may move moves",
       Lines({Seg(0.3, 0, 9.7, 0, 2), Seg(0, -5, 0, 5), Seg(10, -5, 10, 5)}), 1, kBoth,
       {Seg(0.3, 0, 10, 0, 2), Seg(0, -5, 0, 5), Seg(10, -5, 10, 5)}},
      {"a circle: the nearer crossing",
       WithCircle(Lines({Seg(0, 0, 4.5, 0)}), 6, 0, 1), 1, kBoth, {Seg(0, 0, 5, 0)}},
      {"an arc whose range holds the crossing",
       WithArc(Lines({Seg(0, 0, 4.5, 0)}), 6, 0, 1, 90, 270), 1, kBoth, {Seg(0, 0, 5, 0)}},
      {"an arc whose range misses the crossing",
       WithArc(Lines({Seg(0, 0, 4.5, 0)}), 6, 0, 1, -90, 90), 1, kBoth, {Seg(0, 0, 4.5, 0)}},
      {"an arc that ends exactly on the crossing",
       WithArc(Lines({Seg(0, 0, 4.5, 0)}), 6, 0, 1, 180, 270), 1, kBoth, {Seg(0, 0, 5, 0)}},
      {"an upright ellipse (major axis at 90 degrees, half as wide)",
       WithArc(Lines({Seg(0, 0, 4.5, 0)}), 6, 0, 2, 0, 360, 0.5, 90), 1, kBoth, {Seg(0, 0, 5, 0)}},
      {"a partial ellipse: its parameter range, not the polar angle",
       WithArc(Lines({Seg(0, 0, 4.5, 0)}), 6, 0, 2, 0, 90, 0.5, 90), 1, kBoth, {Seg(0, 0, 5, 0)}},
      {"the same ellipse's other half misses",
       WithArc(Lines({Seg(0, 0, 4.5, 0)}), 6, 0, 2, 180, 360, 0.5, 90), 1, kBoth, {Seg(0, 0, 4.5, 0)}},
      // Closed ends: each touches something drawn and stays, although a
      // partner offers a point within the length; the open end beside it
      // still closes.
      {"closed: a line that meets its fillet at the arc's end is not run on to the next line",
       WithArc(Lines({Seg(0, 0, 10, 0), Seg(16.3, 6.3, 16.3, 20), Seg(0.4, -5, 0.4, 5)}), 10, 6.3 + 2.5e-11, 6.3,
               270, 360),
       10, kBoth, {Seg(0.4, 0, 10, 0), Seg(16.3, 6.3, 16.3, 20), Seg(0.4, -5, 0.4, 5)}},
      {"closed: an end on an arc's end point, nearly tangent, does not go to the arc's second crossing",
       WithArc(Lines({Seg(0, 10, 20, 10.546), Seg(25, 10, 25, 20)}), 0, 0, 10, 90, 180), 1, kBoth,
       {Seg(0, 10, 20, 10.546), Seg(25, 10, 25, 20)}},
      {"closed: an end on a collinear line that overlaps it is not re-routed to a crossing",
       Lines({Seg(0, 0, 10, 0), Seg(8, 0, 20, 0), Seg(12, -5, 12, 5), Seg(20.5, -5, 20.5, 5)}), 5, kBoth,
       {Seg(0, 0, 10, 0), Seg(8, 0, 20.5, 0), Seg(12, -5, 12, 5), Seg(20.5, -5, 20.5, 5)}},
      {"closed: a corner written with 6 decimals keeps its clean value",
       Lines({Seg(10000.123457, 2000, 17025, 2000), Seg(17025, 0, 17025.000001, 4000),
              Seg(10000.5, 1990, 10000.5, 2010)}),
       20, kBoth,
       {Seg(10000.5, 2000, 17025, 2000), Seg(17025, 0, 17025.000001, 4000), Seg(10000.5, 1990, 10000.5, 2010)}},
  };
}

TEST(LocalRule, CasesGiveTheirResult) {
  for (const Case& c : Cases()) {
    LocalOptions o;
    o.direction = c.direction;
    const std::vector<Segment> got = Cornered(c.drawing, c.length, o);
    // A size mismatch ends the test here, before the loop indexes both vectors. A wrong coordinate
    // only records a failure, and the remaining rows still run.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      // EXPECT_DOUBLE_EQ allows a few units in the last place, since a crossing is computed;
      // equality of bits is asked for only in the comparisons further down.
      EXPECT_DOUBLE_EQ(got[i].x1, c.expected[i].x1) << c.name << ", line " << i;
      EXPECT_DOUBLE_EQ(got[i].y1, c.expected[i].y1) << c.name << ", line " << i;
      EXPECT_DOUBLE_EQ(got[i].x2, c.expected[i].x2) << c.name << ", line " << i;
      EXPECT_DOUBLE_EQ(got[i].y2, c.expected[i].y2) << c.name << ", line " << i;
    }
  }
}

TEST(LocalRule, VerdictsAndPartnersOfAnEnd) {
  // End 0 of line 0 runs past the corner; end 1 is on the wall at x = 10
  // (closed);
  // line 1 is too short to keep after both its ends would meet line 2.
  const corner::Drawing d = Lines({Seg(-0.3, 0, 10, 0), Seg(0, -5, 0, 5), Seg(10, -5, 10, 5)});
  const LocalSearch search(d, 1);
  const LineOutcome o = search.Decide(0);
  EXPECT_TRUE(o.changed);
  EXPECT_EQ(o.end[0].verdict, EndVerdict::Moved);
  EXPECT_EQ(o.end[0].kind, PartnerKind::Line);
  EXPECT_EQ(o.end[0].index, 1);
  EXPECT_DOUBLE_EQ(o.end[0].dist, 0.3);
  EXPECT_EQ(o.end[1].verdict, EndVerdict::Closed);
  EXPECT_EQ(search.Decide(1).end[0].verdict, EndVerdict::NoPartner);
}

TEST(LocalRule, ClosingTolerance) {
  // Given: an end 5e-6 off the wall is closed; derived, it is the only end
  // that nearly touches (a crowd of one, far below the other gap), so it is
  // closed too; given 0, only the rounding closes, and it moves.
  const corner::Drawing d = Lines({Seg(0, 0, 9.999995, 0), Seg(10, -5, 10, 5), Seg(0.5, -5, 0.5, 5)});
  LocalOptions given;
  given.closedWithin = 0.02;
  EXPECT_EQ(LocalSearch(d, 1, given).Decide(0).end[1].verdict, EndVerdict::Closed);
  EXPECT_EQ(LocalSearch(d, 1, {}).Decide(0).end[1].verdict, EndVerdict::Closed);
  EXPECT_DOUBLE_EQ(LocalSearch(d, 1, {}).rule().closedWithin(), 1e-5);  // a millionth of the drawing
  LocalOptions none;
  none.closedWithin = 0;
  EXPECT_EQ(LocalSearch(d, 1, none).Decide(0).end[1].verdict, EndVerdict::Moved);

  // Derived: evenly scattered small gaps (as a sketch's, or the room
  // drawings') leave nothing closed beyond the rounding; a crowd of small
  // distances below a gap is closed up to the gap's middle.
  std::vector<double> even;
  for (int i = 1; i <= 1000; ++i) even.push_back(0.6 * i / 1000);
  EXPECT_EQ(corner::DeriveClosedWithin(even, 1), 0);
  std::vector<double> crowd = even;
  for (double t : {1e-12, 3e-9, 2e-6, 5e-6, 2e-5, 1e-4}) crowd.push_back(t);
  EXPECT_DOUBLE_EQ(corner::DeriveClosedWithin(crowd, 1), std::sqrt(2e-5 * 1e-4));
  EXPECT_DOUBLE_EQ(corner::DeriveClosedWithin({1e-12, 3e-9, 2e-6, 0.3, 0.4, 0.5, 0.6}, 1), std::sqrt(2e-6 * 0.3));
  // Slips of 4e-4 and 6e-4 just under gaps from 2e-3 up: with a crowd of
  // rounding (and exact touches) under them they are no crowd of their own,
  // but when most ends in reach touch (half of them here; ends beyond the
  // length do not count), the drawing is drawn to its corners and its slips
  // up to the cap are closed too.
  std::vector<double> slips = {1e-12, 3e-9, 4e-4, 6e-4, 2e-3, 3e-3, 5e-3, 8e-3, 1e-2, 0.3, 2, 3};
  EXPECT_DOUBLE_EQ(corner::DeriveClosedWithin(slips, 1), std::sqrt(3e-9 * 4e-4));
  slips.insert(slips.end(), 6, 0.0);
  EXPECT_DOUBLE_EQ(corner::DeriveClosedWithin(slips, 1), 1e-3);
  EXPECT_DOUBLE_EQ(corner::DeriveClosedWithin({1e-12, 3e-9, 2e-6, 0.3}, 0.5), 5e-4);
  EXPECT_DOUBLE_EQ(corner::DeriveClosedWithin({1e-12, 3e-9, 2e-6, 0.3}, 1, 100), 1e-4);
}

TEST(LocalRule, ASlipOfADrawingDrawnToItsCornersIsClosed) {
  // A room whose corners touch exactly, a line drawn 8e-4 beside its floor
  // (from the left wall to 0.6 short of the right wall) and a T partition
  // 7e-4 short of its floor; stubs under the ceiling stop 2e-3 .. 1e-2
  // short of it (their lower ends are out of reach of everything). Most ends in reach
  // touch, so the slips of 8e-4 and 7e-4 are closed (the line beside the
  // floor is not run on to the right wall along it, the partition is not
  // moved by 7e-4), while the stubs' gaps still close.
  corner::Drawing d = Lines({Seg(0, 0, 1000, 0), Seg(1000, 0, 1000, 600), Seg(1000, 600, 0, 600), Seg(0, 600, 0, 0),
                             Seg(0, 0.0008, 999.4, 0.0008), Seg(500, 0.0007, 500, 600)});
  const double stubs[][2] = {{150, 2e-3}, {300, 3e-3}, {650, 5e-3}, {780, 1e-2}};
  for (const auto& [x, gap] : stubs) d.lines.push_back(Seg(x, 300, x, 600 - gap));
  const LocalSearch search(d, 1);
  EXPECT_DOUBLE_EQ(search.rule().closedWithin(), 1e-3);
  EXPECT_EQ(search.Decide(4).end[1].verdict, EndVerdict::Closed);
  EXPECT_EQ(search.Decide(5).end[0].verdict, EndVerdict::Closed);
  for (int32_t stub = 6; stub < 10; ++stub) EXPECT_EQ(search.Decide(stub).end[1].verdict, EndVerdict::Moved) << stub;
}

TEST(LocalRule, AnEndTypedToAFewDecimalsIsClosedWithinTheirRounding) {
  // A gear's rim line typed to 5 decimals ends 2.7e-6 (4e-4 of the length)
  // from a fillet arc's end point, whose angles carry 8 decimals; below it
  // nothing nearly touches, above it the gaps of the other lines spread
  // evenly, so the tolerance derived from the whole drawing closes nothing.
  // Derived, the end is closed within the unit of its fifth decimal; the
  // same miss at full precision, or a given tolerance of 0, still moves.
  corner::Drawing d = Lines({Seg(-1.87617, 1.8, 0, 1.8)});
  for (int i = 0; i < 40; ++i) {
    const double y = 4 + 0.25 * i, gap = 2e-5 + 7.5e-5 * i;
    d.lines.push_back(Seg(5, y, 10 - gap, y));
  }
  d.lines.push_back(Seg(10, 3, 10, 15));
  d = WithArc(d, 0, 0, 2.6, 136.18693854, 223.81306146);
  const double length = 0.0067;
  const LocalSearch derived(d, length);
  EXPECT_LT(derived.rule().closedWithin(), 2.6e-6);
  EXPECT_EQ(derived.Decide(0).end[0].verdict, EndVerdict::Closed);
  LocalOptions none;
  none.closedWithin = 0;
  EXPECT_EQ(LocalSearch(d, length, none).Decide(0).end[0].verdict, EndVerdict::Moved);
  corner::Drawing full = d;
  full.lines[0].x1 = std::nextafter(-1.87617, 0.0);
  EXPECT_EQ(LocalSearch(full, length).Decide(0).end[0].verdict, EndVerdict::Moved);

  struct Written {
    double x, y, unit;
  };
  for (const Written& w : {Written{-1.87617, 1.8, 1e-5}, Written{17025, -3, 1}, Written{0.125, 2.5, 1e-3},
                           Written{0.1 + 0.2, 0, 0}, Written{1e17, 0, 0}}) {
    EXPECT_DOUBLE_EQ(corner::WrittenUnit(w.x, w.y), w.unit) << w.x << ", " << w.y;
  }
}

TEST(LocalSearch, LengthsUpToTheLargestFiniteOneWork) {
  // An L that stops short, a T stem, and lines whose partners
  // lie only on extensions: the index's boxes overflow from
  // about 4e307 on; the search still finds what the reference finds.
  const corner::Drawing d =
      Lines({Seg(0.3, 0, 10, 0), Seg(0, 0.4, 0, 10), Seg(5, 0.5, 5, 8), Seg(20, 0, 20, 5), Seg(30, 100, 31, 100)});
  for (double length : {1e307, 5e307, 1.7e308, std::numeric_limits<double>::max()}) {
    const std::vector<Segment> got = Cornered(d, length);
    EXPECT_EQ(got[0].x1, 0) << length;
    EXPECT_EQ(got[1].y1, 0) << length;
    EXPECT_EQ(got[2].y1, 0) << length;
    const LocalSearch search(d, length);
    const std::vector<LineOutcome> ref = LocalReference(d, length);
    const std::vector<LineOutcome> all = search.DecideAll();
    for (size_t i = 0; i < d.lines.size(); ++i) {
      for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(all[i].end[k].verdict, ref[i].end[k].verdict) << length << " line " << i;
        EXPECT_EQ(all[i].end[k].x, ref[i].end[k].x) << length << " line " << i;
        EXPECT_EQ(all[i].end[k].y, ref[i].end[k].y) << length << " line " << i;
      }
    }
  }
}

TEST(LocalRule, BothEndsOntoOnePointAreRefused) {
  // A stub of length 1 crossing a wall in its middle: each end alone would be
  // trimmed to the crossing, together they would leave nothing.
  const corner::Drawing d = Lines({Seg(0, 0, 1, 0), Seg(0.5, -5, 0.5, 5)});
  // Both ends find the crossing (0.5, 0) at distance 0.5. Both are refused, not just one of them,
  // so the stub keeps its full length.
  const LineOutcome o = LocalSearch(d, 1, {}).Decide(0);
  EXPECT_FALSE(o.changed);
  EXPECT_EQ(o.end[0].verdict, EndVerdict::Refused);
  EXPECT_EQ(o.end[1].verdict, EndVerdict::Refused);
}

TEST(LocalRule, TiesGoToTheLowerPartnerOrder) {
  const corner::Drawing tie = Lines({Seg(0, 0.5, 0, 10, 1), Seg(-3, 0, 3, 0), Seg(-3, 1, 3, 1)});
  // The end (0, 0.5) is 0.5 from y = 0 and from y = 1 (trim over the line's
  // own length is not possible: y = 1 lies inside it, so both are allowed).
  LocalOptions o;
  EXPECT_DOUBLE_EQ(Cornered(tie, 1, o)[0].y1, 0);
  o.lineOrder = {0, 2, 1};
  EXPECT_DOUBLE_EQ(Cornered(tie, 1, o)[0].y1, 1);
}

TEST(LocalRule, PartnersAreMetBeyondOnlyTheirFreeEnds) {
  // Line 1 stops 0.4 short of the corner; as a polyline's inner segment (no
  // free end there) its extension offers nothing.
  const corner::Drawing d = Lines({Seg(0.3, 0, 10, 0), Seg(0, 0.4, 0, 10, 0)});
  LocalOptions o;
  EXPECT_DOUBLE_EQ(Cornered(d, 1, o)[0].x1, 0);
  o.lineFreeEnds = {3, 2};
  EXPECT_DOUBLE_EQ(Cornered(d, 1, o)[0].x1, 0.3);
  o.lineFreeEnds = {3, 1};
  EXPECT_DOUBLE_EQ(Cornered(d, 1, o)[0].x1, 0);
}

// ---------------------------------------------------------------------------
// The indexed search against the plain reference.

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Gives an empty string when both runs agree, otherwise a message for the first line that differs.
// %.17g tells any two different finite doubles apart. The fields changed and dist are compared but
// not printed, so a message whose halves look alike points to one of them.
std::string Diff(const std::vector<LineOutcome>& a, const std::vector<LineOutcome>& b) {
  if (a.size() != b.size()) return "counts differ";
  for (size_t i = 0; i < a.size(); ++i) {
    const LineOutcome &p = a[i], &r = b[i];
    bool same = p.changed == r.changed;
    for (int k = 0; k < 2 && same; ++k) {
      // SameBits keeps 0.0 and -0.0 apart and lets a NaN match one with equal bits; == would do
      // neither.
      same = p.end[k].verdict == r.end[k].verdict && p.end[k].kind == r.end[k].kind &&
             p.end[k].index == r.end[k].index && SameBits(p.end[k].x, r.end[k].x) &&
             SameBits(p.end[k].y, r.end[k].y) && SameBits(p.end[k].dist, r.end[k].dist);
    }
    if (!same) {
      char buf[300];
      std::snprintf(buf, sizeof buf,
                    "line %zu: search (%d %d %d %.17g %.17g / %d %d %d %.17g %.17g) reference "
                    "(%d %d %d %.17g %.17g / %d %d %d %.17g %.17g)",
                    i, static_cast<int>(p.end[0].verdict), static_cast<int>(p.end[0].kind),
                    p.end[0].index, p.end[0].x, p.end[0].y, static_cast<int>(p.end[1].verdict),
                    static_cast<int>(p.end[1].kind), p.end[1].index, p.end[1].x, p.end[1].y,
                    static_cast<int>(r.end[0].verdict), static_cast<int>(r.end[0].kind),
                    r.end[0].index, r.end[0].x, r.end[0].y, static_cast<int>(r.end[1].verdict),
                    static_cast<int>(r.end[1].kind), r.end[1].index, r.end[1].x, r.end[1].y);
      return buf;
    }
  }
  return "";
}

// Lets a test demand real moves, so that it cannot pass just because search and reference both
// leave the lines alone.
int64_t Changed(const std::vector<LineOutcome>& outcomes) {
  int64_t n = 0;
  for (const LineOutcome& o : outcomes) n += o.changed;
  return n;
}

TEST(LocalSearch, MatchesTheReferenceOnRoomDrawings) {
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    rooms::RoomOptions ro;
    ro.lines = 300 + 200 * static_cast<int32_t>(seed);
    ro.seed = seed;
    const rooms::RoomDrawing r = rooms::GenerateRooms(ro);
    for (const LocalDirection dir : {LocalDirection::Both, LocalDirection::ExtendOnly, LocalDirection::TrimOnly}) {
      LocalOptions o;
      o.direction = dir;
      o.threads = 3;
      const std::vector<LineOutcome> got = LocalSearch(r.drawing, rooms::kRoomLength, o).DecideAll();
      ASSERT_EQ(Diff(got, LocalReference(r.drawing, rooms::kRoomLength, o)), "")
          << "seed " << seed << " direction " << static_cast<int>(dir);
      // Checked per direction: extending alone and trimming alone must each change more than a
      // third of the lines.
      EXPECT_GT(Changed(got), static_cast<int64_t>(r.drawing.lines.size()) / 3);
    }
  }
}

// A line square to the wall w from its middle, `near` to `far` away from it.
Segment Stem(const Segment& w, double near, double far) {
  const double dx = w.x2 - w.x1, dy = w.y2 - w.y1, len = std::sqrt(dx * dx + dy * dy);
  const double mx = (w.x1 + w.x2) / 2, my = (w.y1 + w.y2) / 2, nx = -dy / len, ny = dx / len;
  return Seg(mx + nx * near, my + ny * near, mx + nx * far, my + ny * far);
}

TEST(LocalSearch, MatchesTheReferenceOnCoincidentLines) {
  // Copies of one line (some reversed, some no partner, one that may not
  // move), room walls each drawn four times on top of each other in shuffled
  // order (one copy may move) with a stem short of each, and pieces on one line that overlap many others, crossed by walls
  // that stop short of it or run past it.
  corner::Drawing copies;
  for (int i = 0; i < 300; ++i) {
    copies.lines.push_back(i % 7 == 3 ? Seg(30, 5, 10, 5) : Seg(10, 5, 30, 5, i == 11 ? 0 : 3, i % 5 != 2));
  }
  copies.lines.push_back(Seg(9.7, -5, 9.7, 10));
  copies.lines.push_back(Seg(30.4, 5.3, 30.4, 10));

  rooms::RoomOptions ro;
  ro.lines = 200;
  const rooms::RoomDrawing r = rooms::GenerateRooms(ro);
  corner::Drawing stacked;
  for (int k = 0; k < 4; ++k) {
    for (const Segment& w : r.drawing.lines) stacked.lines.push_back(Seg(w.x1, w.y1, w.x2, w.y2, k == 0 ? 3 : 0));
  }
  std::vector<Segment> shuffled;
  for (size_t i = 0; i < stacked.lines.size(); ++i) shuffled.push_back(stacked.lines[(i * 7919) % stacked.lines.size()]);
  stacked.lines = shuffled;
  for (const Segment& w : r.drawing.lines) stacked.lines.push_back(Stem(w, 0.4, 3));
  corner::Drawing collinear;
  for (int i = 0; i < 300; ++i) collinear.lines.push_back(Seg(i * 0.01, 0, i * 0.01 + 2, 0));
  for (int i = 0; i < 30; ++i) {
    collinear.lines.push_back(Seg(i * 0.1 + 0.005, i % 2 ? 0.4 : -0.3, i * 0.1 + 0.005, i % 2 ? 20 : 20));
  }

  // Pieces that all overlap one another, crossed by walls (dense ones short
  // of the carrier, on it, within rounding of it, across it and from below);
  // and the collinear pieces on a tilted line (their ends differ in the last
  // digits).
  corner::Drawing overlapping, tilted;
  for (int i = 0; i < 300; ++i) overlapping.lines.push_back(Seg(i / 6.0, 0, i / 6.0 + 50, 0));
  for (int i = 0; i < 30; ++i) overlapping.lines.push_back(Seg(i * 3.3 + 0.005, 0.4, i * 3.3 + 0.005, 20));
  const double starts[] = {0.4, 0, 1e-13, -2, -0.3};
  for (int i = 0; i < 60; ++i) {
    const double x = 20 + i * 0.013, y = starts[i % 5];
    overlapping.lines.push_back(Seg(x, y, x, y == -0.3 ? -20 : 20));
  }
  for (const Segment& p : collinear.lines) {
    tilted.lines.push_back(Seg(p.x1 * 0.8 - p.y1 * 0.6, p.x1 * 0.6 + p.y1 * 0.8, p.x2 * 0.8 - p.y2 * 0.6,
                               p.x2 * 0.6 + p.y2 * 0.8));
  }

  for (const auto& [name, d] : {std::pair{"copies", copies}, std::pair{"stacked", stacked},
                                std::pair{"collinear", collinear}, std::pair{"overlapping", overlapping},
                                std::pair{"tilted", tilted}}) {
    LocalOptions o;
    o.threads = 3;
    const std::vector<LineOutcome> got = LocalSearch(d, 1, o).DecideAll();
    EXPECT_EQ(Diff(got, LocalReference(d, 1, o)), "") << name;
    EXPECT_GT(Changed(got), 0) << name;
  }
}

TEST(LocalSearch, MatchesTheReferenceOnRunsOfCollinearPieces) {
  // Pieces on one horizontal or vertical carrier (at +0, -0, a fraction, far
  // from the origin), some reversed, some with no free end or no partner,
  // crossed square by walls whose ends lie short of the carrier, exactly at
  // the length, within or near the closing tolerance or past it, and at the pieces'
  // ends and their extensions' ends (and a few touch slacks off them); a few tilted walls and walls along the
  // carrier; with the closing tolerance derived and given.
  int64_t changed = 0;
  for (uint64_t seed = 0; seed < 24; ++seed) {
    const double carriers[] = {0.0, -0.0, 3.25, 1e6 + 0.1};
    const double c = carriers[seed % 4];
    const bool vertical = (seed / 4) % 2 == 1;
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&](int mod) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<int>((state >> 33) % static_cast<uint64_t>(mod));
    };
    auto put = [&](double a1, double b1, double a2, double b2, uint8_t moveEnds = 3, bool partner = true) {
      return vertical ? Seg(b1, a1, b2, a2, moveEnds, partner) : Seg(a1, b1, a2, b2, moveEnds, partner);
    };
    corner::Drawing d;
    LocalOptions o;
    std::vector<double> ends;
    const double base = c == 1e6 + 0.1 ? 5e5 : 0;
    for (int i = 0; i < 120; ++i) {
      const double a = base + next(400) * 0.05, b = a + 0.5 + next(80) * 0.05;
      const bool reversed = next(3) == 0;
      d.lines.push_back(put(reversed ? b : a, c, reversed ? a : b, c, next(5) == 0 ? 0 : 3, next(9) != 0));
      o.lineFreeEnds.push_back(static_cast<uint8_t>(next(4)));
      ends.push_back(a), ends.push_back(b);
    }
    for (int i = 0; i < 80; ++i) {
      double at = base + next(450) * 0.05 + 0.025;
      const int e = next(4);
      if (e == 1) at = ends[static_cast<size_t>(next(static_cast<int>(ends.size())))];
      if (e == 2) at = ends[static_cast<size_t>(next(static_cast<int>(ends.size())))] + (next(2) ? 1 : -1);
      // Within a few touch slacks of a piece's end or its extension's end.
      if (e == 3) {
        at = ends[static_cast<size_t>(next(static_cast<int>(ends.size())))] + (next(3) - 1) + (next(17) - 8) * 1e-9;
      }
      const double gaps[] = {0.4, 1.0, 1e-13, 1e-4, -0.3, 0.0};
      const double gap = gaps[next(6)] * (next(2) ? 1 : -1);
      d.lines.push_back(put(at, c + gap, at, c + gap + (gap < 0 ? -5 : 5)));
      o.lineFreeEnds.push_back(3);
    }
    for (int i = 0; i < 10; ++i) {
      const double at = base + next(400) * 0.05;
      d.lines.push_back(put(at, c + 0.5, at + 0.3, c + 4));
      d.lines.push_back(put(at + 3, c, at + 5, c));
      o.lineFreeEnds.push_back(3), o.lineFreeEnds.push_back(3);
    }
    o.threads = 1 + static_cast<int32_t>(seed % 3);
    // Ties by a file order other than the lines' (every fifth seed: reversed).
    if (seed % 5 == 4) {
      for (size_t i = 0; i < d.lines.size(); ++i) o.lineOrder.push_back(d.lines.size() - 1 - i);
    }
    const double closedWithin[] = {corner::kLocalDeriveClosedWithin, 1e-9, 1e-3};
    o.closedWithin = closedWithin[seed % 3];
    const std::vector<LineOutcome> got = LocalSearch(d, 1, o).DecideAll();
    ASSERT_EQ(Diff(got, LocalReference(d, 1, o)), "") << "seed " << seed;
    changed += Changed(got);
  }
  EXPECT_GT(changed, 500);
}

TEST(LocalSearch, MatchesTheReferenceOnGeneratedDrawings) {
  // Grids, turned grids, random and steep lines, circles, circular and tilted
  // elliptic arcs, z marks, ties and tangents, huge and tiny coordinates.
  int64_t changed = 0;
  for (uint64_t seed = 0; seed < 240; ++seed) {
    // The size argument runs from 24 to 223; seed 6, for example, gives 24 + 222 % 200 = 46.
    const GenDrawing g = RandomDrawing(seed, 24 + static_cast<int32_t>((seed * 37) % 200));
    const corner::Drawing d = EngineDrawing(g);
    LocalOptions o;
    // The cast relies on the three directions having the values 0, 1 and 2. As the threads cycle
    // by 4, the 240 seeds go through all 12 pairs of direction and thread count, 20 times each.
    o.direction = static_cast<LocalDirection>(seed % 3);
    o.threads = 1 + static_cast<int32_t>(seed % 4);
    const std::vector<LineOutcome> got = LocalSearch(d, g.ll, o).DecideAll();
    ASSERT_EQ(Diff(got, LocalReference(d, g.ll, o)), "") << "seed " << seed << " (" << g.name << ")";
    changed += Changed(got);
  }
  EXPECT_GT(changed, 5000);
}

TEST(LocalSearch, OutcomesDoNotDependOnLineOrderOrThreads) {
  rooms::RoomOptions ro;
  ro.lines = 4000;
  ro.seed = 77;
  const rooms::RoomDrawing r = rooms::GenerateRooms(ro);
  LocalOptions one;
  one.threads = 1;
  const std::vector<LineOutcome> base = LocalSearch(r.drawing, 1, one).DecideAll();

  // The same lines in reverse order, with their file order carried along so
  // that ties break alike.
  corner::Drawing reversed = r.drawing;
  std::reverse(reversed.lines.begin(), reversed.lines.end());
  LocalOptions many;
  many.threads = 8;
  const size_t n = reversed.lines.size();
  // Line i of the reversed drawing was line n - 1 - i, and that old index becomes its order.
  // Without it a tie could go to the other partner.
  for (size_t i = 0; i < n; ++i) many.lineOrder.push_back(n - 1 - i);
  std::vector<LineOutcome> got = LocalSearch(reversed, 1, many).DecideAll();
  // Puts the outcomes back so that got[i] and base[i] concern the same line. The partner indices
  // inside them still count in the reversed drawing.
  std::reverse(got.begin(), got.end());
  for (size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(got[i].end[k].verdict, base[i].end[k].verdict) << "line " << i;
      ASSERT_TRUE(SameBits(got[i].end[k].x, base[i].end[k].x)) << "line " << i;
      ASSERT_TRUE(SameBits(got[i].end[k].y, base[i].end[k].y)) << "line " << i;
      // Only line indices need mapping, as circles and arcs were not reversed: partner 0 in base
      // is n - 1 here.
      if (got[i].end[k].kind == PartnerKind::Line) {
        ASSERT_EQ(static_cast<size_t>(got[i].end[k].index), n - 1 - static_cast<size_t>(base[i].end[k].index));
      }
    }
  }
}

TEST(LocalSearch, RoomDrawingsCloseOnTheirTrueCorners) {
  rooms::RoomOptions ro;
  ro.lines = 1000;
  const rooms::RoomDrawing r = rooms::GenerateRooms(ro);
  const std::vector<Segment> result = Cornered(r.drawing, rooms::kRoomLength);
  const rooms::TruthScore s = rooms::Score(r, result);
  // Tolerates one miss in a thousand and prints the counts behind the share when it fails.
  EXPECT_GE(s.EndShare(), 0.999) << s.endsRight << " of " << s.ends;
  EXPECT_GE(s.LineShare(), 0.999) << s.linesRight << " of " << s.lines;
  // Without the rule nothing is right but the ends drawn exactly.
  EXPECT_LT(rooms::Score(r, r.drawing.lines).EndShare(), 0.2);
}

}  // namespace
