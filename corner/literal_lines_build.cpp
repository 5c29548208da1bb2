// The line index (literal_lines.h): building it. The families of lines
// (shallow, steep, vertical), their exact groups, clusters and sparse groups
// laid out per slab, and the grid of buckets.
#include "corner/literal_lines.h"

#include <span>
#include <utility>

#include "corner/literal_lines_part.h"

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
// lookup, some cache misses at a million lines, against the lines a wide
// bucket makes the vector scan visit, a nanosecond or two each).
constexpr double kSparseWidth = 1.0;
constexpr double kSparseCountFactor = 32.0;
constexpr size_t kSparseMinCount = 256;
// Sparse buckets get one copy per slab: this many slabs from kSlabsFrom
// sparse lines on, and kManySlabs from kManySlabsFrom on. From
// kLeanSlabsFrom on, where each copy costs 32 bytes a line (8 copies, over
// three times the drawing's own store), only kLeanSlabs, with groups of fewer lines
// (kLeanSparseCountFactor) whose narrower slope ranges keep the key ranges
// of a wider slab small. Measured on a million random segments (two cores,
// bench/README.md): 8 slabs peaked at 420,000 KB, 3 slabs with groups of
// 3/4 as many lines at 236,000, 2 slabs at 189,000-193,000 KB, as fast as 3
// once each search started at four times the mean distance (literal.cpp).
constexpr uint8_t kSlabs = 4, kManySlabs = 8, kLeanSlabs = 2;
constexpr size_t kSlabsFrom = 64, kManySlabsFrom = 16384, kLeanSlabsFrom = size_t{1} << 18;
constexpr double kLeanSparseCountFactor = 24.0;
// Lines of one exact slope form an exact group from this many on, and from
// a share of all lines that keeps the groups (every query visits each of
// them) at most kMaxExactGroups.
constexpr size_t kMinExactGroup = 16;
constexpr size_t kMaxExactGroups = 64;
// The bucket grid has about this many cells per side per square root of the
// bucket count, and at most kMaxBucketGridSide.
constexpr double kBucketGridDensity = 8.0;
constexpr int32_t kMaxBucketGridSide = 256;

}  // namespace

struct LineIndex::Entry {
  double m, key;
  int32_t id;
  uint32_t ord;  // position in its group
};

namespace {

// Sort orders of a family's lines (function objects, so that the sorts inline them).
constexpr auto BySlope = [](const LineIndex::Entry& a, const LineIndex::Entry& b) {
  return a.m < b.m || (a.m == b.m && a.id < b.id);
};
constexpr auto ByKey = [](const LineIndex::Entry& a, const LineIndex::Entry& b) {
  return a.key < b.key || (a.key == b.key && a.id < b.id);
};

}  // namespace

void LineIndex::GroupClusters(std::vector<Entry>& e, std::vector<std::vector<Entry>>& groups,
                              std::vector<Entry>& sparse) const {
  // Clusters: runs of equal slopes, or of slopes within the cluster width,
  // with enough lines; within a cluster, lines far apart in key (the
  // cluster's strip would cover much of the drawing for them) are split
  // off. Small groups join the sparse lines, which share buckets by slope.
  // The sparse lines are gathered at the front of e as they are found (never
  // ahead of what is still to be read) and handed over as `sparse`.
  const size_t n = e.size();
  size_t kept = 0;
  const auto toSparse = [&](const Entry* from, const Entry* to) {
    for (; from != to; ++from) e[kept++] = *from;
  };
  size_t i = 0;
  while (i < n) {
    size_t j = i + 1;
    while (j < n && e[j].m == e[i].m) ++j;
    if (j - i < kMinCluster) {
      j = i + 1;
      while (j < n && e[j].m - e[i].m <= slopeTol_ * 4) ++j;
    }
    if (j - i < kMinCluster) {
      toSparse(&e[i], &e[0] + j);
      i = j;
      continue;
    }
    // The run sorted by key where it stands (e is not read again before j).
    const auto c = std::span<Entry>(e).subspan(i, j - i);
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
        toSparse(&c[from], &c[0] + k);
      }
      from = k;
    }
    i = j;
  }
  e.resize(kept);
  sparse.swap(e);
}

