// The literal corner search; see reference_corner.h.
#include "tests/reference/reference_corner.h"

#include <cmath>

#include "common/MyFunc.h"
#include "corner/literal.h"

namespace {

using corner::kAngleSlack;
using corner::kDistSlack;
using corner::kSpanTol;

// Nearest point so far for one end; index -1 means none yet. Kind 0 is a line, 1 a circle, 2 an
// arc, and index counts within that kind's own list.
struct Best {
  int32_t kind = -1;
  int32_t index = -1;
  double dist = 0;
  double x = 0, y = 0;
};

}  // namespace

bool ReferenceLineCorner(corner::Drawing& d, double ll, int32_t index) {
  corner::Segment& line = d.lines[static_cast<size_t>(index)];
  const double ax = line.x1, ay = line.y1, bx = line.x2, by = line.y2;
  Best first, second;
  auto offer = [&](int32_t kind, int32_t i, double px, double py) {
    const double dA = Dist2P(ax, ay, px, py);
    // The strict comparison keeps the earlier offer on a tie, so lines win over circles and
    // circles over arcs, and lower indices over higher.
    if (first.index == -1 || first.dist > dA) first = {kind, i, dA, px, py};
    const double dB = Dist2P(bx, by, px, py);
    if (second.index == -1 || second.dist > dB) second = {kind, i, dB, px, py};
  };

  const int32_t lines = static_cast<int32_t>(d.lines.size());
  for (int32_t i = 0; i < lines; ++i) {
    if (i == index) continue;
    const corner::Segment& c = d.lines[static_cast<size_t>(i)];
    if (!c.partner) continue;
    double px, py;
    if (CrossLineLine(ax, ay, bx, by, c.x1, c.y1, c.x2, c.y2, px, py) == 0) continue;
    offer(0, i, px, py);
  }
  const int32_t circles = static_cast<int32_t>(d.circles.size());
  for (int32_t i = 0; i < circles; ++i) {
    const corner::Circle& c = d.circles[static_cast<size_t>(i)];
    if (!c.partner) continue;
    double x1, y1, x2, y2;
    const int r = CrossLineCircle(ax, ay, bx, by, c.cx, c.cy, c.r, x1, y1, x2, y2);
    if (r == 0) continue;
    offer(1, i, x1, y1);
    if (r == 2) offer(1, i, x2, y2);
  }
  const int32_t arcs = static_cast<int32_t>(d.arcs.size());
  for (int32_t i = 0; i < arcs; ++i) {
    const corner::Arc& c = d.arcs[static_cast<size_t>(i)];
    if (!c.partner) continue;
    if (c.he == 0) continue;  // the ellipse intersection divides by the flatness
    const double s = NormDeg(c.sa);
    const double e = NormDeg(c.ea);
    // Degrees from start to end, across 0 if need be: sa = 350, ea = 10 gives -340, then 20. Equal
    // angles give 0, which means the full 360.
    double span = e - s;
    if (span < 0) span += 360;
    if (std::fabs(span) <= kSpanTol) span = 360;
    double x1, y1, x2, y2;
    int r;
    if (std::fabs(c.he - 1) <= kEqualTol) {  // circular
      r = CrossLineCircle(ax, ay, bx, by, c.cx, c.cy, c.r, x1, y1, x2, y2);
    } else {
      r = CrossLineEllipse(ax, ay, bx, by, c.cx, c.cy, c.r, c.he, c.ka / 180 * kPi, x1, y1, x2,
                           y2);
    }
    if (r == 0) continue;
    auto inRange = [&](double px, double py) {
      const double g = EllipseAngleDeg(px, py, c.cx, c.cy, c.r, c.he, c.ka);
      // Angle past the start: with s = 350, a point at 5 gives -345, then 15, inside a span of 20.
      // Without the tolerance a point a hair before the start would wrap to almost 360 and be
      // refused.
      double rel = g - s;
      if (std::fabs(rel) <= kEqualTol) {  // the start angle itself
        rel = 0;
      } else if (rel < 0) {
        rel += 360;
      }
      if (rel <= span + kAngleSlack) offer(2, i, px, py);
    };
    inRange(x1, y1);
    if (r != 1) inRange(x2, y2);
  }

  if (first.index == -1 && second.index == -1) return false;
  if (first.kind == second.kind && first.index == second.index) return false;
  if (first.index != -1 && second.index != -1 &&
      SamePoint(first.x, first.y, second.x, second.y)) {
    return false;
  }
  bool moved = false;
  double nx1 = ax, ny1 = ay, nx2 = bx, ny2 = by;
  // An end already on its nearest point stays put, and no farther point is tried instead. The
  // slack still admits a distance of exactly ll.
  if (first.index != -1 && first.dist > kDistSlack && first.dist <= ll + kDistSlack) {
    nx1 = first.x, ny1 = first.y, moved = true;
  }
  if (second.index != -1 && second.dist > kDistSlack && second.dist <= ll + kDistSlack) {
    nx2 = second.x, ny2 = second.y, moved = true;
  }
  if (SamePoint(nx1, ny1, nx2, ny2)) return false;
  line.x1 = nx1, line.y1 = ny1, line.x2 = nx2, line.y2 = ny2;
  return moved;
}

int32_t ReferenceBatch(corner::Drawing& d, double ll, int32_t count) {
  const int32_t all = static_cast<int32_t>(d.lines.size());
  const int32_t n = count < 0 || count > all ? all : count;
  int32_t changed = 0;
  // Lines are rewritten in place, so line j meets the moved ends of lines before it, and the order
  // affects the result.
  for (int32_t j = 0; j < n; ++j) changed += ReferenceLineCorner(d, ll, j) ? 1 : 0;
  return changed;
}
