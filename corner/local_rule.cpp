#include "corner/local_rule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "corner/plane.h"
#include "math/exact_math.h"

namespace corner {
namespace {

// Degrees to radians for the tilt and the arcs' angles: pi at full precision.
constexpr double kRadPerDegree = 3.14159265358979323846 / 180.0;

// Distance from a point to a segment as drawn.
double SegmentDistance(const Segment& s, double len, double px, double py) {
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  const double t = std::clamp(((px - s.x1) * dx + (py - s.y1) * dy) / (len * len), 0.0, 1.0);
  return Dist(px, py, s.x1 + t * dx, s.y1 + t * dy);
}


bool Before(const Segment& a, const Segment& b) {
  return std::tie(a.x1, a.y1, a.x2, a.y2) < std::tie(b.x1, b.y1, b.x2, b.y2);
}

// The crossing of the infinite lines through two segments, computed the same
// way whichever of the two asks (the lexicographically first one gives the
// line's parameter), so the two ends that close one corner get the same
// point. A coordinate of an axis-parallel line is taken as it stands, so
// corners of axis-parallel walls are exact.
// `scale` is the product of the two lengths.
bool CrossLines(const Segment& a, const Segment& b, double scale, double& x, double& y) {
  const bool aFirst = Before(a, b);
  const Segment& p = aFirst ? a : b;
  const Segment& q = aFirst ? b : a;
  const double rx = p.x2 - p.x1, ry = p.y2 - p.y1;
  const double wx = q.x2 - q.x1, wy = q.y2 - q.y1;
  const double denom = rx * wy - ry * wx;
  if (!(std::fabs(denom) > kLocalParallelSine * scale)) return false;
  const double t = ((q.x1 - p.x1) * wy - (q.y1 - p.y1) * wx) / denom;
  x = p.x1 + t * rx;
  y = p.y1 + t * ry;
  for (const Segment* s : {&p, &q}) {
    if (s->x1 == s->x2) x = s->x1;
    if (s->y1 == s->y2) y = s->y1;
  }
  return true;
}

LocalRule::PreparedCurve PrepareCurve(double r, double sa, double ea, double he, double ka,
                                      bool partial) {
  LocalRule::PreparedCurve p;
  if (!(r > 0) || !(he > 0) || !std::isfinite(r) || !std::isfinite(he)) return p;
  p.usable = true;
  p.rx = r;
  p.ry = r * he;
  if (ka != 0) {
    p.c = math::ExactCos(ka * kRadPerDegree);
    p.s = math::ExactSin(ka * kRadPerDegree);
  }
  if (partial) {
    p.start = NormalDegrees(sa);
    double span = NormalDegrees(ea) - p.start;
    if (span < 0) span += 360.0;
    // Equal start and end angles make a whole circle or ellipse.
    p.span = span == 0 ? 360.0 : span;
  }
  return p;
}

}  // namespace

LocalRule::LocalRule(const Drawing& drawing, double length, const LocalOptions& options)
    : d_(drawing), length_(length), options_(options) {
  const size_t nl = d_.lines.size(), nc = d_.circles.size(), na = d_.arcs.size();
  auto order = [](const std::vector<uint64_t>& given, size_t i, uint64_t fallback) {
    return i < given.size() ? given[i] : fallback;
  };
  lines_.resize(nl);
  for (size_t i = 0; i < nl; ++i) {
    const Segment& s = d_.lines[i];
    PreparedLine& p = lines_[i];
    p.len = Dist(s.x1, s.y1, s.x2, s.y2);
    if (!std::isfinite(p.len)) p.len = 0;
    const uint8_t free = i < options_.lineFreeEnds.size() ? options_.lineFreeEnds[i] : 3;
    p.back = (free & 1) ? length_ : 0;
    p.ahead = (free & 2) ? length_ : 0;
    p.order = order(options_.lineOrder, i, i);
  }
  circles_.resize(nc);
  for (size_t i = 0; i < nc; ++i) {
    const Circle& c = d_.circles[i];
    circles_[i] = PrepareCurve(c.r, 0, 0, 1, 0, false);
    circles_[i].order = order(options_.circleOrder, i, nl + i);
  }
  arcs_.resize(na);
  for (size_t i = 0; i < na; ++i) {
    const Arc& a = d_.arcs[i];
    PreparedCurve& p = arcs_[i];
    p = PrepareCurve(a.r, a.sa, a.ea, a.he, a.ka, true);
    p.order = order(options_.arcOrder, i, nl + nc + i);
    if (!p.usable || !(p.span < 360.0)) continue;
    // The end points, for the distance of an end to the arc as drawn.
    double xy[2][2];
    for (int k = 0; k < 2; ++k) {
      const double t = (p.start + (k ? p.span : 0)) * kRadPerDegree;
      const double u = p.rx * math::ExactCos(t), v = p.ry * math::ExactSin(t);
      xy[k][0] = a.cx + (u * p.c - v * p.s);
      xy[k][1] = a.cy + (u * p.s + v * p.c);
    }
    p.x0 = xy[0][0], p.y0 = xy[0][1], p.x1 = xy[1][0], p.y1 = xy[1][1];
  }
  closedWithin_ = options_.closedWithin >= 0 ? options_.closedWithin : 0;
  derived_ = !(options_.closedWithin >= 0);
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  auto add = [&](double x, double y, double r) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r)) return;
    x0 = std::min(x0, x - r), y0 = std::min(y0, y - r), x1 = std::max(x1, x + r), y1 = std::max(y1, y + r);
  };
  for (const Segment& s : d_.lines) add(s.x1, s.y1, 0), add(s.x2, s.y2, 0);
  for (const Circle& c : d_.circles) add(c.cx, c.cy, std::fabs(c.r));
  for (const Arc& a : d_.arcs) add(a.cx, a.cy, std::max(std::fabs(a.r), std::fabs(a.r * a.he)));
  if (x1 >= x0) size_ = std::max(x1 - x0, y1 - y0);
}