void LineIndex::GroupSparse(std::vector<Entry>& sparse, std::vector<std::pair<size_t, size_t>>& groups) {
  std::sort(sparse.begin(), sparse.end(), BySlope);
  const double factor = sparse.size() >= kLeanSlabsFrom ? kLeanSparseCountFactor : kSparseCountFactor;
  const size_t sparseMax =
      std::max(kSparseMinCount, static_cast<size_t>(factor * std::sqrt(static_cast<double>(sparse.size()))));
  size_t from = 0;
  for (size_t k = 1; k <= sparse.size(); ++k) {
    if (k < sparse.size() && sparse[k].m - sparse[from].m <= kSparseWidth && k - from < sparseMax) continue;
    groups.emplace_back(from, k);
    from = k;
  }
}

void LineIndex::GroupExact(std::vector<Entry>& e, std::vector<std::vector<Entry>>& groups, uint8_t tag,
                           double centre) const {
  // Lines of one CrossLineLine slope, exactMin_ or more of them, are an exact
  // group keyed by their intercepts; `e` keeps the others, in the order of
  // (slope, index), with their keys. (For a shallow line Entry::m is that
  // slope; steep lines' slopes are computed here.) Sorted and compacted in
  // place: at a million lines a second array of entries would be the build's
  // largest transient.
  const std::vector<Segment>& lines = *lines_;
  for (Entry& x : e) x.key = LineShape::Of(lines[static_cast<size_t>(x.id)]).mb;  // the slope, while grouping
  std::sort(e.begin(), e.end(), ByKey);
  size_t kept = 0;
  for (size_t i = 0; i < e.size();) {
    size_t j = i + 1;
    while (j < e.size() && e[j].key == e[i].key) ++j;
    if (j - i >= exactMin_) {
      std::vector<Entry> g(e.begin() + static_cast<std::ptrdiff_t>(i), e.begin() + static_cast<std::ptrdiff_t>(j));
      for (Entry& x : g) x.key = LineShape::Of(lines[static_cast<size_t>(x.id)]).cb;
      groups.push_back(std::move(g));
    } else {
      for (size_t t = i; t < j; ++t) e[kept++] = e[t];  // kept <= t: nothing unread is overwritten
    }
    i = j;
  }
  e.resize(kept);
  for (Entry& x : e) x.key = KeyOf(lines[static_cast<size_t>(x.id)], tag, x.m, centre);
}

void LineIndex::LayOutGroup(Family& f, std::span<Entry> grp, uint8_t copies, uint8_t tag, double centre,
                            bool exact, size_t& atExact, size_t& atScanned) {
  const std::vector<Segment>& lines = *lines_;
  // The slot arrays grow group by group within their reserved room, so that
  // their pages are touched as the groups' entries are freed.
  const size_t base = f.copySlots.size();
  if (copies > 1) f.copySlots.resize(base + grp.size() * copies);
  if (exact) {
    f.exactKey.resize(atExact + grp.size()), f.exactId.resize(atExact + grp.size());
  } else {
    const size_t end = atScanned + grp.size() * copies;
    f.key.resize(end), f.mb.resize(end), f.cb.resize(end), f.id.resize(end);
  }
  for (size_t t = 0; t < grp.size(); ++t) {
    grp[t].ord = static_cast<uint32_t>(t);
    const size_t line = static_cast<size_t>(grp[t].id);
    family_[line] = static_cast<uint8_t>(tag | (copies > 1 ? kCopied : 0) | (exact ? kInExact : 0));
    if (copies > 1) where_[line] = static_cast<uint32_t>(base + t * copies);
  }
  double mlo = HUGE_VAL, mhi = -HUGE_VAL, mbLo = HUGE_VAL, mbHi = -HUGE_VAL, mag = 0;
  for (const Entry& x : grp) {
    const Segment& s = lines[static_cast<size_t>(x.id)];
    const double mb = LineShape::Of(s).mb;
    mlo = std::min(mlo, x.m), mhi = std::max(mhi, x.m);
    mbLo = std::min(mbLo, mb), mbHi = std::max(mbHi, mb);
    mag = std::max({mag, std::fabs(s.x1), std::fabs(s.y1)});
  }
  for (uint8_t c = 0; c < copies; ++c) {
    Bucket b;
    size_t& at = exact ? atExact : atScanned;
    b.begin = static_cast<uint32_t>(at), b.end = static_cast<uint32_t>(at + grp.size());
    b.mlo = b.mlo0 = mlo, b.mhi = b.mhi0 = mhi, b.mbLo = mbLo, b.mbHi = mbHi, b.mag = mag;
    if (exact) {
      b.exact = true;
      b.m = tag == kVertical ? 0 : LineShape::Of(lines[static_cast<size_t>(grp.front().id)]).mb;
      f.exact.push_back(static_cast<uint32_t>(f.buckets.size()));
    } else {
      f.scannedOrder.push_back(static_cast<uint32_t>(f.buckets.size()));
    }
    if (copies == 1) {
      b.origin = centre, b.slabLo = -HUGE_VAL, b.slabHi = HUGE_VAL;
    } else {
      const double w = 2 * half_ / copies;
      b.slabLo = c == 0 ? -HUGE_VAL : centre - half_ + c * w;
      b.slabHi = c + 1 == copies ? HUGE_VAL : centre - half_ + (c + 1) * w;
      b.origin = centre - half_ + (c + 0.5) * w;
      for (Entry& x : grp) x.key = KeyOf(lines[static_cast<size_t>(x.id)], tag, x.m, b.origin);
    }
    std::sort(grp.begin(), grp.end(), ByKey);
    b.kmin = grp.front().key, b.kmax = grp.back().key;
    for (const Entry& x : grp) {
      const size_t line = static_cast<size_t>(x.id);
      if (copies > 1) {
        f.copySlots[where_[line] + c] = static_cast<uint32_t>(at);
      } else {
        where_[line] = static_cast<uint32_t>(at);
      }
      if (exact) {
        f.exactKey[at] = x.key, f.exactId[at] = x.id;
      } else {
        const LineShape shape = LineShape::Of(lines[line]);
        f.key[at] = x.key, f.mb[at] = shape.mb, f.cb[at] = shape.cb, f.id[at] = x.id;
      }
      ++at;
    }
    BuildDirectory(f, b);
    f.buckets.push_back(b);
  }
}

