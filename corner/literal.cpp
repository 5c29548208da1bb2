// The literal rule's indexed search; see literal.h.
//
// The corridor of one end. A computed point P with Dist2P(E, P) <= R has
// |P.x - E.x| and |P.y - E.y| at most R (1 + 4 ulp). CrossLineLine's point
// is within a few ulps of the exact intersection of the two lines it stores,
// relative to the magnitude S of the lines involved (the processed line's
// and the indexed lines' largest coordinate), except for y = ma x + ca on a
// steep line, whose error grows with |ma|. The exact intersection lies on
// the processed line's stored line y = ma x + ca (or, for a vertical
// candidate, within a few ulps of S of it). So every candidate that matters
// crosses that line inside the window |x - E.x| <= W (for |ma| <= 1),
// |y - E.y| <= W (steeper lines) or on x = ax1 (vertical lines), with
// W = R (1 + 2^-48) + 2^-40 S (2 + |ma|), within a fattening margin of
// 3 * 2^-40 S. 2^-40 is 8192 ulps, far above the few dozen the formulas lose.
#include "corner/literal.h"

#include <algorithm>
#include <cmath>

#include "common/MyFunc.h"
#include "corner/literal_box.h"
#include "corner/literal_lines.h"
#include "corner/literal_round.h"
#include "corner/literal_scan.h"

namespace corner {
namespace {

// Relative margin of the corridor for the formulas' rounding (see above).
constexpr double kMarginRel = 0x1p-40;
// The corridor's fattening, in units of kMarginRel times the magnitude.
constexpr double kFatten = 3;
// Relative widening of the distance window (covers 4 ulps of Dist2P).
constexpr double kRadiusRel = 0x1p-48;
// Each search of an end looks this many times farther than the last, from a
// start radius of kStartFactor times the running mean of the distances
// found, and at least the limit divided by kMaxStartShrink.
constexpr double kGrowFactor = 8;
constexpr double kStartFactor = 2;
constexpr double kMaxStartShrink = 4096;
// Weight of the newest distance in that running mean.
constexpr double kMeanWeight = 1.0 / 16;
// Lines far from the bulk of the drawing that may be scanned by every
// search, besides 1/1024 of all lines.
constexpr size_t kMaxFarLines = 64;

bool Safe(double v) { return std::isfinite(v) && std::fabs(v) <= kSafeMagnitude; }

}  // namespace

struct LiteralSearch::Impl {
  Drawing& drawing;
  double ll;
  double r0;  // ll + 1e-12, the inclusive limit of a move
  LiteralOptions options;
  LiteralStats stats;
  PreparedLines pl;
  LineIndex lines;
  RoundIndex round;
  bool indexed = false;
  BulkBox box;                 // the index's range; lines outside it are scanned always
  std::vector<uint8_t> outside;  // per line: not in the index's range
  double magnitude = 0;        // max |coordinate| of the lines in the index's range
  double meanDist = 0;         // running mean of the distances found (start radius)
  uint64_t serial = 0;

  Impl(Drawing& d, double l, const LiteralOptions& o)
      : drawing(d), ll(l), r0(l + kDistSlack), options(o) {
    const size_t n = drawing.lines.size();
    pl.Resize(n);
    for (size_t i = 0; i < n; ++i) {
      const Segment& s = drawing.lines[i];
      pl.Set(i, s.x1, s.y1, s.x2, s.y2);
      pl.candidate[i] = s.partner ? 1 : 0;
    }
    round.Build(drawing);
    meanDist = r0;
    indexed = std::isfinite(ll) && ll > 0 && ll <= kSafeMagnitude && !options.forceFullScan;
    if (indexed) BuildLines();
  }

  static bool SafeLine(const Segment& s) { return Safe(s.x1) && Safe(s.y1) && Safe(s.x2) && Safe(s.y2); }
  static double MagnitudeOf(const Segment& s) {
    return std::max({std::fabs(s.x1), std::fabs(s.y1), std::fabs(s.x2), std::fabs(s.y2)});
  }

