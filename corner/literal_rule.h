// The literal rule, stated once: the host tool's corner search read as it is
// written. For the line being processed, every other line that is a partner,
// then every circle, then every arc offers its crossings with the processed
// line's infinite extension (its candidate points); each end of the line
// keeps the strictly nearest of them (the first offered wins a tie); from
// the two ends' nearest points the decision moves the ends within the length
// or keeps the line.
//
// The plain reference in tests/reference/ is a loop over these pieces; the
// indexed search (literal.h) finds the same nearest points faster and
// decides through the same DecideLine, so the two agree bit for bit. The
// view classifies a move onto an arc with the same arc range.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/MyFunc.h"
#include "corner/corner.h"

namespace corner {

// The rule's tolerances.
// Slack of the length limit and of the "already on its point" test.
inline constexpr double kDistSlack = 1e-12;
// An arc whose span (degrees) is at most this is a full turn.
inline constexpr double kSpanTol = 1e-12;
// Slack (degrees) of a crossing's angle beyond an arc's end angle.
inline constexpr double kAngleSlack = 1e-12;

// A line as CrossLineLine takes it: vertical when its ends' x differ by at
// most kEqualTol, else its slope and intercept as CrossLineLine computes
// them; and its first end.
struct LineShape {
  bool vertical = false;
  double mb = 0, cb = 0, x1 = 0, y1 = 0;
  static LineShape Of(const Segment& s) {
    LineShape r;
    r.x1 = s.x1, r.y1 = s.y1;
    r.vertical = std::fabs(s.x1 - s.x2) <= kEqualTol;
    if (!r.vertical) {
      r.mb = (s.y2 - s.y1) / (s.x2 - s.x1);
      r.cb = s.y1 - r.mb * s.x1;
    }
    return r;
  }
};

// The crossing of the processed line with a candidate line from their
// prepared shapes: CrossLineLine's point to the last bit, in its three cases (two vertical lines never
// cross). Slanted line (slope ma, intercept ca) and slanted candidate; false
// when the slopes are within kEqualTol (parallel):
inline bool CrossSlanted(double ma, double ca, double mb, double cb, double& x, double& y) {
  const double den = ma - mb;
  if (std::fabs(den) <= kEqualTol) return false;
  x = (cb - ca) / den;
  y = ma * x + ca;
  return true;
}
// Slanted line (slope ma, first end ax1, ay1) and vertical candidate at bx1:
inline double CrossVerticalY(double ma, double ax1, double ay1, double bx1) { return (bx1 - ax1) * ma + ay1; }
// Vertical line at ax1 and slanted candidate (slope mb, first end bx1, by1):
inline double CrossFromVerticalY(double ax1, double mb, double bx1, double by1) { return (ax1 - bx1) * mb + by1; }

// The crossing of line q with candidate p; false when they do not cross.
inline bool CrossLines(const LineShape& q, const LineShape& p, double& x, double& y) {
  if (q.vertical) {
    if (p.vertical) return false;
    x = q.x1;
    y = CrossFromVerticalY(q.x1, p.mb, p.x1, p.y1);
    return true;
  }
  if (p.vertical) {
    x = p.x1;
    y = CrossVerticalY(q.mb, q.x1, q.y1, p.x1);
    return true;
  }
  return CrossSlanted(q.mb, q.cb, p.mb, p.cb, x, y);
}

// The candidate points a partner offers the processed line, in their offer
// order: a count and the points, and which of the partner's two crossings
// each is (for the order of ties).
struct CandidatePoints {
  int32_t count = 0;
  double x[2] = {0, 0}, y[2] = {0, 0};
  int32_t second[2] = {0, 0};
};

// A line partner's point: CrossLineLine's crossing of the two infinite
// lines whatever its segment test says, none when they are parallel. The
// search takes the same doubles from the prepared shapes (CrossLines, without
// the segment test's cost).
inline CandidatePoints LinePoints(const Segment& line, const Segment& partner) {
  CandidatePoints c;
  if (CrossLineLine(line.x1, line.y1, line.x2, line.y2, partner.x1, partner.y1, partner.x2, partner.y2, c.x[0],
                    c.y[0]) != 0) {
    c.count = 1;
  }
  return c;
}

// A circle or an arc as the rule intersects it: as a circle (CrossLineCircle)
// when it is one or its flatness is within kEqualTol of 1, else as an
// ellipse (CrossLineEllipse with the tilt in radians); an arc's range is its
// start and counter-clockwise span in degrees.
struct PreparedRound {
  int32_t kind = 1;         // 1 circle, 2 arc (PartnerKind)
  double cx = 0, cy = 0, r = 0, he = 1, ka = 0;
  double tilt = 0;          // ka / 180 * pi, as handed to CrossLineEllipse
  double start = 0, span = 360;
  bool circular = true;
  bool offers = true;       // false: an arc of flatness 0, which the ellipse formulas cannot take

