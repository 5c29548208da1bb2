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
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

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
// of a wider slab small.
constexpr uint8_t kSlabs = 4, kManySlabs = 8, kLeanSlabs = 2;
constexpr size_t kSlabsFrom = 64, kManySlabsFrom = 16384, kLeanSlabsFrom = size_t{1} << 18;
constexpr double kLeanSparseCountFactor = 24.0;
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
// Slots per bin of a bucket's key directory, and the bins of the
// smallest directory (a bucket of fewer slots has one bin: it is searched
// in full, in a cache line or two).
constexpr size_t kSlotsPerBin = 4;
constexpr size_t kMinBins = 4;
// Relative slack on a recorded key drift (its subtraction rounds).
constexpr double kDriftRel = 0x1p-50;
// The always-scanned list may grow to this many lines plus 1/64 of all lines.
constexpr size_t kOverflowBase = 64;
// Vertical lines in it that join the movers' group at once.
constexpr size_t kMoverBatch = 64;
// Slots of a lookup's range whose data is fetched before the scans begin.
constexpr size_t kPrefetchSlots = 256;
// A lookup scans the end bins of its key range whole up to this many slots
// each (their keys unread); in a bigger bin it searches the keys.
constexpr uint32_t kWholeBinSlots = 16;
// The bucket grid has about this many cells per side per square root of the
// bucket count, and at most kMaxBucketGridSide.
constexpr double kBucketGridDensity = 8.0;
constexpr int32_t kMaxBucketGridSide = 256;
// A search whose corridor box covers more cells than this tests every bucket.
constexpr int64_t kMaxCellsPerSearch = 16;
// Relative slack of the grid's bounds for their own rounding (a few ulps of
// the magnitudes involved would do).
constexpr double kCellRel = 0x1p-40;

// First position in [p, p + n) whose value is not below v (above v); branch
// free so that the lookups of many buckets do not stall.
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
size_t UpperBound(const double* p, size_t n, double v) {
  const double* base = p;
  while (n > 1) {
    const size_t half = n / 2;
    base = !(v < base[half - 1]) ? base + half : base;
    n -= half;
  }
  if (n == 1) base += !(v < *base);
  return static_cast<size_t>(base - p);
}

// Writes v only where it differs: an update leaves the cache lines of what
// stays the same clean (another thread reads them).
template <class T>
void SetIfChanged(T& at, T v) {
  if (std::memcmp(&at, &v, sizeof(T)) != 0) at = v;
}

bool NonZero(double v) { return v != 0; }

void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

template <class V>
size_t Bytes(const V& v) {
  return v.capacity() * sizeof(typename V::value_type);
}

}  // namespace

struct LineIndex::Entry {
  double m, key;
  int32_t id;
  uint32_t ord;  // position in its group
};

size_t LineIndex::MemoryBytes() const {
  size_t n = Bytes(family_) + Bytes(where_) + Bytes(gridStart_) + Bytes(gridBuckets_) +
             overflow_.MemoryBytes();
  for (const Family* f : {&shallow_, &steep_, &vertical_, &movers_}) {
    n += Bytes(f->buckets) + Bytes(f->exactKey) + Bytes(f->exactId) + Bytes(f->key) + Bytes(f->mb) +
         Bytes(f->cb) + Bytes(f->id) + Bytes(f->dir) + Bytes(f->exact) + Bytes(f->scannedOrder) +
         Bytes(f->copySlots);
  }
  return n;
}

int32_t LineIndex::CellOf(double v, double v0) const {
  // Clamped as a double first: the quotient may be far outside the grid.
  const double c = std::floor((v - v0) / gcell_);
  return static_cast<int32_t>(std::clamp(c, 0.0, static_cast<double>(gside_ - 1)));
}

void LineIndex::Family::Clear() {
  buckets.clear();
  exactKey.clear(), exactId.clear();
  key.clear(), mb.clear(), cb.clear(), id.clear();
  dir.clear(), exact.clear(), scannedOrder.clear(), copySlots.clear();
  copies = 1;
}

namespace {

// floor((v - v0) * scale) clamped to [0, top], for a scale >= 0: monotone in
// v (a subtraction, a product by a scale, a truncation of a value >= 0 and a
// clamp are each monotone under rounding).
uint32_t Slice(double v, double v0, double scale, uint32_t top) {
  const double t = (v - v0) * scale;
  if (!(t > 0)) return 0;
  if (t >= static_cast<double>(top)) return top;
  return static_cast<uint32_t>(t);
}

}  // namespace

