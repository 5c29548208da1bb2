// Generated drawings; see drawing_gen.h.
#include "tests/reference/drawing_gen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/MyFunc.h"
#include "exchange/JwwGaibu.h"
#include "math/exact_math.h"

namespace {

// The exact sin and cos (math/), the same on every target, so that a seed gives
// the same drawing everywhere.
using math::ExactCos;
using math::ExactSin;

// Capacity the store's lists have after the reader added `count` records.
size_t StoreCapacity(size_t count) { return (count + 999) / 1000 * 1000; }

// Rotates (x, y) in place about (ox, oy), counterclockwise with y pointing up: 90 degrees about
// (0, 0) takes (1, 0) to (0, 1) within rounding. Both offsets are read before x is overwritten,
// since y needs the old x.
void Rotate(double angleDeg, double ox, double oy, double& x, double& y) {
  const double a = angleDeg * kPi / 180;
  const double c = ExactCos(a), s = ExactSin(a);
  const double rx = x - ox, ry = y - oy;
  x = ox + c * rx - s * ry;
  y = oy + s * rx + c * ry;
}

}  // namespace

// Each call advances the state by one fixed step and returns a scrambled copy of it. Unsigned
// arithmetic wraps by definition, so the sequence depends on the seed alone. Adding, removing or
// reordering a draw in a generator changes everything drawn after it.
uint64_t GenRng::Next() {
  uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double GenRng::Uniform(double lo, double hi) {
  // The top 53 bits times 2^-53 give a u in [0, 1) that a double holds exactly, so no rounding can
  // lift it to 1.
  const double u = static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
  return lo + (hi - lo) * u;
}

// For n <= 1 the answer is 0 and no number is drawn, so the state does not move.
int32_t GenRng::Int(int32_t n) { return n <= 1 ? 0 : static_cast<int32_t>(Next() % static_cast<uint64_t>(n)); }

// Takes one draw whatever p is. With p = 0 the result is never true and with p = 1 it always is,
// because u lies in [0, 1).
bool GenRng::Chance(double p) { return Uniform(0, 1) < p; }

// Replaces the three lists and their counts. The lists are padded with default records to a
// multiple of 1000 (1 line gives 1000 slots, 1001 give 2000, none gives 0), so EntLineN, EntCircN
// and EntArcN, not the list sizes, tell how many records are real. The name and ll are not copied.
void FillStore(TJGdata& jg, const GenDrawing& d) {
  jg.EntLineN = static_cast<int32_t>(d.lines.size());
  jg.EntLine.assign(StoreCapacity(d.lines.size()), TJwwEntLine{});
  for (size_t i = 0; i < d.lines.size(); ++i) {
    TJwwEntLine& l = jg.EntLine[i];
    l.x1 = d.lines[i].x1, l.y1 = d.lines[i].y1, l.x2 = d.lines[i].x2, l.y2 = d.lines[i].y2;
    l.att.Attr = d.lines[i].attr;
    l.att.Col = 1 + static_cast<int32_t>(i % 9);
  }
  jg.EntCircN = static_cast<int32_t>(d.circles.size());
  jg.EntCirc.assign(StoreCapacity(d.circles.size()), TJwwEntCircle{});
  for (size_t i = 0; i < d.circles.size(); ++i) {
    TJwwEntCircle& c = jg.EntCirc[i];
    c.cx = d.circles[i].cx, c.cy = d.circles[i].cy, c.cr = d.circles[i].cr;
    c.att.Attr = d.circles[i].attr;
  }
  jg.EntArcN = static_cast<int32_t>(d.arcs.size());
  jg.EntArc.assign(StoreCapacity(d.arcs.size()), TJwwEntArc{});
  for (size_t i = 0; i < d.arcs.size(); ++i) {
    TJwwEntArc& a = jg.EntArc[i];
    const GenArc& g = d.arcs[i];
    a.cx = g.cx, a.cy = g.cy, a.cr = g.cr, a.sa = g.sa, a.ea = g.ea, a.he = g.he, a.ka = g.ka;
    a.att.Attr = g.attr;
  }
}

// Entities keep their order, so index i here is index i in the GenDrawing and in the lists
// FillStore fills. ll is not carried over, so a caller has to pass it on separately.
corner::Drawing EngineDrawing(const GenDrawing& d) {
  auto partner = [](int32_t attr) { return (attr & kAttrNoCornerPartner) == 0; };
  corner::Drawing e;
  for (const GenLine& l : d.lines) e.lines.push_back({l.x1, l.y1, l.x2, l.y2, partner(l.attr)});
  for (const GenCircle& c : d.circles) e.circles.push_back({c.cx, c.cy, c.cr, partner(c.attr)});
  for (const GenArc& a : d.arcs) {
    e.arcs.push_back({a.cx, a.cy, a.cr, a.sa, a.ea, a.he, a.ka, partner(a.attr)});
  }
  return e;
}

void AddRectGrid(GenDrawing& d, GenRng& rng, const GridOptions& o) {
  // A positive gap pulls an end back from its corner, a negative one pushes it past, and 0 leaves
  // it there exactly.
  auto gap = [&]() {
    if (rng.Chance(o.exactShare)) return 0.0;
    return rng.Uniform(-o.maxGap, o.maxGap);
  };
  for (int32_t r = 0; r < o.rows; ++r) {
    // Drawn once per row, and also when alignedRows is off and the value goes unused.
    const double rowH = rng.Uniform(0.3, 0.8) * o.pitch;
    for (int32_t c = 0; c < o.cols; ++c) {
      double bx = c * o.pitch, by = r * o.pitch, w, h;
      if (o.alignedRows) {
        // Equal widths on an unjittered pitch put the left and right sides of a column on common
        // lines too, not only the tops and bottoms of a row.
        w = o.pitch * 0.7;
        h = rowH;
      } else {
        // Jitter of up to 0.2 plus a size of up to 0.75 keeps a rectangle within 0.95 of its cell.
        // On a pitch of 10 that leaves 0.5, so an overshoot of 0.6 can still reach into the next
        // cell.
        bx += rng.Uniform(0, 0.2) * o.pitch;
        by += rng.Uniform(0, 0.2) * o.pitch;
        w = rng.Uniform(0.2, 0.75) * o.pitch;
        h = rng.Uniform(0.2, 0.75) * o.pitch;
      }
      // Corners run counterclockwise from the lower left, so even k are the horizontal sides and
      // odd k the vertical ones, which the test on k % 2 below relies on.
      const double px[4] = {bx, bx + w, bx + w, bx};
      const double py[4] = {by, by, by + h, by + h};
      for (int k = 0; k < 4; ++k) {
        double ax = px[k], ay = py[k], qx = px[(k + 1) % 4], qy = py[(k + 1) % 4];
        const double len = std::hypot(qx - ax, qy - ay);
        const double ux = (qx - ax) / len, uy = (qy - ay) / len;
        const double g1 = gap(), g2 = gap();
        // A side from (0, 0) to (7, 0) with g1 = 0.5 and g2 = -0.2 becomes (0.5, 0) to (7.2, 0).
        double x1 = ax + ux * g1, y1 = ay + uy * g1, x2 = qx - ux * g2, y2 = qy - uy * g2;
        if (k % 2 == 0) {  // horizontal sides keep their y exactly
          y1 = ay, y2 = qy;
        } else {
          x1 = ax, x2 = qx;
        }
        // Reverses about a third of the sides, so either end of a line may be the one at a given
        // corner.
        if (rng.Chance(0.3)) std::swap(x1, x2), std::swap(y1, y2);
        x1 += o.x0, x2 += o.x0, y1 += o.y0, y2 += o.y0;
        // The shift comes first because Rotate turns about the shifted origin. Skipping angle 0
        // spares the sides another rounding, so they stay exactly horizontal or vertical.
        if (o.angleDeg != 0) {
          Rotate(o.angleDeg, o.x0, o.y0, x1, y1);
          Rotate(o.angleDeg, o.x0, o.y0, x2, y2);
        }
        d.lines.push_back({x1, y1, x2, y2});
      }
    }
  }
}

// Only the start point is confined to the box; the other end may lie up to maxLen outside it.
void AddRandomLines(GenDrawing& d, GenRng& rng, int32_t n, double x0, double y0, double w, double h,
                    double maxLen, double steepShare, double nearVerticalShare) {
  static const double kDx[] = {0, 1e-11, -5e-11, 1e-10, -1e-10, 1.0000001e-10, 2e-10, -1e-9, 3e-8};
  for (int32_t i = 0; i < n; ++i) {
    const double x = x0 + rng.Uniform(0, w), y = y0 + rng.Uniform(0, h);
    const double len = rng.Uniform(0.05, 1) * maxLen;
    double a;
    // One draw picks the class by bands. With shares 0.3 near-vertical and 0.5 steep, 0.2 is
    // near-vertical, 0.6 steep and 0.9 takes any direction.
    const double pick = rng.Uniform(0, 1);
    if (pick < nearVerticalShare) {
      // The argument of Int has to match the number of entries in kDx.
      const double dx = kDx[rng.Int(9)];
      d.lines.push_back({x, y, x + dx, y + (rng.Chance(0.5) ? len : -len)});
      continue;
    }
    if (pick < nearVerticalShare + steepShare) {
      a = 90 + rng.Uniform(-5, 5);
    } else {
      a = rng.Uniform(0, 360);
    }
    const double r = a * kPi / 180;
    d.lines.push_back({x, y, x + len * ExactCos(r), y + len * ExactSin(r)});
  }
}

void AddCircles(GenDrawing& d, GenRng& rng, int32_t n, double x0, double y0, double w, double h,
                double rmin, double rmax) {
  for (int32_t i = 0; i < n; ++i) {
    // A braced list is evaluated left to right, so x, y and radius take their draws in a fixed
    // order. Ordinary function arguments would not guarantee that.
    d.circles.push_back({x0 + rng.Uniform(0, w), y0 + rng.Uniform(0, h), rng.Uniform(rmin, rmax)});
  }
}

void AddArcs(GenDrawing& d, GenRng& rng, int32_t n, double x0, double y0, double w, double h,
             double rmin, double rmax, double ellipticShare) {
  for (int32_t i = 0; i < n; ++i) {
    // he = 1 and ka = 0 describe an untilted circular arc, which stays so unless changed below.
    GenArc a{x0 + rng.Uniform(0, w), y0 + rng.Uniform(0, h), rng.Uniform(rmin, rmax), 0, 0, 1, 0};
    const double kind = rng.Uniform(0, 1);
    if (kind < 0.1) {
      a.sa = a.ea = rng.Chance(0.5) ? 0 : rng.Uniform(0, 360);  // full
    } else if (kind < 0.15) {
      a.sa = 0, a.ea = 360;
    } else {
      // Starts range over three turns, so negative angles and end angles beyond 360 (up to 1020)
      // occur.
      a.sa = rng.Uniform(-360, 720);
      a.ea = a.sa + rng.Uniform(10, 300);
      // Snaps to a quarter on the axes: a start of 130 rounds to 90 and the arc runs from 90 to
      // 180.
      if (rng.Chance(0.2)) a.sa = std::round(a.sa / 90) * 90, a.ea = a.sa + 90;
    }
    // Independent of the range chosen above, so full arcs can become elliptic or tilted as well.
    if (rng.Chance(ellipticShare)) {
      a.he = rng.Uniform(0.2, 0.95);
      a.ka = rng.Uniform(-180, 180);
    } else if (rng.Chance(0.2)) {
      a.ka = rng.Uniform(0, 90);  // a tilted circular arc: range measured in its frame
    }
    d.arcs.push_back(a);
  }
}

// Overwrites attr instead of adding bits to it. Entities added later stay unmarked, so it belongs
// after the other generators.
void MarkSome(GenDrawing& d, GenRng& rng, double share) {
  static const int32_t kMarks[] = {1, 2, 4, 5, 8, 16};
  for (auto& l : d.lines) if (rng.Chance(share)) l.attr = kMarks[rng.Int(6)];
  for (auto& c : d.circles) if (rng.Chance(share)) c.attr = kMarks[rng.Int(6)];
  for (auto& a : d.arcs) if (rng.Chance(share)) a.attr = kMarks[rng.Int(6)];
}

void AddNearParallelSteep(GenDrawing& d, GenRng& rng, int32_t n, double cx, double cy) {
  for (int32_t i = 0; i < n; ++i) {
    // Slopes of about 1e3 .. 1e9, differing in their last digits.
    const double slope = std::pow(10.0, rng.Uniform(3, 9)) * (rng.Chance(0.5) ? 1 : -1);
    // Every line rises by 2, so a slope of 1000 gives dx = 0.002 and one of 1e9 gives 2e-9.
    const double dx = 2.0 / slope * (1 + rng.Uniform(-1e-9, 1e-9));
    const double x = cx + rng.Uniform(-1, 1) * 1e-3, y = cy + rng.Uniform(-2, 2);
    d.lines.push_back({x, y, x + dx, y + 2});
  }
}

// The rays start 0.05 to 0.6 away from the centre, so they do not meet there but their extensions
// do. A len above 1.2 keeps the outer end beyond the inner one.
void AddStar(GenDrawing& d, GenRng& rng, int32_t n, double cx, double cy, double len) {
  for (int32_t i = 0; i < n; ++i) {
    // Multiples of 15 degrees repeat after 24 steps, so rays 2 and 26 can lie on the same line
    // through the centre.
    const double a = rng.Chance(0.3) ? i * 15.0 : rng.Uniform(0, 180);
    const double r = a * kPi / 180, c = ExactCos(r), s = ExactSin(r);
    const double g1 = rng.Uniform(0.05, 0.6), g2 = rng.Uniform(0.5, 1) * len;
    d.lines.push_back({cx + c * g1, cy + s * g1, cx + c * g2, cy + s * g2});
  }
}

void AddTieLattice(GenDrawing& d, GenRng& rng, int32_t n, double x0, double y0) {
  for (int32_t i = 0; i < n; ++i) {
    // From origin (0, 0) the coordinates stay at 9 or below, where doubles are about 2e-15 apart,
    // so offsets as small as 4e-13 survive the additions.
    const double x = x0 + rng.Int(8), y = y0 + rng.Int(8);
    const int kind = rng.Int(6);
    // Ends 0.5 (= ll) short of the lattice lines, exactly on them, or just
    // beyond the slack.
    static const double kOff[] = {0.5, 0, 0.25, 0.5 + 4e-13, 0.5 + 4e-12, 1};
    // o1 shortens the start and o2 the end of a span of 2. Kind 4 at (3, 1) with o1 = 0.5 and o2 =
    // 0 runs from (3.5, 1.5) to (5, 3). Two offsets of 1 give a line of length zero.
    const double o1 = kOff[rng.Int(6)], o2 = kOff[rng.Int(6)];
    if (kind < 2) {
      d.lines.push_back({x + o1, y, x + 2 - o2, y});
    } else if (kind < 4) {
      d.lines.push_back({x, y + o1, x, y + 2 - o2});
    } else if (kind == 4) {
      d.lines.push_back({x + o1, y + o1, x + 2 - o2, y + 2 - o2});
    } else {
      d.lines.push_back({x + o1, y + 2 - o1, x + 2 - o2, y + o2});
    }
  }
}

void AddNearVertical(GenDrawing& d, GenRng& rng, int32_t n, double x0, double y0) {
  static const double kDx[] = {0, -0.0, 9.9e-11, 1e-10, 1.0000000001e-10, 1.1e-10, 5e-10, -2e-10,
                               1e-8};
  for (int32_t i = 0; i < n; ++i) {
    // Only five columns, 0.5 apart, so many lines share nearly the same x.
    const double x = x0 + rng.Int(5) * 0.5, y = y0 + rng.Uniform(-3, 3);
    const double dx = kDx[rng.Int(9)];
    d.lines.push_back({x, y, x + dx, y + rng.Uniform(0.5, 4)});
    if (rng.Chance(0.5)) {  // a crossing shallow partner
      const double yy = y0 + rng.Uniform(-3, 3);
      d.lines.push_back({x0 - 3, yy, x0 + 3, yy + rng.Uniform(-0.01, 0.01)});
    }
  }
}

// Needs circles or arcs in the drawing beforehand and adds nothing without them. An arc counts as
// the full circle of radius cr: its range, he and ka are ignored.
void AddTangents(GenDrawing& d, GenRng& rng, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    double cx, cy, r;
    if (!d.circles.empty() && (d.arcs.empty() || rng.Chance(0.5))) {
      const GenCircle& c = d.circles[static_cast<size_t>(rng.Int(static_cast<int32_t>(d.circles.size())))];
      cx = c.cx, cy = c.cy, r = c.cr;
    } else if (!d.arcs.empty()) {
      const GenArc& a = d.arcs[static_cast<size_t>(rng.Int(static_cast<int32_t>(d.arcs.size())))];
      cx = a.cx, cy = a.cy, r = a.cr;
    } else {
      return;
    }
    const int kind = rng.Int(4);
    const double g = rng.Uniform(0.05, 0.5);
    if (kind == 0) {  // tangent at the top
      // For centre (0, 0), r = 2 and g = 0.1 the line runs from (-2.1, 2) to (1, 2), with the
      // touching point (0, 2) inside it.
      d.lines.push_back({cx - r - g, cy + r, cx + r * 0.5, cy + r});
    } else if (kind == 1) {  // just outside the tangency grid
      d.lines.push_back({cx + r + 1e-9, cy - r - g, cx + r + 1e-9, cy});
    } else if (kind == 2) {  // through the centre, ends near the circle
      d.lines.push_back({cx - r + g, cy, cx + r - g * 0.5, cy});
    } else {  // a chord stopping short of the circle
      // With r = 5 and g = 0.3 the upper end is 3.3 above the centre, while the circle crosses
      // this x at about 4.33.
      d.lines.push_back({cx - r * 0.5, cy + r * 0.6 + g, cx - r * 0.5, cy + r * 0.2});
    }
  }
}

