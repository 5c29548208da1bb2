// The index over the candidates' infinite lines; see corner_lines.h.
//
// Why the search is exact: the engine chooses the corridor and its margin so
// that the exact intersection of the two lines as CrossLineLine stores them
// (slope and intercept, or a vertical x) lies on the fattened corridor
// whenever the computed point can be within the searched distance. Each key
// here differs from those stored lines by a few units in the last place of
// the drawing's magnitude, far below the margin. A line y = key + m (x - ox)
// crosses the segment fattened by mu only if its key lies between the values
// (qy - oy) - m (qx - ox) at the segment's ends, widened by mu (1 + |m|);
// over a bucket's slope range the extremes sit at its end slopes.
#include "corner_lines.h"

#include <algorithm>
#include <cmath>

namespace corner {
namespace {

// Lines whose slopes lie this close (times the drawing's half extent below
// the corner limit) share a bucket without widening its key ranges much.
constexpr double kClusterWidthShare = 0.25;
// A cluster of at least this many lines (or 1/1024 of the family) gets a
// bucket of its own.
constexpr size_t kMinCluster = 32;
// Lines outside clusters share buckets up to this slope width and up to
// this many times the square root of the family's size (balancing the
// binary searches per bucket against the lines a wide bucket visits).
constexpr double kSparseWidth = 0.25;
constexpr double kSparseCountFactor = 2.0;
// A line may leave the slope range of its family's construction by this
// factor before it moves to the always-scanned list.
constexpr double kFamilySlopeLimit = 2.0;
// Relative slack on a recorded key drift (its subtraction rounds).
constexpr double kDriftRel = 0x1p-50;
// The always-scanned list may grow to this many lines plus 1/64 of all lines.
constexpr size_t kOverflowBase = 64;

}  // namespace

void PreparedLines::Resize(size_t n) {
  vertical.assign(n, 0);
  candidate.assign(n, 0);
  mb.assign(n, 0);
  cb.assign(n, 0);
  x1.assign(n, 0);
  y1.assign(n, 0);
  x2.assign(n, 0);
  y2.assign(n, 0);
}

void PreparedLines::Set(size_t i, double ax1, double ay1, double ax2, double ay2) {
  x1[i] = ax1, y1[i] = ay1, x2[i] = ax2, y2[i] = ay2;
  // CrossLineLine's own formulas for its second line.
  const bool v = std::fabs(ax1 - ax2) <= kEqualSlopeTol;
  vertical[i] = v ? 1 : 0;
  if (v) {
    mb[i] = 0, cb[i] = 0;
  } else {
    mb[i] = (ay2 - ay1) / (ax2 - ax1);
    cb[i] = ay1 - mb[i] * ax1;
  }
}

void LineIndex::Family::Clear() {
  buckets.clear();
  key.clear(), mb.clear(), cb.clear(), bx1.clear(), by1.clear(), id.clear();
}

void LineIndex::Fill(Family& f, size_t slot, const PreparedLines& pl, int32_t i) {
  const size_t k = static_cast<size_t>(i);
  f.mb[slot] = pl.mb[k];
  f.cb[slot] = pl.cb[k];
  f.bx1[slot] = pl.x1[k];
  f.by1[slot] = pl.y1[k];
  f.id[slot] = i;
}

void LineIndex::BuildFamily(Family& f, std::vector<Entry>& e, bool single, uint8_t tag) {
  f.Clear();
  const size_t n = e.size();
  f.key.resize(n), f.mb.resize(n), f.cb.resize(n), f.bx1.resize(n), f.by1.resize(n), f.id.resize(n);
  if (n == 0) return;
  std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) {
    return a.m < b.m || (a.m == b.m && a.id < b.id);
  });
  std::vector<std::pair<size_t, size_t>> ranges;
  if (single) {
    ranges.push_back({0, n});
  } else {
    const size_t minCluster = std::max(kMinCluster, n / 1024);
    const size_t sparseMax =
        std::max<size_t>(64, static_cast<size_t>(kSparseCountFactor * std::sqrt(static_cast<double>(n))));
    size_t pendBegin = 0, pendEnd = 0;
    auto flush = [&]() {
      if (pendEnd > pendBegin) ranges.push_back({pendBegin, pendEnd});
      pendBegin = pendEnd;
    };
    size_t i = 0;
    while (i < n) {
      size_t j = i + 1;
      while (j < n && e[j].m - e[i].m <= slopeTol_ * 4) ++j;
      if (j - i >= minCluster) {
        flush();
        ranges.push_back({i, j});
        pendBegin = pendEnd = j;
      } else {
        if (pendEnd > pendBegin &&
            (e[j - 1].m - e[pendBegin].m > kSparseWidth || j - pendBegin > sparseMax)) {
          flush();
        }
        if (pendEnd == pendBegin) pendBegin = i;
        pendEnd = j;
      }
      i = j;
    }
    flush();
  }
  for (const auto& [b0, b1] : ranges) {
    Bucket b;
    b.begin = static_cast<uint32_t>(b0), b.end = static_cast<uint32_t>(b1);
    b.mlo = e[b0].m, b.mhi = e[b1 - 1].m;
    std::sort(e.begin() + static_cast<std::ptrdiff_t>(b0), e.begin() + static_cast<std::ptrdiff_t>(b1),
              [](const Entry& a, const Entry& c) { return a.key < c.key || (a.key == c.key && a.id < c.id); });
    f.buckets.push_back(b);
  }
  for (uint32_t bi = 0; bi < f.buckets.size(); ++bi) {
    for (uint32_t s = f.buckets[bi].begin; s < f.buckets[bi].end; ++s) {
      const size_t line = static_cast<size_t>(e[s].id);
      f.key[s] = e[s].key;
      family_[line] = tag;
      slot_[line] = s;
      bucket_[line] = bi;
    }
  }
}

