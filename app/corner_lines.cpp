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
#include <cstdio>

namespace corner {
namespace {

// Lines whose slopes lie this close (times the drawing's half extent below
// the corner limit) share a bucket without widening its key ranges much.
constexpr double kClusterWidthShare = 0.25;
// Within a cluster, a gap in key wider than this share of the drawing's
// half extent splits it.
constexpr double kClusterKeyGapShare = 1.0 / 8;
// A cluster of at least this many lines (or 1/1024 of the family) gets a
// bucket of its own.
constexpr size_t kMinCluster = 32;
// Lines outside clusters share buckets up to this slope width and up to
// this many times the square root of their count (balancing a bucket's two
// binary searches, about 100 ns, against the lines a wide bucket makes the
// vector scan visit, about 0.5 ns each).
constexpr double kSparseWidth = 0.5;
constexpr double kSparseCountFactor = 16.0;
// A line may leave the slope range of its family's construction by this
// factor before it moves to the always-scanned list.
constexpr double kFamilySlopeLimit = 2.0;
// Relative slack on a recorded key drift (its subtraction rounds).
constexpr double kDriftRel = 0x1p-50;
// The always-scanned list may grow to this many lines plus 1/64 of all lines.
constexpr size_t kOverflowBase = 64;
// The bucket grid has about this many cells per side per square root of the
// bucket count, and at most kMaxBucketGridSide.
constexpr double kBucketGridDensity = 2.0;
constexpr int32_t kMaxBucketGridSide = 128;
// A search whose corridor box covers more cells than this tests every bucket.
constexpr int64_t kMaxCellsPerSearch = 16;
// Relative slack of the cell tests for their own rounding (a few ulps of
// the magnitudes involved would do).
constexpr double kCellRel = 0x1p-40;

// First position in [p, p + n) whose key is not below v (or, with `upper`,
// above v); branch-free so that the searches of many buckets do not stall.
size_t KeyBound(const double* p, size_t n, double v, bool upper) {
  const double* base = p;
  while (n > 1) {
    const size_t half = n / 2;
    const bool right = upper ? !(v < base[half - 1]) : base[half - 1] < v;
    base = right ? base + half : base;
    n -= half;
  }
  if (n == 1) base += upper ? !(v < *base) : *base < v;
  return static_cast<size_t>(base - p);
}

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
  auto bySlope = [](const Entry& a, const Entry& b) { return a.m < b.m || (a.m == b.m && a.id < b.id); };
  auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key || (a.key == b.key && a.id < b.id); };
  std::sort(e.begin(), e.end(), bySlope);
  // Groups of entries, each becoming one bucket.
  std::vector<std::vector<Entry>> groups;
  if (single) {
    groups.push_back(e);
  } else {
    // Clusters: runs of equal slopes, or of slopes within the cluster width,
    // with enough lines; within a cluster, lines far apart in key (the
    // cluster's strip would cover much of the drawing for them) are split
    // off. Small groups join the sparse lines, which share buckets by slope.
    const size_t minCluster = std::max(kMinCluster, n / 1024);
    std::vector<Entry> sparse;
    size_t i = 0;
    while (i < n) {
      size_t j = i + 1;
      while (j < n && e[j].m == e[i].m) ++j;
      if (j - i < minCluster) {
        j = i + 1;
        while (j < n && e[j].m - e[i].m <= slopeTol_ * 4) ++j;
      }
      if (j - i < minCluster) {
        sparse.insert(sparse.end(), e.begin() + static_cast<std::ptrdiff_t>(i),
                      e.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
        continue;
      }
      std::vector<Entry> c(e.begin() + static_cast<std::ptrdiff_t>(i), e.begin() + static_cast<std::ptrdiff_t>(j));
      std::sort(c.begin(), c.end(), byKey);
      size_t from = 0;
      for (size_t k = 1; k <= c.size(); ++k) {
        if (k < c.size() && c[k].key - c[k - 1].key <= keyGap_) continue;
        if (k - from >= minCluster) {
          groups.emplace_back(c.begin() + static_cast<std::ptrdiff_t>(from), c.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
          sparse.insert(sparse.end(), c.begin() + static_cast<std::ptrdiff_t>(from),
                        c.begin() + static_cast<std::ptrdiff_t>(k));
        }
        from = k;
      }
      i = j;
    }
    std::sort(sparse.begin(), sparse.end(), bySlope);
    const size_t sparseMax = std::max<size_t>(
        256, static_cast<size_t>(kSparseCountFactor * std::sqrt(static_cast<double>(sparse.size()))));
    size_t from = 0;
    for (size_t k = 1; k <= sparse.size(); ++k) {
      if (k < sparse.size() && sparse[k].m - sparse[from].m <= kSparseWidth && k - from < sparseMax) continue;
      groups.emplace_back(sparse.begin() + static_cast<std::ptrdiff_t>(from), sparse.begin() + static_cast<std::ptrdiff_t>(k));
      from = k;
    }
  }
  size_t at = 0;
  for (auto& g : groups) {
    Bucket b;
    b.begin = static_cast<uint32_t>(at), b.end = static_cast<uint32_t>(at + g.size());
    b.mlo = HUGE_VAL, b.mhi = -HUGE_VAL;
    for (const Entry& x : g) b.mlo = std::min(b.mlo, x.m), b.mhi = std::max(b.mhi, x.m);
    b.mlo0 = b.mlo, b.mhi0 = b.mhi;
    std::sort(g.begin(), g.end(), byKey);
    b.kmin = g.front().key, b.kmax = g.back().key;
    const uint32_t bi = static_cast<uint32_t>(f.buckets.size());
    for (const Entry& x : g) {
      const size_t line = static_cast<size_t>(x.id);
      f.key[at] = x.key;
      family_[line] = tag;
      slot_[line] = static_cast<uint32_t>(at);
      bucket_[line] = bi;
      ++at;
    }
    f.buckets.push_back(b);
  }
}

void LineIndex::Build(const PreparedLines& pl, double ox, double oy, double halfExtent, double r0) {
  lines_ = pl.x1.size();
  ox_ = ox, oy_ = oy;
  slopeTol_ = kClusterWidthShare * r0 / std::max(halfExtent, r0);
  keyGap_ = halfExtent * kClusterKeyGapShare;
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
  BuildBucketGrid(halfExtent, r0);
}

void LineIndex::BuildBucketGrid(double halfExtent, double r0) {
  const size_t nb = shallow_.buckets.size() + steep_.buckets.size();
  bucketStamp_.assign(nb, 0);
  gridStart_.clear(), gridBuckets_.clear();
  gside_ = 0;
  if (nb == 0) return;
  // The grid covers the drawing and a border that holds every corridor of a
  // search within the corner limit around an end point.
  const double half = halfExtent + 4 * r0;
  gx0_ = ox_ - half, gx1_ = ox_ + half, gy0_ = oy_ - half, gy1_ = oy_ + half;
  gside_ = std::clamp(static_cast<int32_t>(kBucketGridDensity * std::sqrt(static_cast<double>(nb))), 1,
                      kMaxBucketGridSide);
  gcell_ = 2 * half / gside_;
  const double scale = std::fabs(ox_) + std::fabs(oy_) + half + 1;
  gridScale_ = scale;
  std::vector<std::vector<uint32_t>> cells(static_cast<size_t>(gside_) * gside_);
  auto reg = [&](const Family& f, bool steep, uint32_t offset) {
    for (uint32_t bi = 0; bi < f.buckets.size(); ++bi) {
      const Bucket& b = f.buckets[bi];
      // Every state a line of the bucket may reach (see Update).
      const double m0 = b.mlo0 - slopeTol_, m1 = b.mhi0 + slopeTol_;
      const double pad = driftMax_ + kCellRel * scale * (2 + std::max(std::fabs(m0), std::fabs(m1)));
      const double klo = b.kmin - pad, khi = b.kmax + pad;
      for (int32_t cy = 0; cy < gside_; ++cy) {
        for (int32_t cx = 0; cx < gside_; ++cx) {
          const double x0 = gx0_ + cx * gcell_ - ox_, x1 = x0 + gcell_;
          const double y0 = gy0_ + cy * gcell_ - oy_, y1 = y0 + gcell_;
          // Key values of the cell's corners for both end slopes.
          const double u0 = steep ? x0 : y0, u1 = steep ? x1 : y1;
          const double v0 = steep ? y0 : x0, v1 = steep ? y1 : x1;
          double lo = HUGE_VAL, hi = -HUGE_VAL;
          for (const double m : {m0, m1}) {
            for (const double u : {u0, u1}) {
              for (const double v : {v0, v1}) {
                const double k = u - m * v;
                lo = std::min(lo, k), hi = std::max(hi, k);
              }
            }
          }
          if (hi < klo || lo > khi) continue;
          cells[static_cast<size_t>(cy) * gside_ + cx].push_back(offset + bi);
        }
      }
    }
  };
  reg(shallow_, false, 0);
  reg(steep_, true, static_cast<uint32_t>(shallow_.buckets.size()));
  gridStart_.assign(cells.size() + 1, 0);
  for (size_t c = 0; c < cells.size(); ++c) {
    gridStart_[c + 1] = gridStart_[c] + static_cast<uint32_t>(cells[c].size());
  }
  gridBuckets_.reserve(gridStart_.back());
  for (const auto& c : cells) gridBuckets_.insert(gridBuckets_.end(), c.begin(), c.end());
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
    if (stays && (m < b.mlo0 - slopeTol_ || m > b.mhi0 + slopeTol_)) stays = false;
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

void LineIndex::SearchBucket(const Family& f, bool steep, const Bucket& b, const Corridor& c,
                             const LineQuery& q, EndBest& e) {
  ++bucketsTested_;
  // Values of the key at the corridor's ends for the bucket's end slopes.
  const double u0 = steep ? c.qx0 - ox_ : c.qy0 - oy_, v0 = steep ? c.qy0 - oy_ : c.qx0 - ox_;
  const double u1 = steep ? c.qx1 - ox_ : c.qy1 - oy_, v1 = steep ? c.qy1 - oy_ : c.qx1 - ox_;
  const double a0 = u0 - b.mlo * v0, a1 = u1 - b.mlo * v1;
  const double c0 = u0 - b.mhi * v0, c1 = u1 - b.mhi * v1;
  const double pad = c.margin * (1 + std::max(std::fabs(b.mlo), std::fabs(b.mhi))) + b.drift;
  const double lo = std::min(std::min(a0, a1), std::min(c0, c1)) - pad;
  const double hi = std::max(std::max(a0, a1), std::max(c0, c1)) + pad;
  if (hi < b.kmin || lo > b.kmax) return;
  const double* kb = f.key.data() + b.begin;
  const size_t from = b.begin + KeyBound(kb, b.end - b.begin, lo, false);
  const size_t to = b.begin + KeyBound(kb, b.end - b.begin, hi, true);
  if (to <= from) return;
  if (q.vertical) {
    ScanLinesFromVertical(q, e, f.mb.data() + from, f.bx1.data() + from, f.by1.data() + from,
                          f.id.data() + from, to - from);
  } else {
    ScanLines(q, e, f.mb.data() + from, f.cb.data() + from, f.id.data() + from, to - from);
  }
}

void LineIndex::Search(const PreparedLines& pl, const Corridor& c, const LineQuery& q,
                       EndBest& e) {
  // The buckets whose lines can cross the corridor's box: from the grid's
  // cells when the box lies inside it and covers few cells, else all.
  const double bx0 = std::min(c.qx0, c.qx1) - c.margin, bx1 = std::max(c.qx0, c.qx1) + c.margin;
  const double by0 = std::min(c.qy0, c.qy1) - c.margin, by1 = std::max(c.qy0, c.qy1) + c.margin;
  const size_t ns = shallow_.buckets.size();
  bool all = gside_ == 0 || !(bx0 >= gx0_ && bx1 <= gx1_ && by0 >= gy0_ && by1 <= gy1_);
  int32_t cx0 = 0, cx1 = 0, cy0 = 0, cy1 = 0;
  if (!all) {
    auto cellOf = [&](double v, double v0) {
      return std::clamp(static_cast<int32_t>((v - v0) / gcell_), 0, gside_ - 1);
    };
    // Widened by a few ulps of the grid's magnitude for the rounding of the
    // cell bounds.
    const double slack = kCellRel * gridScale_;
    cx0 = cellOf(bx0 - slack, gx0_), cx1 = cellOf(bx1 + slack, gx0_);
    cy0 = cellOf(by0 - slack, gy0_), cy1 = cellOf(by1 + slack, gy0_);
    all = static_cast<int64_t>(cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxCellsPerSearch;
  }
  if (all) {
    for (const Bucket& b : shallow_.buckets) SearchBucket(shallow_, false, b, c, q, e);
    for (const Bucket& b : steep_.buckets) SearchBucket(steep_, true, b, c, q, e);
  } else {
    ++stampSerial_;
    for (int32_t y = cy0; y <= cy1; ++y) {
      for (int32_t x = cx0; x <= cx1; ++x) {
        const size_t cell = static_cast<size_t>(y) * gside_ + x;
        for (uint32_t k = gridStart_[cell]; k < gridStart_[cell + 1]; ++k) {
          const uint32_t bi = gridBuckets_[k];
          if (bucketStamp_[bi] == stampSerial_) continue;
          bucketStamp_[bi] = stampSerial_;
          if (bi < ns) {
            SearchBucket(shallow_, false, shallow_.buckets[bi], c, q, e);
          } else {
            SearchBucket(steep_, true, steep_.buckets[bi - ns], c, q, e);
          }
        }
      }
    }
  }
  if (!q.vertical && !vertical_.buckets.empty()) {
    // Vertical candidates meet the query at their own x.
    const Bucket& b = vertical_.buckets[0];
    const double pad = c.margin + b.drift;
    const double lo = std::min(c.qx0, c.qx1) - pad, hi = std::max(c.qx0, c.qx1) + pad;
    const double* kb = vertical_.key.data() + b.begin;
    const size_t from = b.begin + KeyBound(kb, b.end - b.begin, lo, false);
    const size_t to = b.begin + KeyBound(kb, b.end - b.begin, hi, true);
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

void LineIndex::Dump() const {
  std::vector<size_t> cellsOf(shallow_.buckets.size() + steep_.buckets.size(), 0);
  for (uint32_t b : gridBuckets_) ++cellsOf[b];
  size_t k = 0;
  for (const Family* f : {&shallow_, &steep_})
    for (const Bucket& b : f->buckets)
      std::printf("%s n=%u m=[%.6g,%.6g] k=[%.6g,%.6g] cells=%zu\n", f == &shallow_ ? "sh" : "st",
                  b.end - b.begin, b.mlo, b.mhi, b.kmin, b.kmax, cellsOf[k++]);
}
}  // namespace corner