// ll scales along so that gaps keep their ratio to it. Angles and he do not change under a uniform
// scale and shift. scale has to be positive, or radii and ll lose their sign, and entities added
// afterwards are not moved.
void Transform(GenDrawing& d, double scale, double dx, double dy) {
  for (auto& l : d.lines) {
    l.x1 = l.x1 * scale + dx, l.y1 = l.y1 * scale + dy;
    l.x2 = l.x2 * scale + dx, l.y2 = l.y2 * scale + dy;
  }
  for (auto& c : d.circles) c.cx = c.cx * scale + dx, c.cy = c.cy * scale + dy, c.cr *= scale;
  for (auto& a : d.arcs) a.cx = a.cx * scale + dx, a.cy = a.cy * scale + dy, a.cr *= scale;
  d.ll *= scale;
}

void ShuffleLines(GenDrawing& d, GenRng& rng) {
  // Swaps each position, from the last down, with a random one at or before it. Marks travel with
  // their lines; circles and arcs keep their order.
  for (size_t i = d.lines.size(); i > 1; --i) {
    std::swap(d.lines[i - 1], d.lines[static_cast<size_t>(rng.Int(static_cast<int32_t>(i)))]);
  }
}

GenDrawing RandomDrawing(uint64_t seed, int32_t lines) {
  // Multiplying by an odd number modulo 2^64 maps different seeds to different states.
  GenRng rng(seed * 0x2545F4914F6CDD1Dull + 17);
  GenDrawing d;
  // Taken from the seed and not from rng, so any 12 consecutive seeds cover every kind and seeds
  // 12 apart share one.
  const int kind = static_cast<int>(seed % 12);
  static const double kLl[] = {0.3, 1, 1, 2.5, 10};
  d.ll = kLl[rng.Int(5)];
  // A rectangle has 4 lines: 400 lines give side 10, and 50 give side 3, hence 36 lines. Very
  // small counts still get one rectangle.
  const int32_t side = std::max(1, static_cast<int32_t>(std::sqrt(lines / 4.0)));
  GridOptions g;
  g.rows = side, g.cols = side;
  const double ext = side * g.pitch;
  switch (kind) {
    case 0:
      d.name = "grid";
      AddRectGrid(d, rng, g);
      break;
    case 1:
      d.name = "aligned grid";
      g.alignedRows = true;
      AddRectGrid(d, rng, g);
      break;
    case 2:
      d.name = "rotated grid";
      g.angleDeg = rng.Chance(0.2) ? 45 : rng.Uniform(-90, 90);
      g.alignedRows = rng.Chance(0.5);
      g.x0 = rng.Uniform(-50, 50), g.y0 = rng.Uniform(-50, 50);
      AddRectGrid(d, rng, g);
      break;
    case 3:
      d.name = "random lines, circles, arcs";
      AddRandomLines(d, rng, lines, 0, 0, ext, ext, ext / 3, 0.15, 0.1);
      AddCircles(d, rng, lines / 8, 0, 0, ext, ext, 0.5, ext / 4);
      AddArcs(d, rng, lines / 8, 0, 0, ext, ext, 0.5, ext / 4, 0.5);
      break;
    case 4:
      d.name = "mixed with marks";
      // Half the rows leave room for the loose lines: for 400 lines, 200 in the grid, 133 random
      // and 40 from AddTangents.
      g.rows = std::max(1, side / 2);
      AddRectGrid(d, rng, g);
      AddRandomLines(d, rng, lines / 3, 0, 0, ext, ext, 8, 0.2, 0.1);
      AddCircles(d, rng, lines / 10, 0, 0, ext, ext, 0.3, 6);
      AddArcs(d, rng, lines / 10, 0, 0, ext, ext, 0.3, 6, 0.5);
      AddTangents(d, rng, lines / 10);
      MarkSome(d, rng, 0.15);
      break;
    case 5:
      d.name = "steep, star, near-vertical";
      AddNearParallelSteep(d, rng, lines / 3, 3, 2);
      AddStar(d, rng, lines / 3, rng.Uniform(-5, 5), rng.Uniform(-5, 5), 6);
      AddNearVertical(d, rng, lines / 4, 0, 0);
      AddRandomLines(d, rng, lines / 8, -6, -6, 12, 12, 12, 0.5, 0.3);
      break;
    case 6:
      d.name = "tie lattice";
      // Replaces the ll drawn above, because the offsets of AddTieLattice are built around 0.5.
      d.ll = 0.5;
      AddTieLattice(d, rng, lines, 0, 0);
      if (rng.Chance(0.5)) AddCircles(d, rng, 4, 1, 1, 6, 6, 0.5, 2);
      break;
    case 7:
      d.name = "tangents";
      AddCircles(d, rng, lines / 6, 0, 0, ext, ext, 0.5, 5);
      AddArcs(d, rng, lines / 6, 0, 0, ext, ext, 0.5, 5, 0.4);
      AddTangents(d, rng, lines);
      AddRandomLines(d, rng, lines / 4, 0, 0, ext, ext, 10, 0.2, 0.05);
      break;
    case 8: {
      d.name = "huge coordinates";
      g.rows = std::max(1, side / 2);
      AddRectGrid(d, rng, g);
      AddRandomLines(d, rng, lines / 3, 0, 0, ext, ext, 8, 0.2, 0.1);
      AddArcs(d, rng, lines / 10, 0, 0, ext, ext, 0.3, 6, 0.5);
      static const double kOffs[] = {1e6, 1e9, -3e11, 5e13};
      const double off = kOffs[rng.Int(4)];
      // Comes after the generators so that everything moves together. Near 5e13 doubles are 1/128
      // apart, so at scale 1 the gaps are rounded to that step.
      Transform(d, rng.Chance(0.3) ? 1e3 : 1, off, -off * 0.7);
      break;
    }
    case 9:
      d.name = "tiny coordinates";
      AddRectGrid(d, rng, g);
      AddCircles(d, rng, lines / 10, 0, 0, ext, ext, 0.3, 6);
      AddStar(d, rng, lines / 4, ext / 2, ext / 2, 4);
      Transform(d, rng.Chance(0.5) ? 1e-6 : 1e-9, 0, rng.Uniform(-1, 1) * 1e-7);
      break;
    case 10: {
      d.name = "beyond the safe range";
      g.rows = std::max(1, side / 2);
      AddRectGrid(d, rng, g);
      AddRandomLines(d, rng, lines / 4, 0, 0, ext, ext, 8, 0.2, 0.1);
      AddArcs(d, rng, lines / 10, 0, 0, ext, ext, 0.3, 6, 0.3);
      if (rng.Chance(0.5)) {
        // Near 4e15 doubles are 0.5 apart, so x gaps collapse to multiples of 0.5 and tiny dx
        // values vanish.
        Transform(d, 1, 4e15, 0);
      } else {
        // Squaring 1e200 overflows a double to infinity, while the difference of 1e190 between the
        // ends is still represented.
        d.lines.push_back({1e200, 0, 1e200 + 1e190, 1e190});
        d.arcs.push_back({3, 3, 2, 0, 90, 1e-9, 10});
      }
      break;
    }
    default:
      d.name = "odd arcs";
      AddArcs(d, rng, lines / 3, 0, 0, ext, ext, 0.5, ext / 3, 0.5);
      // Every fifth arc gets a flatness outside the range AddArcs draws: zero, negative, above 1
      // or a hair away from 1.
      for (size_t i = 0; i < d.arcs.size(); i += 5) {
        static const double kHe[] = {0, -0.5, 1 + 5e-11, 1 - 2e-10, 1.5, -1};
        d.arcs[i].he = kHe[rng.Int(6)];
      }
      AddTangents(d, rng, lines / 2);
      AddRandomLines(d, rng, lines / 2, 0, 0, ext, ext, ext / 2, 0.2, 0.1);
      MarkSome(d, rng, 0.05);
      break;
  }
  if (rng.Chance(0.5)) ShuffleLines(d, rng);
  return d;
}