void LineIndex::BuildFamily(Family& f, std::vector<int32_t>& ids, uint8_t tag) {
  f.Clear();
  if (ids.empty()) return;
  const std::vector<Segment>& lines = *lines_;
  const double centre = tag == kSteep ? oy_ : ox_;
  std::vector<Entry> e;
  e.reserve(ids.size());
  // A line's entry: its slope and its key at the family's centre.
  const auto entryOf = [&](int32_t id) {
    const Segment& s = lines[static_cast<size_t>(id)];
    const double m = SlopeOf(s, LineShape::Of(s), tag);
    return Entry{m, KeyOf(s, tag, m, centre), id, 0};
  };
  for (const int32_t id : ids) e.push_back(entryOf(id));
  std::vector<int32_t>().swap(ids);

  // Groups of entries, each becoming one bucket (or one per slab): first the
  // exact groups, keyed by their intercepts, then the clusters, then the
  // sparse lines.
  std::vector<std::vector<Entry>> groups;
  if (tag != kVertical) GroupExact(e, groups, tag, centre);
  const size_t exactGroups = tag == kVertical ? 1 : groups.size();
  std::sort(e.begin(), e.end(), BySlope);
  std::vector<Entry> sparse;
  if (tag == kVertical) {
    groups.push_back(std::move(e));
  } else {
    GroupClusters(e, groups, sparse);
  }
  std::vector<Entry>().swap(e);
  // The sparse groups are ranges of `sparse` (no copy of its entries at the
  // build's peak); it keeps the room of all entries, given back first when
  // most of it is empty.
  if (sparse.size() < sparse.capacity() / 2) sparse.shrink_to_fit();
  std::vector<std::pair<size_t, size_t>> sparseGroups;
  if (!sparse.empty()) GroupSparse(sparse, sparseGroups);
  f.copies = sparse.size() >= kLeanSlabsFrom   ? kLeanSlabs
             : sparse.size() >= kManySlabsFrom ? kManySlabs
             : sparse.size() >= kSlabsFrom     ? kSlabs
                                               : 1;

  size_t exactSlots = 0, scannedSlots = 0, copiedSlots = 0;
  for (size_t g = 0; g < groups.size(); ++g) (g < exactGroups ? exactSlots : scannedSlots) += groups[g].size();
  scannedSlots += sparse.size() * f.copies;
  if (f.copies > 1) copiedSlots = sparse.size() * f.copies;
  // The sparse lines wait for their layout as indices alone (4 bytes of
  // their entries' 24), their entries made again group by group: the slot
  // arrays are the build's largest, and the entries beside them its peak.
  std::vector<int32_t> sparseIds(sparse.size());
  for (size_t t = 0; t < sparse.size(); ++t) sparseIds[t] = sparse[t].id;
  std::vector<Entry>().swap(sparse);
  f.exactKey.reserve(exactSlots), f.exactId.reserve(exactSlots);
  f.key.reserve(scannedSlots), f.mb.reserve(scannedSlots), f.cb.reserve(scannedSlots), f.id.reserve(scannedSlots);
  f.copySlots.reserve(copiedSlots);
  size_t atExact = 0, atScanned = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    LayOutGroup(f, groups[g], 1, tag, centre, g < exactGroups, atExact, atScanned);
    std::vector<Entry>().swap(groups[g]);
  }
  std::vector<Entry> grp;
  for (const auto& [from, to] : sparseGroups) {
    grp.clear();
    for (size_t t = from; t < to; ++t) grp.push_back(entryOf(sparseIds[t]));
    LayOutGroup(f, grp, f.copies, tag, centre, false, atExact, atScanned);
  }
}