void LineIndex::Build(const PreparedLines& pl, double ox, double oy, double halfExtent, double r0) {
  lines_ = pl.x1.size();
  ox_ = ox, oy_ = oy;
  slopeTol_ = kClusterWidthShare * r0 / std::max(halfExtent, r0);
  driftMax_ = r0;
  family_.assign(lines_, kNone);
  slot_.assign(lines_, 0);
  bucket_.assign(lines_, 0);
  overflow_.clear();
  std::vector<Entry> sh, st, ve;
  for (size_t i = 0; i < lines_; ++i) {
    if (!pl.candidate[i]) continue;
    const int32_t id = static_cast<int32_t>(i);
    if (pl.vertical[i]) {
      ve.push_back({0, pl.x1[i], id});
    } else if (std::fabs(pl.mb[i]) <= 1) {
      sh.push_back({pl.mb[i], (pl.y1[i] - oy_) - pl.mb[i] * (pl.x1[i] - ox_), id});
    } else {
      const double m = (pl.x2[i] - pl.x1[i]) / (pl.y2[i] - pl.y1[i]);
      st.push_back({m, (pl.x1[i] - ox_) - m * (pl.y1[i] - oy_), id});
    }
  }
  BuildFamily(shallow_, sh, false, kShallow);
  BuildFamily(steep_, st, false, kSteep);
  BuildFamily(vertical_, ve, true, kVertical);
  // Fill the data arrays from the slots recorded per line.
  for (size_t i = 0; i < lines_; ++i) {
    Family* f = family_[i] == kShallow ? &shallow_ : family_[i] == kSteep ? &steep_
              : family_[i] == kVertical ? &vertical_ : nullptr;
    if (f) Fill(*f, slot_[i], pl, static_cast<int32_t>(i));
  }
}

bool LineIndex::Update(const PreparedLines& pl, int32_t i) {
  const size_t k = static_cast<size_t>(i);
  const uint8_t fam = family_[k];
  if (fam == kNone || fam == kOverflow) return true;  // not indexed, or read from pl
  Family& f = fam == kShallow ? shallow_ : fam == kSteep ? steep_ : vertical_;
  Bucket& b = f.buckets[bucket_[k]];
  const size_t s = slot_[k];
  bool stays = false;
  double m = 0, key = 0;
  if (fam == kVertical) {
    if (pl.vertical[k]) stays = true, key = pl.x1[k];
  } else if (!pl.vertical[k]) {
    const double mb = pl.mb[k];
    if (fam == kShallow && std::fabs(mb) <= kFamilySlopeLimit) {
      m = mb;
      key = (pl.y1[k] - oy_) - mb * (pl.x1[k] - ox_);
      stays = true;
    } else if (fam == kSteep && std::fabs(mb) >= 1 / kFamilySlopeLimit) {
      m = (pl.x2[k] - pl.x1[k]) / (pl.y2[k] - pl.y1[k]);
      key = (pl.x1[k] - ox_) - m * (pl.y1[k] - oy_);
      stays = true;
    }
    if (stays && (m < b.mlo - slopeTol_ || m > b.mhi + slopeTol_)) stays = false;
  }
  const double drift = std::fabs(key - f.key[s]) * (1 + kDriftRel);
  if (stays && !(drift <= driftMax_)) stays = false;
  if (stays) {
    b.mlo = std::min(b.mlo, m);
    b.mhi = std::max(b.mhi, m);
    b.drift = std::max(b.drift, drift);
    Fill(f, s, pl, i);
    return true;
  }
  f.id[s] = -1;
  family_[k] = kOverflow;
  overflow_.push_back(i);
  return overflow_.size() <= kOverflowBase + lines_ / 64;
}