  // The index over the lines in the bulk of the drawing; lines beyond the
  // proven range or far from the bulk are scanned by every search.
  void BuildLines() {
    const size_t n = drawing.lines.size();
    std::vector<double> xs, ys;
    xs.reserve(2 * n), ys.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
      const Segment& s = drawing.lines[i];
      if (!SafeLine(s)) continue;
      xs.push_back(s.x1), xs.push_back(s.x2), ys.push_back(s.y1), ys.push_back(s.y2);
    }
    box = BulkBoxOf(std::move(xs), std::move(ys), 4 * r0, kMaxFarLines + n / 1024);
    outside.assign(n, 0);
    magnitude = 0;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (size_t i = 0; i < n; ++i) {
      const Segment& s = drawing.lines[i];
      if (!Inside(s)) {
        outside[i] = 1;
        continue;
      }
      magnitude = std::max(magnitude, MagnitudeOf(s));
      x0 = std::min({x0, s.x1, s.x2}), x1 = std::max({x1, s.x1, s.x2});
      y0 = std::min({y0, s.y1, s.y2}), y1 = std::max({y1, s.y1, s.y2});
    }
    if (x0 > x1) x0 = y0 = x1 = y1 = 0;
    const double ox = x0 + (x1 - x0) / 2, oy = y0 + (y1 - y0) / 2;
    const double half = std::max(x1 - x0, y1 - y0) / 2 + r0;
    lines.Build(pl, outside, ox, oy, half, r0);
    stats.overflow = lines.OverflowSize();
    stats.buckets = lines.BucketCount();
  }

  bool Inside(const Segment& s) const {
    return SafeLine(s) && box.Contains(s.x1, s.y1) && box.Contains(s.x2, s.y2);
  }

  // The corridor of end (ex, ey) for a search within limit (see the top);
  // queryMagnitude is the processed line's largest coordinate.
  Corridor CorridorOf(const LineQuery& q, double ex, double ey, double limit, double queryMagnitude) const {
    const double scale = std::max(magnitude, queryMagnitude) + limit + 1;
    Corridor c;
    c.margin = kMarginRel * scale * kFatten;
    if (q.vertical) {
      const double w = limit * (1 + kRadiusRel) + kMarginRel * scale * 2;
      c.qx0 = q.ax1, c.qy0 = ey - w, c.qx1 = q.ax1, c.qy1 = ey + w;
    } else {
      const double w = limit * (1 + kRadiusRel) + kMarginRel * scale * (2 + std::fabs(q.ma));
      if (std::fabs(q.ma) <= 1) {
        c.qx0 = ex - w, c.qx1 = ex + w;
        c.qy0 = q.ma * c.qx0 + q.ca, c.qy1 = q.ma * c.qx1 + q.ca;
      } else {
        c.qy0 = ey - w, c.qy1 = ey + w;
        c.qx0 = (c.qy0 - q.ca) / q.ma, c.qx1 = (c.qy1 - q.ca) / q.ma;
      }
    }
    return c;
  }

  // The nearest point of an end within cap, exactly as the literal search
  // would rank it among all points within cap. The exact groups and the
  // always-scanned lines are searched once; the buckets, circles and arcs
  // within a radius growing from `from`, never beyond the best point so
  // far: the first radius within which the best lies ends the search, so
  // the cost follows the distance to the nearest point, not the limit.
  void SearchEnd(const LineQuery& q, const RoundQuery& rq, EndBest& e, double ex, double ey,
                 double from, double cap, double queryMagnitude) {
    e.Reset(ex, ey, cap);
    const uint64_t before = e.examined;
    lines.SearchGroups(pl, q, e);
    for (double r = std::min(from, cap);; r = std::min(cap, r * kGrowFactor)) {
      if (e.found) r = std::min(r, e.d);
      lines.Search(CorridorOf(q, ex, ey, r, queryMagnitude), q, e);
      round.Search(rq, e, r);
      if ((e.found && e.d <= r) || r >= cap) break;
      ++stats.widened;
    }
    stats.examined += e.examined - before;
    stats.bucketsTested = lines.BucketsTested();
  }

  // Where an end's search within cap starts.
  double StartRadius(double cap) const {
    return std::min(cap, std::max(meanDist * kStartFactor, cap / kMaxStartShrink));
  }

  void Learn(const EndBest& e) {
    if (e.found && e.d > kDistSlack) meanDist += (e.d - meanDist) * kMeanWeight;
  }