// For 100000 lines this makes 212 blocks (84800 lines) on a 15 by 15 layout, 15200 random lines,
// and 2500 circles and as many arcs. Nothing is shuffled, so lines stay grouped block by block.
GenDrawing BenchDrawing(int32_t lines, uint64_t seed) {
  GenRng rng(seed);
  GenDrawing d;
  d.name = "site plan";
  d.ll = 1;
  // Blocks of 10 x 10 rectangles (400 lines) on a square layout; 85 % of the
  // lines in grids, the rest random lines.
  const int32_t gridLines = lines * 85 / 100;
  const int32_t blocks = std::max(1, gridLines / 400);
  const int32_t perSide = std::max(1, static_cast<int32_t>(std::ceil(std::sqrt(blocks))));
  // A block spans 100, which leaves 10 between neighbours; rotated blocks swing about their corner
  // and can overlap others.
  const double blockPitch = 110;
  int32_t made = 0;
  for (int32_t b = 0; b < blocks; ++b) {
    GridOptions g;
    g.rows = 10, g.cols = 10;
    g.x0 = (b % perSide) * blockPitch, g.y0 = (b / perSide) * blockPitch;
    // On average a quarter of the blocks is aligned, a quarter rotated and half only jittered.
    const int kind = rng.Int(4);
    g.alignedRows = kind == 0;
    if (kind == 3) g.angleDeg = rng.Uniform(-60, 60);
    AddRectGrid(d, rng, g);
    made += 400;
  }
  const double ext = perSide * blockPitch;
  // One block is made even for small counts, so made can exceed lines; the max then asks for no
  // random lines.
  AddRandomLines(d, rng, std::max(0, lines - made), 0, 0, ext, ext, 30, 0.1, 0.02);
  AddCircles(d, rng, lines / 40, 0, 0, ext, ext, 0.5, 5);
  AddArcs(d, rng, lines / 40, 0, 0, ext, ext, 0.5, 5, 0.4);
  MarkSome(d, rng, 0.02);
  return d;
}