uint32_t LineIndex::Family::BinOf(const Bucket& b, double v) {
  // Monotone in v: a key in a lower bin is below v's bin's keys, one in a
  // higher bin above them.
  return Slice(v, b.kmin, b.binScale, b.bins - 1);
}

size_t LineIndex::Family::FirstNotBelow(const Bucket& b, double v) const {
  const double* k = Keys(b);
  if (!(v > b.kmin)) return b.begin;
  if (v > b.kmax) return b.end;
  const uint32_t bin = BinOf(b, v);
  const size_t lo = b.begin + dir[b.dir + bin], hi = b.begin + dir[b.dir + bin + 1];
  return lo + LowerBound(k + lo, hi - lo, v);
}

size_t LineIndex::Family::FirstAbove(const Bucket& b, double v) const {
  const double* k = Keys(b);
  if (v < b.kmin) return b.begin;
  if (!(v < b.kmax)) return b.end;
  const uint32_t bin = BinOf(b, v);
  const size_t lo = b.begin + dir[b.dir + bin], hi = b.begin + dir[b.dir + bin + 1];
  return lo + UpperBound(k + lo, hi - lo, v);
}

bool LineIndex::Family::MayHold(const Bucket& b, double lo, double hi) {
  if (hi < b.kmin || lo > b.kmax) return false;
  // The parts of [kmin, kmax] that lo and hi fall in (monotone, as the bins).
  const uint32_t p0 = Slice(lo, b.kmin, b.partScale, Bucket::kParts - 1);
  const uint32_t p1 = Slice(hi, b.kmin, b.partScale, Bucket::kParts - 1);
  const uint32_t w0 = p0 / 64, w1 = p1 / 64;
  const uint64_t first = b.occupied[w0] & (~0ull << (p0 % 64));
  const uint64_t lastMask = p1 % 64 == 63 ? ~0ull : (2ull << (p1 % 64)) - 1;
  if (w0 == w1) return (first & lastMask) != 0;
  if (first || (b.occupied[w1] & lastMask)) return true;
  for (uint32_t w = w0 + 1; w < w1; ++w) {
    if (b.occupied[w]) return true;
  }
  return false;
}

void LineIndex::BuildDirectory(Family& f, Bucket& b) {
  const size_t n = b.end - b.begin;
  const double span = b.kmax - b.kmin;
  b.bins = 1;
  if (n >= kSlotsPerBin * kMinBins && span > 0 && std::isfinite(span)) {
    b.bins = static_cast<uint32_t>(std::bit_ceil(n / kSlotsPerBin));
  }
  b.binScale = b.bins > 1 ? b.bins / span : 0;
  if (!std::isfinite(b.binScale)) b.bins = 1, b.binScale = 0;
  b.dir = static_cast<uint32_t>(f.dir.size());
  f.dir.resize(f.dir.size() + b.bins + 1);
  uint32_t* d = f.dir.data() + b.dir;
  const double* k = f.Keys(b);
  // d[bin] = the first slot whose bin is bin or later; d[bins] = the end.
  uint32_t at = 0;
  for (uint32_t bin = 0; bin < b.bins; ++bin) {
    while (at < n && Family::BinOf(b, k[b.begin + at]) < bin) ++at;
    d[bin] = at;
  }
  d[b.bins] = static_cast<uint32_t>(n);
  // The parts: kParts of them when the keys have a span, else all in one.
  b.partScale = span > 0 && std::isfinite(Bucket::kParts / span) ? Bucket::kParts / span : 0;
  for (uint64_t& w : b.occupied) w = 0;
  for (size_t t = 0; t < n; ++t) {
    const uint32_t part = Slice(k[b.begin + t], b.kmin, b.partScale, Bucket::kParts - 1);
    b.occupied[part / 64] |= 1ull << (part % 64);
  }
}

double LineIndex::SlopeOf(const Segment& s, const LineShape& shape, uint8_t tag) const {
  if (tag == kShallow) return shape.mb;
  if (tag == kSteep) return (s.x2 - s.x1) / (s.y2 - s.y1);
  return 0;
}

