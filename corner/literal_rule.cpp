// The literal rule; see literal_rule.h.
#include "corner/literal_rule.h"

namespace corner {
namespace {

// Whether an end with the nearest point r moves within the length ll.
bool Moves(const EndPoint& r, double ll) {
  return r.index != -1 && r.dist > kDistSlack && r.dist <= ll + kDistSlack;
}

// The verdict of one end when the line's own rules let it go its own way.
EndVerdict VerdictOf(const EndPoint& r, bool moves, bool collapsed) {
  if (r.index == -1) return EndVerdict::NoPartner;
  if (moves) return collapsed ? EndVerdict::Collapsed : EndVerdict::Moved;
  return r.dist <= kDistSlack ? EndVerdict::AlreadyThere : EndVerdict::BeyondLength;
}

// The outcome's account of the line and each end's nearest point, before
// the verdicts.
void Describe(LineOutcome& out, const Segment& line, const EndPoint& first, const EndPoint& second) {
  out.changed = false;
  out.before = line;
  const EndPoint* ends[2] = {&first, &second};
  for (int k = 0; k < 2; ++k) {
    const EndPoint& r = *ends[k];
    EndOutcome& o = out.end[k];
    o.kind = static_cast<PartnerKind>(r.kind);
    o.index = r.index, o.dist = r.dist, o.x = r.x, o.y = r.y;
  }
}

}  // namespace

void ArcRange(double sa, double ea, double& start, double& span, bool* full) {
  start = NormDeg(sa);
  span = NormDeg(ea) - start;
  if (span < 0) span += 360;
  const bool turn = std::fabs(span) <= kSpanTol;
  if (turn) span = 360;
  if (full) *full = turn;
}

PreparedRound PreparedRound::OfCircle(const Circle& c) {
  PreparedRound p;
  p.kind = 1, p.cx = c.cx, p.cy = c.cy, p.r = c.r;
  return p;
}

PreparedRound PreparedRound::OfArc(const Arc& a) {
  PreparedRound p;
  p.kind = 2, p.cx = a.cx, p.cy = a.cy, p.r = a.r, p.he = a.he, p.ka = a.ka;
  p.offers = a.he != 0;  // the ellipse intersection divides by the flatness
  // Angles that are not finite normalise to NaN: no crossing is in range.
  ArcRange(a.sa, a.ea, p.start, p.span);
  p.circular = std::fabs(a.he - 1) <= kEqualTol;
  p.tilt = a.ka / 180 * kPi;
  return p;
}

bool PreparedRound::InRange(double px, double py) const {
  if (kind != 2) return true;
  const double g = EllipseAngleDeg(px, py, cx, cy, r, he, ka);
  double rel = g - start;
  if (std::fabs(rel) <= kEqualTol) {  // on the start angle
    rel = 0;
  } else if (rel < 0) {
    rel += 360;
  }
  return rel <= span + kAngleSlack;
}

CandidatePoints RoundPoints(const PreparedRound& p, double ax, double ay, double bx, double by) {
  CandidatePoints c;
  if (!p.offers) return c;
  double x1, y1, x2, y2;
  int r;
  if (p.kind == 1 || p.circular) {
    r = CrossLineCircle(ax, ay, bx, by, p.cx, p.cy, p.r, x1, y1, x2, y2);
  } else {
    r = CrossLineEllipse(ax, ay, bx, by, p.cx, p.cy, p.r, p.he, p.tilt, x1, y1, x2, y2);
  }
  if (r == 0) return c;
  auto add = [&](double px, double py, int32_t second) {
    if (!p.InRange(px, py)) return;
    c.x[c.count] = px, c.y[c.count] = py, c.second[c.count] = second;
    ++c.count;
  };
  add(x1, y1, 0);
  if (p.kind == 1 ? r == 2 : r != 1) add(x2, y2, 1);
  return c;
}

bool DecideLine(const Segment& line, const EndPoint& first, const EndPoint& second, double ll, Segment& to,
                LineOutcome* out) {
  if (out) Describe(*out, line, first, second);
  auto keep = [out](EndVerdict v) {
    if (out) out->end[0].verdict = out->end[1].verdict = v;
    return false;
  };
  if (first.index == -1 && second.index == -1) return keep(EndVerdict::NoPartner);
  if (first.kind == second.kind && first.index == second.index) return keep(EndVerdict::SamePartner);
  if (first.index != -1 && second.index != -1 && SamePoint(first.x, first.y, second.x, second.y)) {
    return keep(EndVerdict::SamePoint);
  }
  const bool move1 = Moves(first, ll), move2 = Moves(second, ll);
  to = line;
  if (move1) to.x1 = first.x, to.y1 = first.y;
  if (move2) to.x2 = second.x, to.y2 = second.y;
  const bool collapsed = SamePoint(to.x1, to.y1, to.x2, to.y2);
  if (out) {
    out->end[0].verdict = VerdictOf(first, move1, collapsed);
    out->end[1].verdict = VerdictOf(second, move2, collapsed);
  }
  if (collapsed) return false;
  if (!move1 && !move2) return false;  // writing the same values back changes nothing
  if (out) out->changed = true;
  return true;
}

void UnmovedOutcome(const Segment& line, const EndPoint& first, const EndPoint& second, LineOutcome& out) {
  Describe(out, line, first, second);
  out.end[0].verdict = VerdictOf(first, false, false);
  out.end[1].verdict = VerdictOf(second, false, false);
}

}  // namespace corner