  // Line index changed: refresh its prepared data and its place in the index.
  void Refresh(int32_t index) {
    const size_t k = static_cast<size_t>(index);
    const Segment& s = drawing.lines[k];
    pl.Set(k, s.x1, s.y1, s.x2, s.y2);
    if (!indexed) return;
    const bool inside = !outside[k] && Inside(s);
    if (inside) magnitude = std::max(magnitude, MagnitudeOf(s));
    if (!lines.Update(pl, index, inside)) {
      ++stats.rebuilds;
      BuildLines();
    }
    stats.overflow = lines.OverflowSize();
  }

  // Each end's nearest point (index -1: none).
  struct EndResult {
    int32_t kind = -1, index = -1;
    double dist = 0, x = 0, y = 0;
  };
  static EndResult ResultOf(const EndBest& e) {
    return e.found ? EndResult{e.kind, e.index, e.d, e.px, e.py} : EndResult{};
  }

  // An end with a nearest point within the length that it is not on yet.
  bool Moves(const EndResult& r) const {
    return r.index != -1 && r.dist > kDistSlack && r.dist <= ll + kDistSlack;
  }

  // The verdict of one end when the line's own rules let it go its own way.
  static EndVerdict VerdictOf(const EndResult& r, bool moves, bool collapsed) {
    if (r.index == -1) return EndVerdict::NoPartner;
    if (moves) return collapsed ? EndVerdict::Collapsed : EndVerdict::Moved;
    return r.dist <= kDistSlack ? EndVerdict::AlreadyThere : EndVerdict::BeyondLength;
  }

  // The outcome's account of the line and each end's nearest point, before
  // the verdicts.
  static void Describe(LineOutcome& out, const Segment& line, const EndResult& first,
                       const EndResult& second) {
    out.changed = false;
    out.before = line;
    const EndResult* ends[2] = {&first, &second};
    for (int k = 0; k < 2; ++k) {
      const EndResult& r = *ends[k];
      EndOutcome& o = out.end[k];
      o.kind = static_cast<PartnerKind>(r.kind);
      o.index = r.index, o.dist = r.dist, o.x = r.x, o.y = r.y;
    }
  }

  // No end can move (both searched within the length only).
  void Unmoved(LineOutcome& out, const Segment& line, const EndResult& first,
               const EndResult& second) const {
    Describe(out, line, first, second);
    out.end[0].verdict = VerdictOf(first, false, false);
    out.end[1].verdict = VerdictOf(second, false, false);
  }

  // The decision from each end's nearest point: the line is kept when neither
  // end has one, when both lie on one entity or coincide; otherwise each end
  // within the length that is not on its point yet moves there, unless the
  // moved ends would coincide.
  bool Decide(int32_t index, const EndResult& first, const EndResult& second, LineOutcome* out) {
    Segment& line = drawing.lines[static_cast<size_t>(index)];
    if (out) Describe(*out, line, first, second);
    auto keep = [out](EndVerdict v) {
      if (out) out->end[0].verdict = out->end[1].verdict = v;
      return false;
    };
    if (first.index == -1 && second.index == -1) return keep(EndVerdict::NoPartner);
    if (first.kind == second.kind && first.index == second.index) {
      return keep(EndVerdict::SamePartner);
    }
    if (first.index != -1 && second.index != -1 &&
        SamePoint(first.x, first.y, second.x, second.y)) {
      return keep(EndVerdict::SamePoint);
    }
    const bool move1 = Moves(first), move2 = Moves(second);
    double nx1 = line.x1, ny1 = line.y1, nx2 = line.x2, ny2 = line.y2;
    if (move1) nx1 = first.x, ny1 = first.y;
    if (move2) nx2 = second.x, ny2 = second.y;
    const bool collapsed = SamePoint(nx1, ny1, nx2, ny2);
    if (out) {
      out->end[0].verdict = VerdictOf(first, move1, collapsed);
      out->end[1].verdict = VerdictOf(second, move2, collapsed);
    }
    if (collapsed) return false;
    if (!move1 && !move2) return false;  // writing the same values back changes nothing
    line.x1 = nx1, line.y1 = ny1, line.x2 = nx2, line.y2 = ny2;
    Refresh(index);
    if (out) out->changed = true;
    return true;
  }