double LocalRule::TouchLine(const LocalQuery& q, int32_t i) const {
  if (i == q.line) return std::numeric_limits<double>::infinity();
  const Segment& s = d_.lines[static_cast<size_t>(i)];
  const PreparedLine& p = lines_[static_cast<size_t>(i)];
  if (!s.partner || !(p.len > 0)) return std::numeric_limits<double>::infinity();
  return SegmentDistance(s, p.len, q.ex, q.ey);
}

double LocalRule::TouchCircle(const LocalQuery& q, int32_t i) const {
  const Circle& c = d_.circles[static_cast<size_t>(i)];
  if (!c.partner) return std::numeric_limits<double>::infinity();
  return TouchCurve(q, c.cx, c.cy, circles_[static_cast<size_t>(i)]);
}

double LocalRule::TouchArc(const LocalQuery& q, int32_t i) const {
  const Arc& a = d_.arcs[static_cast<size_t>(i)];
  if (!a.partner) return std::numeric_limits<double>::infinity();
  return TouchCurve(q, a.cx, a.cy, arcs_[static_cast<size_t>(i)]);
}

// The end's point seen from the centre in the curve's own frame (the unit
// circle); its nearest point is taken along the ray from the centre (exact
// for a circle, within the flatness for an ellipse). Off an arc's range, the
// nearer of its end points.
double LocalRule::TouchCurve(const LocalQuery& q, double cx, double cy, const PreparedCurve& p) const {
  const double infinity = std::numeric_limits<double>::infinity();
  if (!p.usable) return infinity;
  const double dx = q.ex - cx, dy = q.ey - cy;
  const double ex = (dx * p.c + dy * p.s) / p.rx, ey = (dy * p.c - dx * p.s) / p.ry;
  const double rho = std::sqrt(ex * ex + ey * ey);
  double best = infinity;
  if (p.span < 360.0) best = std::min(Dist(q.ex, q.ey, p.x0, p.y0), Dist(q.ex, q.ey, p.x1, p.y1));
  if (!(rho > 0)) return std::min(best, std::min(p.rx, p.ry));
  if (p.span < 360.0) {
    const double angle = math::ExactAtan2(ey, ex) / kRadPerDegree;
    const double rel = NormalDegrees(angle - p.start);
    if (rel > p.span + kLocalArcAngleSlack && rel < 360.0 - kLocalArcAngleSlack) return best;
  }
  const double u = p.rx * ex / rho, v = p.ry * ey / rho;
  return std::min(best, Dist(q.ex, q.ey, cx + (u * p.c - v * p.s), cy + (u * p.s + v * p.c)));
}