  static PreparedRound OfCircle(const Circle& c);
  static PreparedRound OfArc(const Arc& a);
  // Whether a crossing (px, py) lies within the arc's range (a circle: always).
  bool InRange(double px, double py) const;
};

// An arc's range from its angles (degrees): the start normalised, the span
// counter-clockwise from it, a span within kSpanTol of zero a full turn
// (`full`, when given, tells that case).
void ArcRange(double sa, double ea, double& start, double& span, bool* full = nullptr);

// The processed line's crossings with a circle or an arc. A circle offers its
// second point only when the line crosses it twice; an arc any crossing in
// its range, its second for any result other than a touch.
CandidatePoints RoundPoints(const PreparedRound& p, double ax, double ay, double bx, double by);

// The order of offers: lines by index, then circles, then arcs, each with its
// first crossing before its second. A point found out of order wins a tie
// when its order is lower (Ranks), which is the literal rule's "strictly
// nearer replaces".
inline uint64_t LineOrder(int32_t i) { return static_cast<uint64_t>(i); }
inline uint64_t RoundOrder(int32_t kind, int32_t i, int32_t second) {
  return (static_cast<uint64_t>(kind) << 40) | (static_cast<uint64_t>(i) << 1) |
         static_cast<uint64_t>(second);
}
// Whether a point at distance d and order `order` replaces the best so far.
inline bool Ranks(double d, uint64_t order, double bestD, uint64_t bestOrder) {
  return d < bestD || (d == bestD && order < bestOrder);
}

// One end's nearest point (index -1: none).
struct EndPoint {
  int32_t kind = -1, index = -1;
  double dist = 0, x = 0, y = 0;
  bool Found() const { return index != -1; }
};

// The nearest point of one end among points offered in the literal order:
// a point replaces the one kept only when strictly nearer.
struct EndNearest {
  double ex = 0, ey = 0;
  EndPoint best;
  void Offer(int32_t kind, int32_t index, double px, double py) {
    const double d = Dist2P(ex, ey, px, py);
    if (best.index == -1 || best.dist > d) best = {kind, index, d, px, py};
  }
};

// The decision of a line (as it is: `line`) from its ends' nearest points,
// with the length ll. The line is kept when neither end has a point, when
// both points lie on one entity or coincide; otherwise each end within the
// length that is not on its point yet moves there, unless the moved ends
// would coincide. True when the line changes; its new ends are then in
// `to`. `out`, when given, receives each end's point and verdict.
bool DecideLine(const Segment& line, const EndPoint& first, const EndPoint& second, double ll, Segment& to,
                LineOutcome* out);

// The outcome of a line none of whose ends can move (every point found lies
// beyond the length or within kDistSlack): each end's own verdict.
void UnmovedOutcome(const Segment& line, const EndPoint& first, const EndPoint& second, LineOutcome& out);

}  // namespace corner