void LineIndex::Prepare(Cursor& c) const {
  c.stamp.assign(shallow_.buckets.size() + steep_.buckets.size(), 0);
  c.serial = 0;
}

void LineIndex::Build(std::vector<Segment>& lines, const std::vector<uint8_t>& outside, double ox, double oy,
                      double halfExtent, double r0) {
  lines_ = &lines;
  count_ = lines.size();
  ox_ = ox, oy_ = oy;
  half_ = halfExtent + 4 * r0;
  slopeTol_ = kClusterWidthShare * r0 / std::max(halfExtent, r0);
  keyGap_ = halfExtent * kClusterKeyGapShare;
  driftMax_ = r0;
  exactMin_ = std::max(kMinExactGroup, count_ / kMaxExactGroups);
  family_.assign(count_, kNone);
  where_.assign(count_, 0);
  overflow_.Clear();
  overflowLive_ = overflowUpright_ = 0;
  movers_.Clear();
  std::vector<int32_t> sh, st, ve;
  for (size_t i = 0; i < count_; ++i) {
    const Segment& s = lines[i];
    if (!s.partner) continue;
    const int32_t id = static_cast<int32_t>(i);
    const LineShape shape = LineShape::Of(s);
    if (outside[i]) {
      ToOverflow(id);
    } else if (shape.vertical) {
      ve.push_back(id);
    } else if (std::fabs(shape.mb) <= 1) {
      sh.push_back(id);
    } else {
      st.push_back(id);
    }
  }
  BuildFamily(shallow_, sh, kShallow);
  BuildFamily(steep_, st, kSteep);
  BuildFamily(vertical_, ve, kVertical);
  overflowAtBuild_ = overflowLive_;
  BuildBucketGrid();
}

void LineIndex::BuildBucketGrid() {
  const size_t nb = shallow_.buckets.size() + steep_.buckets.size();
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
  // Two passes over the buckets' cells: the count of each cell, then its
  // buckets (in bucket order).
  gridStart_.assign(static_cast<size_t>(gside_) * gside_ + 1, 0);
  bool filling = false;
  auto reg = [&](uint32_t cell, uint32_t bucket) {
    if (filling) {
      gridBuckets_[gridStart_[cell]++] = bucket;
    } else {
      ++gridStart_[cell + 1];
    }
  };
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
          reg(static_cast<uint32_t>(cy * gside_ + cx), offset + bi);
        }
      }
    }
  };
  for (;; filling = true) {
    add(shallow_, false, 0);
    add(steep_, true, static_cast<uint32_t>(shallow_.buckets.size()));
    if (filling) break;
    for (size_t c = 1; c < gridStart_.size(); ++c) gridStart_[c] += gridStart_[c - 1];
    gridBuckets_.resize(gridStart_.back());
  }
  // Filling moved each cell's start to the next one's.
  for (size_t c = gridStart_.size() - 1; c > 0; --c) gridStart_[c] = gridStart_[c - 1];
  gridStart_[0] = 0;
}

}  // namespace corner
