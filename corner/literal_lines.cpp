// The index over the candidates' infinite lines; see literal_lines.h.
//
// Why the search is exact: the engine chooses the corridor and its margin so
// that the exact intersection of the two lines as CrossLineLine stores them
// (slope and intercept, or a vertical x) lies on the fattened corridor
// whenever the computed point can be within the searched distance. Each key
// here differs from those stored lines by a few units in the last place of
// the drawing's magnitude, far below the margin. A line y = key + m (x - o)
// crosses the segment fattened by mu only if its key lies between the values
// (qy - oy) - m (qx - o) at the segment's ends, widened by mu (1 + |m|);
// over a bucket's slope range the extremes sit at its end slopes. The same
// bound over a cell of the bucket grid decides where a bucket is listed.
#include "corner/literal_lines.h"

#include <algorithm>
#include <cmath>

namespace corner {
namespace {

// Lines whose slopes lie within this share of the corner limit divided by
// the drawing's half extent of each other share a bucket without widening
// its key ranges much (times 4 for a cluster's width).
constexpr double kClusterWidthShare = 0.25;
// Within a cluster, a gap in key wider than this share of the drawing's
// half extent splits it.
constexpr double kClusterKeyGapShare = 1.0 / 8;
// A cluster of at least this many lines gets a bucket of its own when its
// keys span at most kClusterSpanGaps key gaps; from kBigCluster lines on
// whatever its span.
constexpr size_t kMinCluster = 16;
constexpr double kClusterSpanGaps = 2;
constexpr size_t kBigCluster = 256;
// Lines outside clusters share buckets up to this slope width and up to
// this many times the square root of their count (balancing a bucket's
// search, about 100 ns, against the lines a wide bucket makes the vector
// scan visit, about 0.5 ns each).
constexpr double kSparseWidth = 1.0;
constexpr double kSparseCountFactor = 32.0;
constexpr size_t kSparseMinCount = 256;
// Sparse buckets get one copy per slab: this many slabs from kSlabsFrom
// sparse lines on, and kManySlabs from kManySlabsFrom on.
constexpr uint8_t kSlabs = 4, kManySlabs = 8;
constexpr size_t kSlabsFrom = 64, kManySlabsFrom = 16384;
// Lines of one exact slope form an exact group from this many on, and from
// a share of all lines that keeps the groups (every query visits each of
// them) at most kMaxExactGroups.
constexpr size_t kMinExactGroup = 16;
constexpr size_t kMaxExactGroups = 64;
// Relative bound of a vertical query's crossing with an exact group of a
// non-zero slope against slope * x + intercept (the formulas lose about ten
// units of 2^-53 of the magnitudes involved).
constexpr double kExactVerticalRel = 0x1p-48;
constexpr double kExactVerticalAbs = 1e-300;
// A line may leave the slope range of its family's construction by this
// factor before it moves to the always-scanned list.
constexpr double kFamilySlopeLimit = 2.0;
// Keys per entry of a family's summary (every kSummaryStep-th key), and the
// farthest a search gallops from where the last one ended.
constexpr size_t kSummaryStep = 16;
constexpr size_t kGallopReach = 16;
// Relative slack on a recorded key drift (its subtraction rounds).
constexpr double kDriftRel = 0x1p-50;
// The always-scanned list may grow to this many lines plus 1/64 of all lines.
constexpr size_t kOverflowBase = 64;
// The bucket grid has about this many cells per side per square root of the
// bucket count, and at most kMaxBucketGridSide.
constexpr double kBucketGridDensity = 8.0;
constexpr int32_t kMaxBucketGridSide = 256;
// A search whose corridor box covers more cells than this tests every bucket.
constexpr int64_t kMaxCellsPerSearch = 16;
// Relative slack of the grid's bounds for their own rounding (a few ulps of
// the magnitudes involved would do).
constexpr double kCellRel = 0x1p-40;
// First position in [p, p + n) whose value is not below v; branch-free so
// that the searches of many buckets do not stall.
size_t LowerBound(const double* p, size_t n, double v) {
  const double* base = p;
  while (n > 1) {
    const size_t half = n / 2;
    base = base[half - 1] < v ? base + half : base;
    n -= half;
  }
  if (n == 1) base += *base < v;
  return static_cast<size_t>(base - p);
}

}  // namespace

struct LineIndex::Entry {
  double m, key;
  int32_t id;
  uint32_t ord;  // position in its group
};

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

template <class V>
size_t Bytes(const V& v) {
  return v.capacity() * sizeof(typename V::value_type);
}

size_t PreparedLines::MemoryBytes() const {
  return Bytes(vertical) + Bytes(candidate) + Bytes(mb) + Bytes(cb) + Bytes(x1) + Bytes(y1) +
         Bytes(x2) + Bytes(y2);
}

size_t LineIndex::MemoryBytes() const {
  size_t n = Bytes(family_) + Bytes(placeBase_) + Bytes(placeCount_) + Bytes(places_) +
             Bytes(overflow_) + Bytes(gridStart_) + Bytes(gridBuckets_) + Bytes(bucketStamp_);
  for (const Family* f : {&shallow_, &steep_, &vertical_}) {
    n += Bytes(f->buckets) + Bytes(f->key) + Bytes(f->mb) + Bytes(f->cb) + Bytes(f->bx1) +
         Bytes(f->by1) + Bytes(f->id) + Bytes(f->finger) + Bytes(f->summary);
  }
  return n;
}

void PreparedLines::Set(size_t i, double ax1, double ay1, double ax2, double ay2) {
  x1[i] = ax1, y1[i] = ay1, x2[i] = ax2, y2[i] = ay2;
  // CrossLineLine's own formulas for its second line.
  const bool v = std::fabs(ax1 - ax2) <= kEqualTol;
  vertical[i] = v ? 1 : 0;
  if (v) {
    mb[i] = 0, cb[i] = 0;
  } else {
    mb[i] = (ay2 - ay1) / (ax2 - ax1);
    cb[i] = ay1 - mb[i] * ax1;
  }
}

int32_t LineIndex::CellOf(double v, double v0) const {
  // Clamped as a double first: the quotient may be far outside the grid.
  const double c = std::floor((v - v0) / gcell_);
  return static_cast<int32_t>(std::clamp(c, 0.0, static_cast<double>(gside_ - 1)));
}

void LineIndex::Family::Clear() {
  buckets.clear();
  finger.clear();
  summary.clear();
  key.clear(), mb.clear(), cb.clear(), bx1.clear(), by1.clear(), id.clear();
  exact.clear();
}

size_t LineIndex::Family::FirstNotBelow(const Bucket& b, size_t bucketIndex, double v) const {
  // Consecutive lines of a drawing tend to lie close together: first a few
  // galloping steps from where the bucket's last search ended; when the key
  // lies farther, the summary (every 16th key) narrows the search to 16 keys.
  const double* k = key.data();
  const size_t at = std::clamp<size_t>(finger[bucketIndex], b.begin, b.end);
  size_t lo = b.begin, hi = b.end;
  bool near = false;
  if (at < b.end && k[at] < v) {
    // The answer is above at.
    for (size_t step = 1; step <= kGallopReach; step *= 2) {
      if (at + step >= b.end || !(k[at + step] < v)) {
        lo = at + step / 2 + 1, hi = std::min<size_t>(b.end, at + step), near = true;
        break;
      }
    }
    if (!near) lo = at + kGallopReach + 1;
  } else {
    // The answer is at or below at.
    for (size_t step = 1; step <= kGallopReach; step *= 2) {
      if (at < b.begin + step || k[at - step] < v) {
        lo = at < b.begin + step ? b.begin : at - step + 1, hi = at - step / 2, near = true;
        if (step == 1) hi = at;
        break;
      }
    }
    if (!near) hi = at - kGallopReach;
  }
  if (!near) {
    // Summary entries j with j * step inside [lo, hi): the first whose key is
    // not below v bounds the answer from above, its predecessor from below.
    const size_t jb = (lo + kSummaryStep - 1) / kSummaryStep;
    const size_t je = (hi + kSummaryStep - 1) / kSummaryStep;
    if (je > jb) {
      const size_t j = jb + LowerBound(summary.data() + jb, je - jb, v);
      if (j < je) hi = j * kSummaryStep;
      if (j > jb) lo = (j - 1) * kSummaryStep + 1;
    }
  }
  const size_t r = lo + LowerBound(k + lo, hi - lo, v);
  finger[bucketIndex] = static_cast<uint32_t>(r);
  return r;
}

double LineIndex::SlopeOf(const PreparedLines& pl, size_t i, uint8_t tag) const {
  if (tag == kShallow) return pl.mb[i];
  if (tag == kSteep) return (pl.x2[i] - pl.x1[i]) / (pl.y2[i] - pl.y1[i]);
  return 0;
}

double LineIndex::KeyOf(const PreparedLines& pl, size_t i, uint8_t tag, double m,
                        double origin) const {
  if (tag == kShallow) return (pl.y1[i] - oy_) - m * (pl.x1[i] - origin);
  if (tag == kSteep) return (pl.x1[i] - ox_) - m * (pl.y1[i] - origin);
  return pl.x1[i];
}

void LineIndex::Fill(Family& f, size_t slot, const PreparedLines& pl, int32_t i) {
  const size_t k = static_cast<size_t>(i);
  f.mb[slot] = pl.mb[k];
  f.cb[slot] = pl.cb[k];
  f.bx1[slot] = pl.x1[k];
  f.by1[slot] = pl.y1[k];
  f.id[slot] = i;
}

namespace {

// Sort orders of a family's lines (function objects, so that the sorts inline them).
constexpr auto BySlope = [](const LineIndex::Entry& a, const LineIndex::Entry& b) {
  return a.m < b.m || (a.m == b.m && a.id < b.id);
};
constexpr auto ByKey = [](const LineIndex::Entry& a, const LineIndex::Entry& b) {
  return a.key < b.key || (a.key == b.key && a.id < b.id);
};

}  // namespace

void LineIndex::GroupClusters(const std::vector<Entry>& e, std::vector<std::vector<Entry>>& groups,
                              std::vector<Entry>& sparse) const {
  // Clusters: runs of equal slopes, or of slopes within the cluster width,
  // with enough lines; within a cluster, lines far apart in key (the
  // cluster's strip would cover much of the drawing for them) are split
  // off. Small groups join the sparse lines, which share buckets by slope.
  const size_t n = e.size();
  size_t i = 0;
  while (i < n) {
    size_t j = i + 1;
    while (j < n && e[j].m == e[i].m) ++j;
    if (j - i < kMinCluster) {
      j = i + 1;
      while (j < n && e[j].m - e[i].m <= slopeTol_ * 4) ++j;
    }
    if (j - i < kMinCluster) {
      sparse.insert(sparse.end(), e.begin() + static_cast<std::ptrdiff_t>(i),
                    e.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
      continue;
    }
    std::vector<Entry> c(e.begin() + static_cast<std::ptrdiff_t>(i), e.begin() + static_cast<std::ptrdiff_t>(j));
    std::sort(c.begin(), c.end(), ByKey);
    size_t from = 0;
    const bool equalSlopes = c.front().m == c.back().m;
    for (size_t k = 1; k <= c.size(); ++k) {
      if (k < c.size() && c[k].key - c[k - 1].key <= keyGap_) continue;
      // A group is a cluster when its strip is narrow, its slopes are all
      // equal (no widening), or it is large; chance groups of scattered
      // lines with similar slopes are not.
      const size_t count = k - from;
      const bool narrow = c[k - 1].key - c[from].key <= keyGap_ * kClusterSpanGaps;
      if (count >= kMinCluster && (narrow || equalSlopes || count >= kBigCluster)) {
        groups.emplace_back(c.begin() + static_cast<std::ptrdiff_t>(from), c.begin() + static_cast<std::ptrdiff_t>(k));
      } else {
        sparse.insert(sparse.end(), c.begin() + static_cast<std::ptrdiff_t>(from),
                      c.begin() + static_cast<std::ptrdiff_t>(k));
      }
      from = k;
    }
    i = j;
  }
}

void LineIndex::GroupSparse(std::vector<Entry>& sparse, std::vector<std::vector<Entry>>& groups) {
  std::sort(sparse.begin(), sparse.end(), BySlope);
  const size_t sparseMax = std::max(
      kSparseMinCount, static_cast<size_t>(kSparseCountFactor * std::sqrt(static_cast<double>(sparse.size()))));
  size_t from = 0;
  for (size_t k = 1; k <= sparse.size(); ++k) {
    if (k < sparse.size() && sparse[k].m - sparse[from].m <= kSparseWidth && k - from < sparseMax) continue;
    groups.emplace_back(sparse.begin() + static_cast<std::ptrdiff_t>(from), sparse.begin() + static_cast<std::ptrdiff_t>(k));
    from = k;
  }
}

void LineIndex::GroupExact(const PreparedLines& pl, std::vector<Entry>& e,
                           std::vector<std::vector<Entry>>& groups) const {
  // Lines of one CrossLineLine slope, exactMin_ or more of them, are an exact
  // group keyed by their intercepts; `e` keeps the others.
  auto mbOf = [&](const Entry& x) { return pl.mb[static_cast<size_t>(x.id)]; };
  std::sort(e.begin(), e.end(), [&](const Entry& a, const Entry& b) {
    return mbOf(a) < mbOf(b) || (mbOf(a) == mbOf(b) && a.id < b.id);
  });
  std::vector<Entry> rest;
  for (size_t i = 0; i < e.size();) {
    size_t j = i + 1;
    while (j < e.size() && mbOf(e[j]) == mbOf(e[i])) ++j;
    if (j - i >= exactMin_) {
      std::vector<Entry> g(e.begin() + static_cast<std::ptrdiff_t>(i), e.begin() + static_cast<std::ptrdiff_t>(j));
      for (Entry& x : g) x.key = pl.cb[static_cast<size_t>(x.id)];
      groups.push_back(std::move(g));
    } else {
      rest.insert(rest.end(), e.begin() + static_cast<std::ptrdiff_t>(i), e.begin() + static_cast<std::ptrdiff_t>(j));
    }
    i = j;
  }
  e.swap(rest);
}

void LineIndex::LayOutGroup(Family& f, const PreparedLines& pl, std::vector<Entry>& grp,
                            uint8_t copies, uint8_t tag, double centre, bool exact, size_t& at) {
  const size_t base = places_.size();
  places_.resize(base + grp.size() * copies);
  for (size_t t = 0; t < grp.size(); ++t) {
    grp[t].ord = static_cast<uint32_t>(t);
    const size_t line = static_cast<size_t>(grp[t].id);
    family_[line] = tag;
    placeBase_[line] = static_cast<uint32_t>(base + t * copies);
    placeCount_[line] = copies;
  }
  double mlo = HUGE_VAL, mhi = -HUGE_VAL, mbLo = HUGE_VAL, mbHi = -HUGE_VAL;
  for (const Entry& x : grp) {
    mlo = std::min(mlo, x.m), mhi = std::max(mhi, x.m);
    mbLo = std::min(mbLo, pl.mb[static_cast<size_t>(x.id)]);
    mbHi = std::max(mbHi, pl.mb[static_cast<size_t>(x.id)]);
  }
  for (uint8_t c = 0; c < copies; ++c) {
    Bucket b;
    b.begin = static_cast<uint32_t>(at), b.end = static_cast<uint32_t>(at + grp.size());
    b.mlo = b.mlo0 = mlo, b.mhi = b.mhi0 = mhi, b.mbLo = mbLo, b.mbHi = mbHi;
    if (exact) {
      b.exact = true;
      b.m = tag == kVertical ? 0 : pl.mb[static_cast<size_t>(grp.front().id)];
      for (const Entry& x : grp) {
        const size_t k = static_cast<size_t>(x.id);
        b.mag = std::max({b.mag, std::fabs(pl.x1[k]), std::fabs(pl.y1[k])});
      }
      f.exact.push_back(static_cast<uint32_t>(f.buckets.size()));
    }
    if (copies == 1) {
      b.origin = centre, b.slabLo = -HUGE_VAL, b.slabHi = HUGE_VAL;
    } else {
      const double w = 2 * half_ / copies;
      b.slabLo = c == 0 ? -HUGE_VAL : centre - half_ + c * w;
      b.slabHi = c + 1 == copies ? HUGE_VAL : centre - half_ + (c + 1) * w;
      b.origin = centre - half_ + (c + 0.5) * w;
      for (Entry& x : grp) x.key = KeyOf(pl, static_cast<size_t>(x.id), tag, x.m, b.origin);
    }
    std::sort(grp.begin(), grp.end(), ByKey);
    b.kmin = grp.front().key, b.kmax = grp.back().key;
    const uint32_t bi = static_cast<uint32_t>(f.buckets.size());
    for (const Entry& x : grp) {
      f.key[at] = x.key;
      places_[placeBase_[static_cast<size_t>(x.id)] + c] = {bi, static_cast<uint32_t>(at)};
      Fill(f, at, pl, x.id);
      ++at;
    }
    f.buckets.push_back(b);
  }
}

void LineIndex::BuildFamily(Family& f, const PreparedLines& pl, std::vector<int32_t>& ids,
                            uint8_t tag) {
  f.Clear();
  if (ids.empty()) return;
  const double centre = tag == kSteep ? oy_ : ox_;
  std::vector<Entry> e;
  e.reserve(ids.size());
  for (const int32_t id : ids) {
    const size_t k = static_cast<size_t>(id);
    const double m = SlopeOf(pl, k, tag);
    e.push_back({m, KeyOf(pl, k, tag, m, centre), id, 0});
  }

  // Groups of entries, each becoming one bucket (or one per slab): first the
  // exact groups, keyed by their intercepts, then the clusters, then the
  // sparse lines.
  std::vector<std::vector<Entry>> groups;
  if (tag != kVertical) GroupExact(pl, e, groups);
  const size_t exactGroups = tag == kVertical ? 1 : groups.size();
  std::sort(e.begin(), e.end(), BySlope);
  std::vector<Entry> sparse;
  if (tag == kVertical) {
    groups.push_back(e);
  } else {
    GroupClusters(e, groups, sparse);
  }
  const size_t clusterGroups = groups.size();
  if (!sparse.empty()) GroupSparse(sparse, groups);
  const uint8_t slabs = sparse.size() >= kManySlabsFrom ? kManySlabs : sparse.size() >= kSlabsFrom ? kSlabs : 1;

  size_t total = 0;
  for (size_t g = 0; g < groups.size(); ++g) total += groups[g].size() * (g < clusterGroups ? 1 : slabs);
  f.key.resize(total), f.mb.resize(total), f.cb.resize(total), f.bx1.resize(total), f.by1.resize(total);
  f.id.resize(total);
  size_t at = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    LayOutGroup(f, pl, groups[g], g < clusterGroups ? 1 : slabs, tag, centre, g < exactGroups, at);
  }
  f.summary.resize((total + kSummaryStep - 1) / kSummaryStep);
  for (size_t j = 0; j < f.summary.size(); ++j) f.summary[j] = f.key[j * kSummaryStep];
  f.finger.assign(f.buckets.size(), 0);
  for (size_t bi = 0; bi < f.buckets.size(); ++bi) f.finger[bi] = f.buckets[bi].begin;
}

void LineIndex::Build(const PreparedLines& pl, const std::vector<uint8_t>& outside, double ox, double oy,
                      double halfExtent, double r0) {
  lines_ = pl.x1.size();
  ox_ = ox, oy_ = oy;
  half_ = halfExtent + 4 * r0;
  slopeTol_ = kClusterWidthShare * r0 / std::max(halfExtent, r0);
  keyGap_ = halfExtent * kClusterKeyGapShare;
  driftMax_ = r0;
  exactMin_ = std::max(kMinExactGroup, lines_ / kMaxExactGroups);
  family_.assign(lines_, kNone);
  placeBase_.assign(lines_, 0);
  placeCount_.assign(lines_, 0);
  places_.clear();
  overflow_.clear();
  std::vector<int32_t> sh, st, ve;
  for (size_t i = 0; i < lines_; ++i) {
    if (!pl.candidate[i]) continue;
    const int32_t id = static_cast<int32_t>(i);
    if (outside[i]) {
      family_[i] = kOverflow;
      overflow_.push_back(id);
    } else if (pl.vertical[i]) {
      ve.push_back(id);
    } else if (std::fabs(pl.mb[i]) <= 1) {
      sh.push_back(id);
    } else {
      st.push_back(id);
    }
  }
  BuildFamily(shallow_, pl, sh, kShallow);
  BuildFamily(steep_, pl, st, kSteep);
  BuildFamily(vertical_, pl, ve, kVertical);
  overflowAtBuild_ = overflow_.size();
  BuildBucketGrid();
}

void LineIndex::BuildBucketGrid() {
  const size_t nb = shallow_.buckets.size() + steep_.buckets.size();
  bucketStamp_.assign(nb, 0);
  gridStart_.clear(), gridBuckets_.clear();
  gside_ = 0;
  if (nb == 0) return;
  // The grid covers the drawing and a border that holds every corridor of a
  // search within the corner limit around an end point.
  gx0_ = ox_ - half_, gy0_ = oy_ - half_;
  gside_ = std::clamp(static_cast<int32_t>(kBucketGridDensity * std::sqrt(static_cast<double>(nb))), 1,
                      kMaxBucketGridSide);
  gcell_ = 2 * half_ / gside_;
  gridScale_ = std::fabs(ox_) + std::fabs(oy_) + half_ + 1;
  const double slack = kCellRel * gridScale_;
  std::vector<std::pair<uint32_t, uint32_t>> reg;  // (cell, bucket)
  auto add = [&](const Family& f, bool steep, uint32_t offset) {
    for (uint32_t bi = 0; bi < f.buckets.size(); ++bi) {
      const Bucket& b = f.buckets[bi];
      if (b.exact) continue;  // searched by every query
      // Every state a line of the bucket may reach (see Update).
      const double m0 = b.mlo0 - slopeTol_, m1 = b.mhi0 + slopeTol_;
      const double pad = driftMax_ + kCellRel * gridScale_ * (2 + std::max(std::fabs(m0), std::fabs(m1)));
      const double k0 = b.kmin - pad, k1 = b.kmax + pad;
      // Along the slab coordinate (x for shallow lines, y for steep ones):
      // each column of cells, and the strip's extent across it.
      const double a0 = steep ? gy0_ : gx0_, t0 = steep ? gx0_ : gy0_, across0 = steep ? ox_ : oy_;
      const int32_t c0 = std::isfinite(b.slabLo) ? CellOf(b.slabLo - slack, a0) : 0;
      const int32_t c1 = std::isfinite(b.slabHi) ? CellOf(b.slabHi + slack, a0) : gside_ - 1;
      for (int32_t col = c0; col <= c1; ++col) {
        const double va = a0 + col * gcell_ - slack - b.origin, vb = a0 + (col + 1) * gcell_ + slack - b.origin;
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (const double k : {k0, k1}) {
          for (const double m : {m0, m1}) {
            for (const double v : {va, vb}) {
              const double t = across0 + k + m * v;
              lo = std::min(lo, t), hi = std::max(hi, t);
            }
          }
        }
        lo -= slack, hi += slack;
        if (hi < t0 || lo > t0 + 2 * half_) continue;
        const int32_t r0 = CellOf(lo, t0), r1 = CellOf(hi, t0);
        for (int32_t row = r0; row <= r1; ++row) {
          const int32_t cx = steep ? row : col, cy = steep ? col : row;
          reg.push_back({static_cast<uint32_t>(cy * gside_ + cx), offset + bi});
        }
      }
    }
  };
  add(shallow_, false, 0);
  add(steep_, true, static_cast<uint32_t>(shallow_.buckets.size()));
  std::sort(reg.begin(), reg.end());
  gridStart_.assign(static_cast<size_t>(gside_) * gside_ + 1, 0);
  for (const auto& [cell, bucket] : reg) ++gridStart_[cell + 1];
  for (size_t c = 1; c < gridStart_.size(); ++c) gridStart_[c] += gridStart_[c - 1];
  gridBuckets_.resize(reg.size());
  for (size_t k = 0; k < reg.size(); ++k) gridBuckets_[k] = reg[k].second;
}

bool LineIndex::Update(const PreparedLines& pl, int32_t i, bool inside) {
  const size_t k = static_cast<size_t>(i);
  const uint8_t fam = family_[k];
  if (fam == kNone || fam == kOverflow) return true;  // not indexed, or read from pl
  Family& f = FamilyOf(fam);
  const size_t base = placeBase_[k], count = placeCount_[k];
  bool stays = false;
  if (!inside) {
    for (size_t p = base; p < base + count; ++p) f.id[places_[p].slot] = -1;
    family_[k] = kOverflow;
    overflow_.push_back(i);
    return overflow_.size() <= overflowAtBuild_ + kOverflowBase + lines_ / 64;
  }
  double m = 0;
  if (fam == kVertical) {
    stays = pl.vertical[k] != 0;
  } else if (!pl.vertical[k]) {
    const double mb = pl.mb[k];
    if (fam == kShallow && std::fabs(mb) <= kFamilySlopeLimit) stays = true;
    if (fam == kSteep && std::fabs(mb) >= 1 / kFamilySlopeLimit) stays = true;
    if (stays) m = SlopeOf(pl, k, fam);
  }
  for (size_t p = base; stays && p < base + count; ++p) {
    const Bucket& b = f.buckets[places_[p].bucket];
    if (b.exact) {
      // An exact group keeps a line while it offers every query the same point.
      const double key = f.key[places_[p].slot];
      stays = fam == kVertical ? pl.x1[k] == key : !pl.vertical[k] && pl.mb[k] == b.m && pl.cb[k] == key;
      continue;
    }
    if (m < b.mlo0 - slopeTol_ || m > b.mhi0 + slopeTol_) stays = false;
    const double key = KeyOf(pl, k, fam, m, b.origin);
    if (!(std::fabs(key - f.key[places_[p].slot]) * (1 + kDriftRel) <= driftMax_)) stays = false;
  }
  if (stays) {
    for (size_t p = base; p < base + count; ++p) {
      Bucket& b = f.buckets[places_[p].bucket];
      if (b.exact) {
        b.mag = std::max({b.mag, std::fabs(pl.x1[k]), std::fabs(pl.y1[k])});
        Fill(f, places_[p].slot, pl, i);
        continue;
      }
      const double key = KeyOf(pl, k, fam, m, b.origin);
      b.mlo = std::min(b.mlo, m), b.mhi = std::max(b.mhi, m);
      b.mbLo = std::min(b.mbLo, pl.mb[k]), b.mbHi = std::max(b.mbHi, pl.mb[k]);
      b.drift = std::max(b.drift, std::fabs(key - f.key[places_[p].slot]) * (1 + kDriftRel));
      Fill(f, places_[p].slot, pl, i);
    }
    return true;
  }
  for (size_t p = base; p < base + count; ++p) f.id[places_[p].slot] = -1;
  family_[k] = kOverflow;
  overflow_.push_back(i);
  return overflow_.size() <= overflowAtBuild_ + kOverflowBase + lines_ / 64;
}

size_t LineIndex::Family::FirstAbove(const Bucket& b, size_t from, double v) const {
  // Galloping: most ranges are short.
  size_t lo = from, step = 8;
  while (lo + step < b.end && !(v < key[lo + step])) lo += step, step *= 2;
  const size_t hi = std::min<size_t>(b.end, lo + step);
  // First in [lo, hi) above v: count those not above v (sorted, branch-free).
  const double* p = key.data() + lo;
  size_t n = hi - lo;
  const double* base = p;
  while (n > 1) {
    const size_t half = n / 2;
    base = !(v < base[half - 1]) ? base + half : base;
    n -= half;
  }
  if (n == 1) base += !(v < *base);
  return lo + static_cast<size_t>(base - p);
}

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

void LineIndex::Scan(const Family& f, size_t from, size_t to, const LineQuery& q, EndBest& e) {
  if (to <= from) return;
  if (q.vertical) {
    ScanLinesFromVertical(q, e, f.mb.data() + from, f.bx1.data() + from, f.by1.data() + from,
                          f.id.data() + from, to - from);
  } else {
    ScanLines(q, e, f.mb.data() + from, f.cb.data() + from, f.id.data() + from, to - from);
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
  const double* key = f.key.data();
  const int32_t* id = f.id.data();
  auto alive = [&](size_t k) { return id[k] >= 0 && id[k] != q.self; };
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
  const size_t g = f.FirstNotBelow(b, static_cast<size_t>(&b - f.buckets.data()), point.guess);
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

void LineIndex::SearchExact(const Family& f, const Bucket& b, const LineQuery& q, EndBest& e) {
  const double* key = f.key.data();
  if (!q.vertical) {
    // y = ma x + ca against y = m x + key: x falls or grows with the key.
    const double den = q.ma - b.m;
    if (std::fabs(den) <= kEqualTol) return;
    const bool alongY = std::fabs(q.ma) > 1;
    struct {
      int dir;
      double target, slack, guess;
      const double* key;
      const double* cb;
      const int32_t* id;
      double den, m;
      const LineQuery* q;
      EndBest* e;
      bool alongY;
      double operator()(size_t k, bool offer) const {
        if (offer) {
          OfferLine(*q, *e, m, cb[k], id[k]);
          return 0;
        }
        const double x = (key[k] - q->ca) / den;
        return alongY ? q->ma * x + q->ca : x;
      }
    } point{(den > 0 ? 1 : -1) * (alongY ? (q.ma > 0 ? 1 : -1) : 1), alongY ? e.ey : e.ex, 0, 0, key,
            f.cb.data(), f.id.data(), den, b.m, &q, &e, alongY};
    // The intercept whose crossing lies at the end point; keys ascend.
    const double xt = alongY ? (e.ey - q.ca) / q.ma : e.ex;
    point.guess = q.ca + den * xt;
    Walk(f, b, q, e, point, true);
    return;
  }
  // A vertical query meets y = m x + key at x = ax1, y = (ax1 - x1) m + y1:
  // for m = 0 that is the key itself; otherwise m ax1 + key within a bound.
  const double slack = b.m == 0 ? 0
                                : kExactVerticalRel * (std::fabs(b.m) * (std::fabs(q.ax1) + 2 * b.mag) + 2 * b.mag) +
                                      kExactVerticalAbs;
  struct {
    int dir;
    double target, slack, guess;
    const double* key;
    const double* mb;
    const double* bx1;
    const double* by1;
    const int32_t* id;
    double m;
    const LineQuery* q;
    EndBest* e;
    double operator()(size_t k, bool offer) const {
      if (offer) {
        OfferLineFromVertical(*q, *e, mb[k], bx1[k], by1[k], id[k]);
        return 0;
      }
      return m == 0 ? key[k] : m * q->ax1 + key[k];
    }
  } point{1, e.ey, slack, e.ey - b.m * q.ax1, key, f.mb.data(), f.bx1.data(), f.by1.data(), f.id.data(),
          b.m, &q, &e};
  Walk(f, b, q, e, point, b.m == 0);
}

void LineIndex::SearchVertical(const Family& f, const Bucket& b, const LineQuery& q, EndBest& e) {
  // A vertical line x = key meets the query at y = (key - ax1) ma + ay1.
  const bool alongY = std::fabs(q.ma) > 1;
  struct {
    int dir;
    double target, slack, guess;
    const double* key;
    const double* bx1;
    const int32_t* id;
    const LineQuery* q;
    EndBest* e;
    bool alongY;
    double operator()(size_t k, bool offer) const {
      if (offer) {
        OfferVerticalLine(*q, *e, bx1[k], id[k]);
        return 0;
      }
      return alongY ? (key[k] - q->ax1) * q->ma + q->ay1 : key[k];
    }
  } point{alongY ? (q.ma > 0 ? 1 : -1) : 1, alongY ? e.ey : e.ex, 0,
          alongY ? q.ax1 + (e.ey - q.ay1) / q.ma : e.ex, f.key.data(), f.bx1.data(), f.id.data(), &q, &e,
          alongY};
  Walk(f, b, q, e, point, true);
}

void LineIndex::SearchBucket(const Family& f, bool steep, const Bucket& b, const Corridor& c,
                             const Corridor* c2, const LineQuery& q, EndBest& e, EndBest* e2) {
  ++bucketsTested_;
  double lo = 0, hi = 0, lo2 = 0, hi2 = 0;
  const bool one = KeyRange(b, steep, c, q, lo, hi);
  const bool two = c2 && KeyRange(b, steep, *c2, q, lo2, hi2);
  if (one && two && !(hi < lo2 || hi2 < lo)) {
    // Overlapping ranges: one search of the bucket, then each end's part.
    const size_t from = f.FirstNotBelow(b, static_cast<size_t>(&b - f.buckets.data()), std::min(lo, lo2));
    const size_t to = f.FirstAbove(b, from, std::max(hi, hi2));
    const double* k = f.key.data();
    size_t f1 = from, t1 = to, f2 = from, t2 = to;
    while (f1 < to && k[f1] < lo) ++f1;
    while (t1 > f1 && hi < k[t1 - 1]) --t1;
    while (f2 < to && k[f2] < lo2) ++f2;
    while (t2 > f2 && hi2 < k[t2 - 1]) --t2;
    Scan(f, f1, t1, q, e);
    Scan(f, f2, t2, q, *e2);
    return;
  }
  if (one) {
    const size_t from = f.FirstNotBelow(b, static_cast<size_t>(&b - f.buckets.data()), lo);
    Scan(f, from, f.FirstAbove(b, from, hi), q, e);
  }
  if (two) {
    const size_t from = f.FirstNotBelow(b, static_cast<size_t>(&b - f.buckets.data()), lo2);
    Scan(f, from, f.FirstAbove(b, from, hi2), q, *e2);
  }
}

void LineIndex::Search(const Corridor& c, const LineQuery& q, EndBest& e) {
  SearchAll(c, nullptr, q, e, nullptr);
}

void LineIndex::Search2(const Corridor& ca, const Corridor& cb, const LineQuery& q, EndBest& ea,
                        EndBest& eb) {
  SearchAll(ca, &cb, q, ea, &eb);
}

void LineIndex::SearchAll(const Corridor& c, const Corridor* c2,
                          const LineQuery& q, EndBest& e, EndBest* e2) {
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
      if (!b.exact && b.slabHi >= x0 - slack && b.slabLo <= x1 + slack) SearchBucket(shallow_, false, b, c, c2, q, e, e2);
    }
    for (const Bucket& b : steep_.buckets) {
      if (!b.exact && b.slabHi >= y0 - slack && b.slabLo <= y1 + slack) SearchBucket(steep_, true, b, c, c2, q, e, e2);
    }
  } else {
    ++stampSerial_;
    for (int k = 0; k < nboxes; ++k) {
      for (int32_t y = cells[k][2]; y <= cells[k][3]; ++y) {
        for (int32_t x = cells[k][0]; x <= cells[k][1]; ++x) {
          const size_t cell = static_cast<size_t>(y) * gside_ + x;
          for (uint32_t j = gridStart_[cell]; j < gridStart_[cell + 1]; ++j) {
            const uint32_t bi = gridBuckets_[j];
            if (bucketStamp_[bi] == stampSerial_) continue;
            bucketStamp_[bi] = stampSerial_;
            if (bi < ns) {
              SearchBucket(shallow_, false, shallow_.buckets[bi], c, c2, q, e, e2);
            } else {
              SearchBucket(steep_, true, steep_.buckets[bi - ns], c, c2, q, e, e2);
            }
          }
        }
      }
    }
  }
}

void LineIndex::SearchGroups(const PreparedLines& pl, const LineQuery& q, EndBest& e) {
  for (const Family* f : {&shallow_, &steep_}) {
    for (const uint32_t bi : f->exact) SearchExact(*f, f->buckets[bi], q, e);
  }
  if (!q.vertical && !vertical_.buckets.empty()) SearchVertical(vertical_, vertical_.buckets[0], q, e);
  for (const int32_t i : overflow_) {
    const size_t j = static_cast<size_t>(i);
    ++e.examined;
    if (q.vertical) {
      if (!pl.vertical[j]) OfferLineFromVertical(q, e, pl.mb[j], pl.x1[j], pl.y1[j], i);
    } else if (pl.vertical[j]) {
      OfferVerticalLine(q, e, pl.x1[j], i);
    } else {
      OfferLine(q, e, pl.mb[j], pl.cb[j], i);
    }
  }
}

}  // namespace corner