void LineIndex::SearchFamily(const Family& f, bool steep, const PreparedLines& pl, const Corridor& c,
                             const LineQuery& q, EndBest& e) const {
  (void)pl;
  // Values of the key at the corridor's ends for a slope m.
  const double u0 = steep ? c.qx0 - ox_ : c.qy0 - oy_, v0 = steep ? c.qy0 - oy_ : c.qx0 - ox_;
  const double u1 = steep ? c.qx1 - ox_ : c.qy1 - oy_, v1 = steep ? c.qy1 - oy_ : c.qx1 - ox_;
  for (const Bucket& b : f.buckets) {
    const double a0 = u0 - b.mlo * v0, a1 = u1 - b.mlo * v1;
    const double c0 = u0 - b.mhi * v0, c1 = u1 - b.mhi * v1;
    const double pad = c.margin * (1 + std::max(std::fabs(b.mlo), std::fabs(b.mhi))) + b.drift;
    const double lo = std::min(std::min(a0, a1), std::min(c0, c1)) - pad;
    const double hi = std::max(std::max(a0, a1), std::max(c0, c1)) + pad;
    const double* kb = f.key.data() + b.begin;
    const double* ke = f.key.data() + b.end;
    const size_t from = static_cast<size_t>(std::lower_bound(kb, ke, lo) - f.key.data());
    const size_t to = static_cast<size_t>(std::upper_bound(kb, ke, hi) - f.key.data());
    if (to <= from) continue;
    if (q.vertical) {
      ScanLinesFromVertical(q, e, f.mb.data() + from, f.bx1.data() + from, f.by1.data() + from,
                            f.id.data() + from, to - from);
    } else {
      ScanLines(q, e, f.mb.data() + from, f.cb.data() + from, f.id.data() + from, to - from);
    }
  }
}

void LineIndex::Search(const PreparedLines& pl, const Corridor& c, const LineQuery& q,
                       EndBest& e) const {
  SearchFamily(shallow_, false, pl, c, q, e);
  SearchFamily(steep_, true, pl, c, q, e);
  if (!q.vertical && !vertical_.buckets.empty()) {
    // Vertical candidates meet the query at their own x.
    const Bucket& b = vertical_.buckets[0];
    const double pad = c.margin + b.drift;
    const double lo = std::min(c.qx0, c.qx1) - pad, hi = std::max(c.qx0, c.qx1) + pad;
    const double* kb = vertical_.key.data() + b.begin;
    const double* ke = vertical_.key.data() + b.end;
    const size_t from = static_cast<size_t>(std::lower_bound(kb, ke, lo) - vertical_.key.data());
    const size_t to = static_cast<size_t>(std::upper_bound(kb, ke, hi) - vertical_.key.data());
    if (to > from) {
      ScanVerticalLines(q, e, vertical_.bx1.data() + from, vertical_.id.data() + from, to - from);
    }
  }
  for (const int32_t i : overflow_) {
    const size_t k = static_cast<size_t>(i);
    ++e.examined;
    if (q.vertical) {
      if (!pl.vertical[k]) OfferLineFromVertical(q, e, pl.mb[k], pl.x1[k], pl.y1[k], i);
    } else if (pl.vertical[k]) {
      OfferVerticalLine(q, e, pl.x1[k], i);
    } else {
      OfferLine(q, e, pl.mb[k], pl.cb[k], i);
    }
  }
}

}  // namespace corner