double ClosedCap(double length, double size) {
  return std::min(kLocalClosedMaxShare * length, kLocalClosedMaxOfSize * size);
}

double ClosedDecidingBound(double length, double size) { return ClosedCap(length, size) * kLocalClosedWindow; }

double DeriveClosedWithin(std::vector<double> touches, double length, double size) {
  ClosedCounts counts;
  for (double t : touches) {
    if (t <= length) ++counts.inReach;
    if (t == 0) ++counts.exact;
  }
  return DeriveClosedWithin(std::move(touches), length, size, counts);
}

double DeriveClosedWithin(std::vector<double> touches, double length, double size, const ClosedCounts& counts) {
  const double cap = ClosedCap(length, size);
  // Only the distances up to a window above the cap can decide, with the
  // first one beyond them (the gap above the highest crowd): the others are
  // left out before the sort, which then sorts a few instead of every end.
  const double bound = ClosedDecidingBound(length, size);
  double firstBeyond = std::numeric_limits<double>::infinity();
  touches.erase(std::remove_if(touches.begin(), touches.end(),
                               [&](double t) {
                                 if (!(t > 0) || !(t <= length)) return true;
                                 if (!(t > bound)) return false;
                                 firstBeyond = std::min(firstBeyond, t);
                                 return true;
                               }),
                touches.end());
  if (firstBeyond <= length) touches.push_back(firstBeyond);
  std::sort(touches.begin(), touches.end());
  const auto count = [&](double above, double upTo) {
    return std::upper_bound(touches.begin(), touches.end(), upTo) -
           std::upper_bound(touches.begin(), touches.end(), above);
  };
  double crowdTop = 0;
  for (size_t i = touches.size(); i-- > 0;) {
    const double top = touches[i];
    if (!(top <= cap)) continue;
    const double next = i + 1 < touches.size() ? touches[i + 1] : length;
    if (next < kLocalClosedGapRatio * top) continue;
    const double below = static_cast<double>(count(top / kLocalClosedWindow, top));
    const double above = static_cast<double>(count(top, top * kLocalClosedWindow));
    if (below >= kLocalClosedDenseShare * above) {
      crowdTop = std::min(cap, std::sqrt(top * next));
      break;
    }
  }
  // Most ends in the crowd: a drawing drawn to its corners, whose other near
  // misses up to the cap are slips too (a move along the end's own line
  // would only rewrite them).
  const size_t crowd = counts.exact + static_cast<size_t>(std::upper_bound(touches.begin(), touches.end(), crowdTop) -
                                                          touches.begin());
  if (std::isfinite(cap) && counts.inReach > 0 &&
      static_cast<double>(crowd) >= kLocalClosedDrawnShare * static_cast<double>(counts.inReach)) {
    return cap;
  }
  return crowdTop;
}