double LineIndex::KeyOf(const Segment& s, uint8_t tag, double m, double origin) const {
  if (tag == kShallow) return (s.y1 - oy_) - m * (s.x1 - origin);
  if (tag == kSteep) return (s.x1 - ox_) - m * (s.y1 - origin);
  return s.x1;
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

LineIndex::Bucket& LineIndex::BucketOfSlot(Family& f, bool exact, uint32_t slot) {
  // The exact groups and the other buckets each lie in slot order.
  const std::vector<uint32_t>& order = exact ? f.exact : f.scannedOrder;
  const auto it = std::upper_bound(order.begin(), order.end(), slot,
                                   [&](uint32_t s, uint32_t bi) { return s < f.buckets[bi].begin; });
  return f.buckets[*(it - 1)];
}

bool LineIndex::Update(int32_t i, bool inside) {
  const size_t k = static_cast<size_t>(i);
  const uint8_t tagged = family_[k];
  const uint8_t fam = tagged & static_cast<uint8_t>(~(kCopied | kInExact));
  if (fam == kNone) return true;  // not indexed
  const Segment& s = (*lines_)[k];
  const LineShape shape = LineShape::Of(s);
  if (fam == kOverflow) {
    overflowUpright_ -= overflow_.Upright(where_[k]) ? 1 : 0;
    overflow_.Kill(where_[k]);
    --overflowLive_;
    ToOverflow(i);
    if (overflowUpright_ >= kMoverBatch) MergeMovers();
    return true;
  }
  if (fam == kMover) {
    if (inside && shape.vertical && s.x1 == movers_.exactKey[where_[k]]) return true;
    movers_.exactId[where_[k]] = -1;
    ToOverflow(i);
    return overflowLive_ <= overflowAtBuild_ + kOverflowBase + count_ / 64;
  }
  Family& f = FamilyOf(fam);
  const uint32_t count = (tagged & kCopied) ? f.copies : 1;
  const uint32_t* slots = (tagged & kCopied) ? &f.copySlots[where_[k]] : &where_[k];
  // A line's copies lie in consecutive buckets, one per slab (LayOutGroup).
  Bucket* const first = &BucketOfSlot(f, (tagged & kInExact) != 0, slots[0]);
  auto bucketOf = [&](uint32_t c) -> Bucket& { return first[c]; };
  if (!(tagged & kInExact)) {
    for (uint32_t c = 0; c < count; ++c) Prefetch(&f.key[slots[c]]), Prefetch(&f.mb[slots[c]]), Prefetch(&f.cb[slots[c]]);
  }
  bool stays = inside;
  double m = 0;
  if (stays) {
    if (fam == kVertical) {
      stays = shape.vertical;
    } else {
      stays = !shape.vertical && (fam == kShallow ? std::fabs(shape.mb) <= kFamilySlopeLimit
                                                  : std::fabs(shape.mb) >= 1 / kFamilySlopeLimit);
      if (stays) m = SlopeOf(s, shape, fam);
    }
  }
  for (uint32_t c = 0; stays && c < count; ++c) {
    const Bucket& b = bucketOf(c);
    if (b.exact) {
      // An exact group keeps a line while it offers every query the same point.
      const double key = f.exactKey[slots[c]];
      stays = fam == kVertical ? s.x1 == key : shape.mb == b.m && shape.cb == key;
      continue;
    }
    if (m < b.mlo0 - slopeTol_ || m > b.mhi0 + slopeTol_) stays = false;
    const double key = KeyOf(s, fam, m, b.origin);
    if (!(std::fabs(key - f.key[slots[c]]) * (1 + kDriftRel) <= driftMax_)) stays = false;
  }
  if (stays) {
    for (uint32_t c = 0; c < count; ++c) {
      Bucket& b = bucketOf(c);
      SetIfChanged(b.mag, std::max({b.mag, std::fabs(s.x1), std::fabs(s.y1)}));
      if (b.exact) continue;
      const uint32_t slot = slots[c];
      const double key = KeyOf(s, fam, m, b.origin);
      SetIfChanged(b.mlo, std::min(b.mlo, m)), SetIfChanged(b.mhi, std::max(b.mhi, m));
      SetIfChanged(b.mbLo, std::min(b.mbLo, shape.mb)), SetIfChanged(b.mbHi, std::max(b.mbHi, shape.mb));
      SetIfChanged(b.drift, std::max(b.drift, std::fabs(key - f.key[slot]) * (1 + kDriftRel)));
      SetIfChanged(f.mb[slot], shape.mb), SetIfChanged(f.cb[slot], shape.cb);
    }
    return true;
  }
  for (uint32_t c = 0; c < count; ++c) {
    const Bucket& b = bucketOf(c);
    (b.exact ? f.exactId : f.id)[slots[c]] = -1;
  }
  ToOverflow(i);
  if (overflowUpright_ >= kMoverBatch) MergeMovers();
  return overflowLive_ <= overflowAtBuild_ + kOverflowBase + count_ / 64;
}

void LineIndex::PrefetchPlaces(int32_t i, int stage) const {
  const size_t k = static_cast<size_t>(i);
  if (stage == 0) {
    Prefetch(&family_[k]), Prefetch(&where_[k]), Prefetch(&(*lines_)[k]);
    return;
  }
  const uint8_t tagged = family_[k];
  const uint8_t fam = tagged & static_cast<uint8_t>(~(kCopied | kInExact));
  if (fam != kShallow && fam != kSteep && fam != kVertical) return;
  const Family& f = fam == kShallow ? shallow_ : fam == kSteep ? steep_ : vertical_;
  if (stage == 1) {
    if (tagged & kCopied) Prefetch(&f.copySlots[where_[k]]);
    return;
  }
  const uint32_t count = (tagged & kCopied) ? f.copies : 1;
  const uint32_t* slots = (tagged & kCopied) ? &f.copySlots[where_[k]] : &where_[k];
  for (uint32_t c = 0; c < count; ++c) {
    if (tagged & kInExact) {
      Prefetch(&f.exactKey[slots[c]]), Prefetch(&f.exactId[slots[c]]);
    } else {
      Prefetch(&f.key[slots[c]]), Prefetch(&f.mb[slots[c]]), Prefetch(&f.cb[slots[c]]);
    }
  }
}

void LineIndex::ToOverflow(int32_t i) {
  const size_t k = static_cast<size_t>(i);
  family_[k] = kOverflow;
  where_[k] = static_cast<uint32_t>(overflow_.Size());
  overflow_.Add(i, (*lines_)[k]);
  ++overflowLive_;
  overflowUpright_ += overflow_.Upright(where_[k]) ? 1 : 0;
}

void LineIndex::MergeMovers() {
  // The group so far and the vertical lines of the list, sorted by (x, line).
  std::vector<std::pair<double, int32_t>> all;
  for (size_t t = 0; t < movers_.exactId.size(); ++t) {
    if (movers_.exactId[t] >= 0) all.push_back({movers_.exactKey[t], movers_.exactId[t]});
  }
  for (size_t k = 0; k < overflow_.Size(); ++k) {
    if (!overflow_.Alive(k) || !overflow_.Upright(k)) continue;
    all.push_back({overflow_.UprightX(k), overflow_.Line(k)});
    overflow_.Kill(k);
    --overflowLive_;
  }
  overflowUpright_ = 0;
  std::sort(all.begin(), all.end());
  movers_.Clear();
  movers_.exactKey.resize(all.size()), movers_.exactId.resize(all.size());
  for (size_t t = 0; t < all.size(); ++t) {
    movers_.exactKey[t] = all[t].first, movers_.exactId[t] = all[t].second;
    family_[static_cast<size_t>(all[t].second)] = kMover;
    where_[static_cast<size_t>(all[t].second)] = static_cast<uint32_t>(t);
  }
  Bucket b;
  b.exact = true, b.begin = 0, b.end = static_cast<uint32_t>(all.size());
  b.kmin = all.empty() ? 0 : all.front().first, b.kmax = all.empty() ? 0 : all.back().first;
  b.slabLo = -HUGE_VAL, b.slabHi = HUGE_VAL;
  BuildDirectory(movers_, b);
  movers_.buckets.push_back(b);
  movers_.exact.push_back(0);
  // The list without its dead entries, when they are most of it.
  if (overflow_.Size() > 2 * overflowLive_ + kOverflowBase) {
    ChangeList live;
    for (size_t k = 0; k < overflow_.Size(); ++k) {
      if (!overflow_.Alive(k)) continue;
      const int32_t i = overflow_.Line(k);
      where_[static_cast<size_t>(i)] = static_cast<uint32_t>(live.Size());
      live.Add(i, (*lines_)[static_cast<size_t>(i)]);
    }
    overflow_ = std::move(live);
  }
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
        const double x = (key[k] - q->ca) / den;
        return alongY ? q->ma * x + q->ca : x;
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