  // The literal search over every candidate in the fixed order, with the
  // prepared slopes instead of CrossLineLine (same doubles, no segment test).
  bool FullScan(int32_t index, const RoundQuery& rq, LineOutcome* out) {
    ++stats.fullScans;
    const Segment& line = drawing.lines[static_cast<size_t>(index)];
    const double ax = line.x1, ay = line.y1, bx = line.x2, by = line.y2;
    EndResult first, second;
    auto offer = [&](int32_t kind, int32_t i, double px, double py) {
      const double dA = Dist2P(ax, ay, px, py);
      if (first.index == -1 || first.dist > dA) first = {kind, i, dA, px, py};
      const double dB = Dist2P(bx, by, px, py);
      if (second.index == -1 || second.dist > dB) second = {kind, i, dB, px, py};
    };
    const bool qv = std::fabs(ax - bx) <= kEqualTol;
    double ma = 0, ca = 0;
    if (!qv) ma = (by - ay) / (bx - ax), ca = ay - ma * ax;
    const int32_t n = static_cast<int32_t>(pl.x1.size());
    for (int32_t i = 0; i < n; ++i) {
      const size_t k = static_cast<size_t>(i);
      if (i == index || !pl.candidate[k]) continue;
      double px, py;
      if (qv) {
        if (pl.vertical[k]) continue;
        px = ax;
        py = (ax - pl.x1[k]) * pl.mb[k] + pl.y1[k];
      } else if (pl.vertical[k]) {
        px = pl.x1[k];
        py = (pl.x1[k] - ax) * ma + ay;
      } else {
        if (std::fabs(ma - pl.mb[k]) <= kEqualTol) continue;
        px = (pl.cb[k] - ca) / (ma - pl.mb[k]);
        py = ma * px + ca;
      }
      offer(0, i, px, py);
    }
    round.OfferAll(rq, offer);
    stats.examined += pl.x1.size() + round.Size();

    return Decide(index, first, second, out);
  }

  bool LineCorner(int32_t index, LineOutcome* out) {
    ++stats.calls;
    ++serial;
    const Segment& line = drawing.lines[static_cast<size_t>(index)];
    const double ax = line.x1, ay = line.y1, bx = line.x2, by = line.y2;
    const RoundQuery rq{ax, ay, bx, by, serial};
    if (!indexed) return FullScan(index, rq, out);

    // A line beyond the proven range is searched by the full scan.
    if (!SafeLine(line)) return FullScan(index, rq, out);
    const double queryMagnitude = MagnitudeOf(line);
    LineQuery q;
    q.self = index;
    q.ax1 = ax, q.ay1 = ay;
    q.vertical = std::fabs(ax - bx) <= kEqualTol;
    if (!q.vertical) {
      q.ma = (by - ay) / (bx - ax);
      q.ca = ay - q.ma * ax;
    }
    EndBest a, b;
    const double start = StartRadius(r0);
    SearchEnd(q, rq, a, ax, ay, start, r0, queryMagnitude);
    SearchEnd(q, rq, b, bx, by, start, r0, queryMagnitude);
    Learn(a), Learn(b);
    const bool canA = a.found && a.d > kDistSlack;
    const bool canB = b.found && b.d > kDistSlack;
    if (!canA && !canB) {  // no end moves, whatever the rules say
      if (out) Unmoved(*out, line, ResultOf(a), ResultOf(b));
      return false;
    }
    // One end moves: its point P is offered to the other end too, whose
    // nearest point therefore lies within its distance to P.
    if (!a.found) SearchEnd(q, rq, a, ax, ay, r0 * kGrowFactor, Dist2P(ax, ay, b.px, b.py), queryMagnitude);
    if (!b.found) SearchEnd(q, rq, b, bx, by, r0 * kGrowFactor, Dist2P(bx, by, a.px, a.py), queryMagnitude);
    if (!a.found || !b.found) return FullScan(index, rq, out);  // not expected; stay exact
    return Decide(index, ResultOf(a), ResultOf(b), out);
  }
};

LiteralSearch::LiteralSearch(Drawing& drawing, double ll, const LiteralOptions& options)
    : impl_(std::make_unique<Impl>(drawing, ll, options)) {}

LiteralSearch::~LiteralSearch() = default;

bool LiteralSearch::LineCorner(int32_t index, LineOutcome* outcome) {
  return impl_->LineCorner(index, outcome);
}

const LiteralStats& LiteralSearch::Stats() const { return impl_->stats; }

size_t LiteralSearch::MemoryBytes() const {
  return impl_->pl.MemoryBytes() + impl_->lines.MemoryBytes() + impl_->round.MemoryBytes();
}

bool LiteralSearch::Indexed() const { return impl_->indexed; }

}  // namespace corner
