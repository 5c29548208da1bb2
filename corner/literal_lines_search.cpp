// The line index (literal_lines.h): searching it. The buckets a corridor's key range
// may touch, their lookups planned before they are made, the exact groups
// walked outward from an end, and the scans of the slots found.
#include "corner/literal_lines.h"

#include <span>
#include <utility>

#include "corner/literal_lines_part.h"

namespace corner {
namespace {

// Relative bound of a vertical query's crossing with an exact group of a
// non-zero slope against slope * x + intercept (the formulas lose about ten
// units of 2^-53 of the magnitudes involved).
constexpr double kExactVerticalRel = 0x1p-48;
constexpr double kExactVerticalAbs = 1e-300;
// Slots of a lookup's range whose data is fetched before the scans begin.
constexpr size_t kPrefetchSlots = 256;
// A lookup scans the end bins of its key range whole up to this many slots
// each (their keys unread); in a bigger bin it searches the keys.
constexpr uint32_t kWholeBinSlots = 16;
// A search whose corridor box covers more cells than this tests every bucket.
constexpr int64_t kMaxCellsPerSearch = 16;

}  // namespace

bool LineIndex::KeyRange(const Bucket& b, bool steep, const Corridor& c, const LineQuery& q,
                         double& lo, double& hi) const {
  // A non-vertical query parallel (within the tolerance) to every line of
  // the bucket meets none of them: fl(ma - mb) falls as mb grows.
  if (!q.vertical && q.ma - b.mbLo <= kEqualTol && q.ma - b.mbHi >= -kEqualTol) return false;
  // Values of the key at the corridor's ends for the bucket's end slopes.
  const double u0 = steep ? c.qx0 - ox_ : c.qy0 - oy_, v0 = (steep ? c.qy0 : c.qx0) - b.origin;
  const double u1 = steep ? c.qx1 - ox_ : c.qy1 - oy_, v1 = (steep ? c.qy1 : c.qx1) - b.origin;
  const double a0 = u0 - b.mlo * v0, a1 = u1 - b.mlo * v1;
  const double c0 = u0 - b.mhi * v0, c1 = u1 - b.mhi * v1;
  const double pad = c.margin * (1 + std::max(std::fabs(b.mlo), std::fabs(b.mhi))) + b.drift;
  lo = std::min(std::min(a0, a1), std::min(c0, c1)) - pad;
  hi = std::max(std::max(a0, a1), std::max(c0, c1)) + pad;
  return !(hi < b.kmin || lo > b.kmax);
}

void LineIndex::Scan(const Family& f, const Bucket& b, size_t from, size_t to, const LineQuery& q, EndBest& e,
                     EndBest* e2) const {
  if (to <= from) return;
  const size_t n = to - from;
  if (q.vertical) {
    if (e2) {
      ScanLinesFromVerticalByIntercept2(q, e, *e2, &f.mb[from], &f.cb[from], &f.id[from], n, b.mag, lines_->data());
    } else {
      ScanLinesFromVerticalByIntercept(q, e, &f.mb[from], &f.cb[from], &f.id[from], n, b.mag, lines_->data());
    }
  } else if (e2) {
    ScanLines2(q, e, *e2, &f.mb[from], &f.cb[from], &f.id[from], n);
  } else {
    ScanLines(q, e, &f.mb[from], &f.cb[from], &f.id[from], n);
  }
}

template <class Point>
void LineIndex::Walk(const Family& f, const Bucket& b, const LineQuery& q, EndBest& e, Point&& point,
                     bool dedup) {
  // point(slot, offer): the walk coordinate of the slot's crossing
  // (monotone along the bucket in point.dir), and with offer the crossing
  // offered to e. The bound below which a farther crossing cannot lie:
  // exact (Dist2P is at least the root of the coordinate difference's
  // square) or, with point.slack, widened by it.
  const double* key = f.exactKey.data();
  const int32_t* id = f.exactId.data();
  auto alive = [&](size_t k) { return !q.Skips(id[k]); };
  auto below = [&](double c) {  // c lies before the end point in the walk's order
    return point.dir > 0 ? c < point.target : c > point.target;
  };
  auto lowerBound = [&](double c) {
    if (point.slack == 0) {
      const double d = c - point.target;
      return std::sqrt(d * d);
    }
    return std::fabs(c - point.target) * (1 - 0x1p-50) - point.slack;
  };
  auto bound = [&]() { return e.found ? e.d : e.limit; };
  // The split (first slot not below the end point): from the slot whose
  // key is first not below point.guess (where the crossing passes the end
  // point, up to rounding) a gallop with the exact coordinate brackets it.
  size_t lo = b.begin, hi = b.end;
  const size_t g = f.FirstNotBelow(b, point.guess);
  if (g < b.end && !below(point(g, false))) {
    hi = g;
    for (size_t step = 1; hi > b.begin; step *= 2) {
      const size_t probe = hi - std::min(step, hi - b.begin);
      if (below(point(probe, false))) {
        lo = probe + 1;
        break;
      }
      hi = probe;
    }
  } else {
    lo = g < b.end ? g + 1 : b.end;
    for (size_t step = 1; lo < b.end; step *= 2) {
      const size_t probe = std::min<size_t>(lo + step - 1, b.end - 1);
      if (!below(point(probe, false))) {
        hi = probe;
        break;
      }
      lo = probe + 1;
    }
  }
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (below(point(mid, false))) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const size_t split = lo;
  // Outward from the split; a run of equal keys offers its first live line.
  for (size_t i = split; i < b.end;) {
    if (lowerBound(point(i, false)) > bound()) break;
    size_t end = i + 1;
    if (dedup) {
      // Gallop to the run's end: eq has key[i], ne does not (or is the end).
      std::ptrdiff_t eq = static_cast<std::ptrdiff_t>(i), ne = static_cast<std::ptrdiff_t>(b.end);
      for (std::ptrdiff_t step = 1; eq + step < ne; step *= 2) {
        if (key[eq + step] != key[i]) {
          ne = eq + step;
          break;
        }
        eq += step;
      }
      while (ne - eq > 1) {
        const std::ptrdiff_t mid = eq + (ne - eq) / 2;
        (key[mid] == key[i] ? eq : ne) = mid;
      }
      end = static_cast<size_t>(ne);
    }
    for (size_t k = i; k < end; ++k) {
      if (!alive(k)) continue;
      ++e.examined;
      point(k, true);
      if (dedup) break;
    }
    i = end;
  }
  for (size_t i = split; i > b.begin;) {
    const size_t last = i - 1;
    if (lowerBound(point(last, false)) > bound()) break;
    size_t start = last;
    if (dedup) {
      // Gallop to the run's start: eq has key[last], ne does not (or lies
      // before the bucket).
      std::ptrdiff_t eq = static_cast<std::ptrdiff_t>(last), ne = static_cast<std::ptrdiff_t>(b.begin) - 1;
      for (std::ptrdiff_t step = 1; eq - step > ne; step *= 2) {
        if (key[eq - step] != key[last]) {
          ne = eq - step;
          break;
        }
        eq -= step;
      }
      while (eq - ne > 1) {
        const std::ptrdiff_t mid = ne + (eq - ne) / 2;
        (key[mid] == key[last] ? eq : ne) = mid;
      }
      start = static_cast<size_t>(eq);
    }
    for (size_t k = start; k <= last; ++k) {
      if (!alive(k)) continue;
      ++e.examined;
      point(k, true);
      if (dedup) break;
    }
    i = start;
  }
}

void LineIndex::SearchExact(const Family& f, const Bucket& b, const LineQuery& q, EndBest& e) const {
  const double* key = f.exactKey.data();
  const int32_t* id = f.exactId.data();
  if (!q.vertical) {
    // y = ma x + ca against y = m x + key: x falls or grows with the key.
    // Every line's slope equals m (a slope of -0 gives the same point).
    const double den = q.ma - b.m;
    if (std::fabs(den) <= kEqualTol) return;
    const bool alongY = std::fabs(q.ma) > 1;
    struct {
      int dir;
      double target, slack, guess;
      const double* key;
      const int32_t* id;
      double den, m;
      const LineQuery* q;
      EndBest* e;
      bool alongY;
      double operator()(size_t k, bool offer) const {
        if (offer) {
          OfferLine(*q, *e, m, key[k], id[k]);
          return 0;
        }
        // The rule's crossing (den, checked above, is ma - m).
        double x = 0, y = 0;
        CrossSlanted(q->ma, q->ca, m, key[k], x, y);
        return alongY ? y : x;
      }
    } point{(den > 0 ? 1 : -1) * (alongY ? (q.ma > 0 ? 1 : -1) : 1), alongY ? e.ey : e.ex, 0, 0, key,
            id, den, b.m, &q, &e, alongY};
    // The intercept whose crossing lies at the end point; keys ascend.
    const double xt = alongY ? (e.ey - q.ca) / q.ma : e.ex;
    point.guess = q.ca + den * xt;
    Walk(f, b, q, e, point, true);
    return;
  }
  // A vertical query meets y = m x + key at x = ax1, y = (ax1 - x1) m + y1.
  // For m = 0 (or -0) that is y1 itself, which is the key (y1 - 0 x1) unless
  // both are zero: lines of one nonzero key give one point, taken from the
  // key; at a key of zero each line's own ends decide the sign of the zero.
  // For other m: m ax1 + key within a bound, each line's point from its
  // own first end.
  const double slack = b.m == 0 ? 0
                                : kExactVerticalRel * (std::fabs(b.m) * (std::fabs(q.ax1) + 2 * b.mag) + 2 * b.mag) +
                                      kExactVerticalAbs;
  struct {
    int dir;
    double target, slack, guess;
    const double* key;
    const int32_t* id;
    double m;
    const LineQuery* q;
    EndBest* e;
    const LineIndex* index;
    double operator()(size_t k, bool offer) const {
      if (offer) {
        if (m == 0 && NonZero(key[k])) {
          if (!q->Skips(id[k])) e->Offer(q->ax1, key[k], LineOrder(id[k]), 0, id[k]);
        } else if (!q->Skips(id[k])) {
          const Segment& s = (*index->lines_)[static_cast<size_t>(id[k])];
          const Segment now = LoadShared(s);
          const LineShape shape = LineShape::Of(now);
          OfferLineFromVertical(*q, *e, shape.mb, shape.x1, shape.y1, id[k]);
        }
        return 0;
      }
      return m == 0 ? key[k] : m * q->ax1 + key[k];
    }
  } point{1, e.ey, slack, e.ey - b.m * q.ax1, key, id, b.m, &q, &e, this};
  // A run of one key offers its first live line: the others give the same
  // point, or at a key of zero one that differs only in the sign of its
  // zero, at the same distance, where the lower index wins the tie anyway
  // (offering each line of a run of many coinciding lines was quadratic).
  Walk(f, b, q, e, point, b.m == 0);
}

void LineIndex::SearchVertical(const Family& f, const Bucket& b, const LineQuery& q, EndBest& e) {
  // A vertical line x = key meets the query at y = (key - ax1) ma + ay1.
  const bool alongY = std::fabs(q.ma) > 1;
  struct {
    int dir;
    double target, slack, guess;
    const double* key;
    const int32_t* id;
    const LineQuery* q;
    EndBest* e;
    bool alongY;
    double operator()(size_t k, bool offer) const {
      if (offer) {
        OfferVerticalLine(*q, *e, key[k], id[k]);
        return 0;
      }
      return alongY ? (key[k] - q->ax1) * q->ma + q->ay1 : key[k];
    }
  } point{alongY ? (q.ma > 0 ? 1 : -1) : 1, alongY ? e.ey : e.ex, 0,
          alongY ? q.ax1 + (e.ey - q.ay1) / q.ma : e.ex, f.exactKey.data(), f.exactId.data(), &q, &e,
          alongY};
  Walk(f, b, q, e, point, true);
}

void LineIndex::PlanBucket(bool steep, const Bucket& b, const Corridor& c, const Corridor* c2,
                           const LineQuery& q, Cursor& cur) const {
  ++cur.bucketsTested;
  const Family& f = steep ? steep_ : shallow_;
  auto plan = [&](double lo, double hi, uint8_t ends) {
    if (!Family::MayHold(b, lo, hi)) return;
    Probe p;
    p.b = &b, p.steep = steep, p.ends = ends, p.lo = lo, p.hi = hi;
    p.bl = lo > b.kmin ? Family::BinOf(b, lo) : 0;
    p.bh = hi < b.kmax ? Family::BinOf(b, hi) : b.bins - 1;
    Prefetch(&f.dir[b.dir + p.bl]);
    Prefetch(&f.dir[b.dir + p.bh + 1]);
    cur.probes.push_back(p);
  };
  double lo = 0, hi = 0, lo2 = 0, hi2 = 0;
  const bool one = KeyRange(b, steep, c, q, lo, hi);
  const bool two = c2 && KeyRange(b, steep, *c2, q, lo2, hi2);
  if (one && two && !(hi < lo2 || hi2 < lo)) {
    // Overlapping ranges: one pass over both, each candidate's point for
    // both ends at once.
    plan(std::min(lo, lo2), std::max(hi, hi2), 3);
    return;
  }
  if (one) plan(lo, hi, 1);
  if (two) plan(lo2, hi2, 2);
}

void LineIndex::RunProbes(const LineQuery& q, EndBest& e, EndBest* e2, Cursor& cur) const {
  // The directories: the slots of bin bl and of bin bh. A range starts at
  // the first slot of bin bl and ends after the last of bin bh unless that
  // bin holds many slots, where its keys are searched: the few slots of a
  // small bin beyond the range are offered too (any line offered gives the
  // literal rule's own point, so the best stays the same), which saves
  // reading its keys, a cache miss per lookup.
  for (Probe& p : cur.probes) {
    const Family& f = p.steep ? steep_ : shallow_;
    const Bucket& b = *p.b;
    const uint32_t* d = f.dir.data() + b.dir;
    const uint32_t lo0 = b.begin + d[p.bl], lo1 = b.begin + d[p.bl + 1];
    const uint32_t hi0 = b.begin + d[p.bh], hi1 = b.begin + d[p.bh + 1];
    p.bl = lo0, p.lo1 = lo1, p.bh = hi0, p.hi1 = hi1;
    if (lo0 == hi1) {  // no key in the bins in between
      p.bh = p.bl = lo0, p.hi1 = lo0;
      continue;
    }
    const bool keysLo = lo1 - lo0 > kWholeBinSlots && p.lo > b.kmin;
    const bool keysHi = hi1 - hi0 > kWholeBinSlots && p.hi < b.kmax;
    if (keysLo) Prefetch(&f.key[lo0]);
    if (keysHi && hi0 != lo0) Prefetch(&f.key[hi0]);
    if (!keysLo) {
      for (size_t t = lo0, until = std::min<size_t>(hi1, lo0 + kPrefetchSlots); t < until; t += 8) {
        Prefetch(&f.mb[t]), Prefetch(&f.cb[t]);
      }
      Prefetch(&f.id[lo0]);
    }
  }
  // The slots of each range, and their data fetched ahead (up to a bound).
  for (Probe& p : cur.probes) {
    const uint32_t lo0 = p.bl, hi0 = p.bh;
    if (lo0 == p.hi1) continue;
    const Family& f = p.steep ? steep_ : shallow_;
    const Bucket& b = *p.b;
    const double* k = f.key.data();
    const bool keysLo = p.lo1 - lo0 > kWholeBinSlots && p.lo > b.kmin;
    const bool keysHi = p.hi1 - hi0 > kWholeBinSlots && p.hi < b.kmax;
    const size_t from = keysLo ? lo0 + LowerBound(k + lo0, p.lo1 - lo0, p.lo) : lo0;
    const size_t to = keysHi ? hi0 + UpperBound(k + hi0, p.hi1 - hi0, p.hi) : p.hi1;
    p.bl = static_cast<uint32_t>(from), p.bh = static_cast<uint32_t>(to);
    if (!keysLo) continue;  // fetched above
    const size_t until = std::min(to, from + kPrefetchSlots);
    for (size_t t = from; t < until; t += 8) Prefetch(&f.mb[t]), Prefetch(&f.cb[t]);
    for (size_t t = from; t < until; t += 16) Prefetch(&f.id[t]);
  }
  for (const Probe& p : cur.probes) {
    const size_t from = p.bl, to = p.bh;
    if (from >= to) continue;
    const Family& f = p.steep ? steep_ : shallow_;
    const Bucket& b = *p.b;
    if (p.ends == 3) {
      Scan(f, b, from, to, q, e, e2);
    } else {
      Scan(f, b, from, to, q, p.ends == 1 ? e : *e2, nullptr);
    }
  }
  cur.probes.clear();
}

void LineIndex::Search(const Corridor& c, const LineQuery& q, EndBest& e, Cursor& cur) const {
  SearchAll(c, nullptr, q, e, nullptr, cur);
}

void LineIndex::Search2(const Corridor& ca, const Corridor& cb, const LineQuery& q, EndBest& ea,
                        EndBest& eb, Cursor& cur) const {
  SearchAll(ca, &cb, q, ea, &eb, cur);
}

void LineIndex::SearchAll(const Corridor& c, const Corridor* c2,
                          const LineQuery& q, EndBest& e, EndBest* e2, Cursor& cur) const {
  // The buckets whose lines can cross a corridor's box: from the grid's
  // cells when the boxes lie inside it and cover few cells, else every
  // bucket serving the boxes' slabs.
  struct Box {
    double x0, x1, y0, y1;
  };
  auto boxOf = [](const Corridor& k) {
    return Box{std::min(k.qx0, k.qx1) - k.margin, std::max(k.qx0, k.qx1) + k.margin,
               std::min(k.qy0, k.qy1) - k.margin, std::max(k.qy0, k.qy1) + k.margin};
  };
  const Box boxes[2] = {boxOf(c), c2 ? boxOf(*c2) : boxOf(c)};
  const int nboxes = c2 ? 2 : 1;
  const size_t ns = shallow_.buckets.size();
  const double slack = kCellRel * gridScale_;
  bool all = gside_ == 0;
  int32_t cells[2][4] = {};
  int64_t count = 0;
  for (int k = 0; k < nboxes && !all; ++k) {
    const Box& bx = boxes[k];
    if (!(bx.x0 - slack >= gx0_ && bx.x1 + slack <= gx0_ + 2 * half_ && bx.y0 - slack >= gy0_ &&
          bx.y1 + slack <= gy0_ + 2 * half_)) {
      all = true;
      break;
    }
    cells[k][0] = CellOf(bx.x0 - slack, gx0_), cells[k][1] = CellOf(bx.x1 + slack, gx0_);
    cells[k][2] = CellOf(bx.y0 - slack, gy0_), cells[k][3] = CellOf(bx.y1 + slack, gy0_);
    count += static_cast<int64_t>(cells[k][1] - cells[k][0] + 1) * (cells[k][3] - cells[k][2] + 1);
  }
  if (count > kMaxCellsPerSearch * nboxes) all = true;
  if (all) {
    double x0 = boxes[0].x0, x1 = boxes[0].x1, y0 = boxes[0].y0, y1 = boxes[0].y1;
    if (c2) {
      x0 = std::min(x0, boxes[1].x0), x1 = std::max(x1, boxes[1].x1);
      y0 = std::min(y0, boxes[1].y0), y1 = std::max(y1, boxes[1].y1);
    }
    for (const Bucket& b : shallow_.buckets) {
      if (!b.exact && b.slabHi >= x0 - slack && b.slabLo <= x1 + slack) PlanBucket(false, b, c, c2, q, cur);
    }
    for (const Bucket& b : steep_.buckets) {
      if (!b.exact && b.slabHi >= y0 - slack && b.slabLo <= y1 + slack) PlanBucket(true, b, c, c2, q, cur);
    }
  } else {
    const uint64_t serial = ++cur.serial;
    for (int k = 0; k < nboxes; ++k) {
      for (int32_t y = cells[k][2]; y <= cells[k][3]; ++y) {
        for (int32_t x = cells[k][0]; x <= cells[k][1]; ++x) {
          const size_t cell = static_cast<size_t>(y) * gside_ + x;
          for (uint32_t j = gridStart_[cell]; j < gridStart_[cell + 1]; ++j) {
            const uint32_t bi = gridBuckets_[j];
            if (cur.stamp[bi] == serial) continue;
            cur.stamp[bi] = serial;
            if (bi < ns) {
              PlanBucket(false, shallow_.buckets[bi], c, c2, q, cur);
            } else {
              PlanBucket(true, steep_.buckets[bi - ns], c, c2, q, cur);
            }
          }
        }
      }
    }
  }
  RunProbes(q, e, e2, cur);
}

void LineIndex::SearchGroups(const LineQuery& q, EndBest& e, Cursor& cur) const {
  (void)cur;
  for (const Family* f : {&shallow_, &steep_}) {
    for (const uint32_t bi : f->exact) SearchExact(*f, f->buckets[bi], q, e);
  }
  if (!q.vertical && !vertical_.buckets.empty()) SearchVertical(vertical_, vertical_.buckets[0], q, e);
  if (!q.vertical && !movers_.buckets.empty() && movers_.buckets[0].end > 0) {
    SearchVertical(movers_, movers_.buckets[0], q, e);
  }
  e.examined += overflowLive_;
  overflow_.Offer(q, e, 0, true);
}

}  // namespace corner