// Powers of ten up to the decimals WrittenUnit looks at (each exact).
constexpr double kTens[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
static_assert(sizeof(kTens) / sizeof(kTens[0]) == kLocalWrittenMaxDecimals + 1);

// Whether x is given back exactly by d decimals. Below 2^50 the product is
// within a quarter of its integer, so the rounded product divided by the
// (exact) power of ten is the decimal as parsed.
bool WrittenWith(double x, int d) {
  const double p = kTens[d];
  return std::round(x * p) / p == x;
}

double WrittenUnit(double x, double y) {
  const double m = std::max(std::fabs(x), std::fabs(y));
  int most = kLocalWrittenMaxDecimals;
  while (most >= 0 && !(m * kTens[most] < 0x1p50)) --most;
  // A point written with d decimals is written with any more as well: one
  // test at the most decimals turns away nearly every full-precision point.
  if (most < 0 || !WrittenWith(x, most) || !WrittenWith(y, most)) return 0;
  for (int d = 0; d < most; ++d) {
    if (WrittenWith(x, d) && WrittenWith(y, d)) return kLocalWrittenUnits / kTens[d];
  }
  return kLocalWrittenUnits / kTens[most];
}

double LocalRule::ClosedAt(double x, double y, double len) const {
  double closed = std::max(closedWithin_, kLocalStaySlack * (std::fabs(x) + std::fabs(y) + len));
  if (derived_) closed = std::max(closed, std::min(ClosedCap(length_, size_), WrittenUnit(x, y)));
  return closed;
}

double LocalRule::ClosedAtMost(double x, double y, double len) const {
  if (!derived_) return ClosedAt(x, y, len);
  return std::max(ClosedCap(length_, size_), kLocalStaySlack * (std::fabs(x) + std::fabs(y) + len));
}

bool LocalRule::MakeQuery(int32_t line, int8_t end, LocalQuery& q) const {
  const Segment& s = d_.lines[static_cast<size_t>(line)];
  if (!(s.moveEnds & (1u << end))) return false;
  const double len = lines_[static_cast<size_t>(line)].len;
  if (!(len > 0)) return false;
  q.line = line;
  q.end = end;
  q.ex = end == 0 ? s.x1 : s.x2;
  q.ey = end == 0 ? s.y1 : s.y2;
  const double fx = end == 0 ? s.x2 : s.x1, fy = end == 0 ? s.y2 : s.y1;
  q.ux = (q.ex - fx) / len;
  q.uy = (q.ey - fy) / len;
  const double infinity = std::numeric_limits<double>::infinity();
  q.sMin = -len * (1 - kLocalMinKeptShare);
  q.sMax = infinity;
  if (options_.direction == LocalDirection::ExtendOnly) q.sMin = 0;
  if (options_.direction == LocalDirection::TrimOnly) q.sMax = 0;
  q.reach = length_ * (1 + kLocalLengthSlack);
  q.stay = kLocalStaySlack * (std::fabs(q.ex) + std::fabs(q.ey) + len);
  q.closed = ClosedAt(q.ex, q.ey, len);
  return true;
}

void LocalRule::Consider(const LocalQuery& q, double px, double py, uint64_t order, int8_t sub,
                         PartnerKind kind, int32_t i, LocalBest& best) const {
  const double dist = Dist(q.ex, q.ey, px, py);
  if (!(dist <= q.reach)) return;
  if (dist > q.stay) {
    const double s = (px - q.ex) * q.ux + (py - q.ey) * q.uy;
    if (s < q.sMin || s > q.sMax) return;
  }
  // Ties: the lower order, then the partner's point, then its kind and index
  // (so that the order in which partners are offered never matters).
  if (best.found && (dist > best.dist ||
                     (dist == best.dist && std::make_tuple(order, sub, static_cast<int8_t>(kind), i) >=
                                               std::make_tuple(best.order, best.sub,
                                                               static_cast<int8_t>(best.kind), best.index)))) {
    return;
  }
  best.found = true;
  best.dist = dist;
  best.order = order;
  best.sub = sub;
  best.x = px;
  best.y = py;
  best.kind = kind;
  best.index = i;
}

void LocalRule::OfferLine(const LocalQuery& q, int32_t i, LocalBest& best) const {
  if (i == q.line) return;
  const Segment& s = d_.lines[static_cast<size_t>(i)];
  const PreparedLine& p = lines_[static_cast<size_t>(i)];
  if (!s.partner || !(p.len > 0)) return;
  best.touch = std::min(best.touch, SegmentDistance(s, p.len, q.ex, q.ey));
  double x, y;
  const double scale = lines_[static_cast<size_t>(q.line)].len * p.len;
  if (!CrossLines(d_.lines[static_cast<size_t>(q.line)], s, scale, x, y)) return;
  // Where the point lies along the partner, from its first end.
  const double along = ((x - s.x1) * (s.x2 - s.x1) + (y - s.y1) * (s.y2 - s.y1)) / p.len;
  const double touch = kLocalTouchSlack * (p.len + length_);
  if (along < -p.back - touch || along > p.len + p.ahead + touch) return;
  Consider(q, x, y, p.order, 0, PartnerKind::Line, i, best);
}

void LocalRule::OfferCircle(const LocalQuery& q, int32_t i, LocalBest& best) const {
  const Circle& c = d_.circles[static_cast<size_t>(i)];
  if (!c.partner) return;
  OfferCurve(q, c.cx, c.cy, circles_[static_cast<size_t>(i)], PartnerKind::Circle, i, best);
}

void LocalRule::OfferArc(const LocalQuery& q, int32_t i, LocalBest& best) const {
  const Arc& a = d_.arcs[static_cast<size_t>(i)];
  if (!a.partner) return;
  OfferCurve(q, a.cx, a.cy, arcs_[static_cast<size_t>(i)], PartnerKind::Arc, i, best);
}

// The end's line in the curve's own frame (turned back by the tilt, each axis
// divided by its semi-axis), where the curve is the unit circle: the
// crossings are the roots s of |E' + s u'|^2 = 1, and P = E + s u lies on the
// end's line as drawn.
void LocalRule::OfferCurve(const LocalQuery& q, double cx, double cy, const PreparedCurve& p,
                           PartnerKind kind, int32_t i, LocalBest& best) const {
  if (!p.usable) return;
  best.touch = std::min(best.touch, TouchCurve(q, cx, cy, p));
  const double dx = q.ex - cx, dy = q.ey - cy;
  const double ex = (dx * p.c + dy * p.s) / p.rx, ey = (dy * p.c - dx * p.s) / p.ry;
  const double ux = (q.ux * p.c + q.uy * p.s) / p.rx, uy = (q.uy * p.c - q.ux * p.s) / p.ry;
  // The quarter discriminant b^2 - a (|E'|^2 - 1), written as a - (E' x u')^2
  // (the same by Lagrange's identity) so that it carries no cancellation.
  const double a = ux * ux + uy * uy;
  const double b = ex * ux + ey * uy;
  const double cross = ex * uy - ey * ux;
  double disc = a - cross * cross;
  if (disc < 0) {
    if (disc < -kLocalTangentSlack * a) return;
    disc = 0;
  }
  const double root = std::sqrt(disc);
  const double roots[2] = {(-b + root) / a, (-b - root) / a};
  for (int8_t k = 0; k < (root > 0 ? 2 : 1); ++k) {
    const double s = roots[k];
    if (p.span < 360.0) {
      const double angle = math::ExactAtan2(ey + s * uy, ex + s * ux) / kRadPerDegree;
      const double rel = NormalDegrees(angle - p.start);
      if (rel > p.span + kLocalArcAngleSlack && rel < 360.0 - kLocalArcAngleSlack) continue;
    }
    Consider(q, q.ex + s * q.ux, q.ey + s * q.uy, p.order, k, kind, i, best);
  }
}

LineOutcome LocalRule::Finish(int32_t line, const LocalBest best[2]) const {
  const Segment& s = d_.lines[static_cast<size_t>(line)];
  LineOutcome out;
  out.before = s;
  double nx[2] = {s.x1, s.x2}, ny[2] = {s.y1, s.y2};
  for (int k = 0; k < 2; ++k) {
    EndOutcome& e = out.end[k];
    // Within the end's closing tolerance of something drawn the end is
    // closed; of its nearest point, already there.
    const double stay = ClosedAt(nx[k], ny[k], lines_[static_cast<size_t>(line)].len);
    if (best[k].touch <= stay) {
      // Which partner it touches is not kept: the search stops at the first.
      e.verdict = EndVerdict::Closed;
      e.x = nx[k];
      e.y = ny[k];
      continue;
    }
    if (!best[k].found) continue;
    e.kind = best[k].kind;
    e.index = best[k].index;
    e.dist = best[k].dist;
    e.x = best[k].x;
    e.y = best[k].y;
    e.verdict = best[k].dist <= stay ? EndVerdict::AlreadyThere : EndVerdict::Moved;
  }
  const bool moved0 = out.end[0].verdict == EndVerdict::Moved;
  const bool moved1 = out.end[1].verdict == EndVerdict::Moved;
  if (!moved0 && !moved1) return out;
  if (moved0) nx[0] = out.end[0].x, ny[0] = out.end[0].y;
  if (moved1) nx[1] = out.end[1].x, ny[1] = out.end[1].y;
  // Both ends moved toward each other: the line must keep its direction and
  // a share of its length.
  const double len = lines_[static_cast<size_t>(line)].len;
  const double along = (nx[1] - nx[0]) * (s.x2 - s.x1) + (ny[1] - ny[0]) * (s.y2 - s.y1);
  if (!(along > 0) || Dist(nx[0], ny[0], nx[1], ny[1]) < kLocalMinKeptShare * len) {
    if (moved0) out.end[0].verdict = EndVerdict::Refused;
    if (moved1) out.end[1].verdict = EndVerdict::Refused;
    return out;
  }
  out.changed = true;
  return out;
}

}  // namespace corner
