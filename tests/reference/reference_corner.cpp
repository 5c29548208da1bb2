// The literal corner search; see reference_corner.h.
#include "tests/reference/reference_corner.h"

#include "corner/literal_rule.h"

// Works in place: `line` refers into d.lines, and its coordinates must stay unchanged until both
// ends are decided. The index is not checked, so it must be valid.
bool ReferenceLineCorner(corner::Drawing& d, double ll, int32_t index) {
  corner::Segment& line = d.lines[static_cast<size_t>(index)];
  corner::EndNearest first{line.x1, line.y1, {}}, second{line.x2, line.y2, {}};
  auto offer = [&](int32_t kind, int32_t i, double px, double py) {
    first.Offer(kind, i, px, py);
    second.Offer(kind, i, px, py);
  };

  // Lines, then circles, then arcs, by rising index: with strict comparison the first of two
  // equally near points wins, so reordering these loops could change results.
  const int32_t lines = static_cast<int32_t>(d.lines.size());
  for (int32_t i = 0; i < lines; ++i) {
    const corner::Segment& c = d.lines[static_cast<size_t>(i)];
    if (i == index || !c.partner) continue;
    const corner::CandidatePoints p = corner::LinePoints(line, c);
    for (int32_t k = 0; k < p.count; ++k) offer(0, i, p.x[k], p.y[k]);
  }
  auto offerRound = [&](const corner::PreparedRound& p, int32_t i) {
    const corner::CandidatePoints c = corner::RoundPoints(p, line.x1, line.y1, line.x2, line.y2);
    for (int32_t k = 0; k < c.count; ++k) offer(p.kind, i, c.x[k], c.y[k]);
  };
  const int32_t circles = static_cast<int32_t>(d.circles.size());
  for (int32_t i = 0; i < circles; ++i) {
    const corner::Circle& c = d.circles[static_cast<size_t>(i)];
    if (c.partner) offerRound(corner::PreparedRound::OfCircle(c), i);
  }
  const int32_t arcs = static_cast<int32_t>(d.arcs.size());
  for (int32_t i = 0; i < arcs; ++i) {
    const corner::Arc& a = d.arcs[static_cast<size_t>(i)];
    if (a.partner) offerRound(corner::PreparedRound::OfArc(a), i);
  }

  // The decision goes into a separate segment, so a refusal leaves the drawing untouched.
  corner::Segment to;
  if (!corner::DecideLine(line, first.best, second.best, ll, to, nullptr)) return false;
  line = to;
  return true;
}

int32_t ReferenceBatch(corner::Drawing& d, double ll, int32_t count) {
  const int32_t all = static_cast<int32_t>(d.lines.size());
  const int32_t n = count < 0 || count > all ? all : count;
  int32_t changed = 0;
  for (int32_t j = 0; j < n; ++j) changed += ReferenceLineCorner(d, ll, j) ? 1 : 0;
  return changed;
}
