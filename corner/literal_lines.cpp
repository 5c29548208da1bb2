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
//
// This file: what the index's parts share (memory, the key directory, keys
// and slopes); building it: literal_lines_build.cpp; following moved lines:
// literal_lines_update.cpp; searching it: literal_lines_search.cpp.
#include "corner/literal_lines.h"

#include "corner/literal_lines_part.h"

namespace corner {
namespace {

// Slots per bin of a bucket's key directory, and the bins of the
// smallest directory (a bucket of fewer slots has one bin: it is searched
// in full, in a cache line or two).
constexpr size_t kSlotsPerBin = 4;
constexpr size_t kMinBins = 4;

template <class V>
size_t Bytes(const V& v) {
  return v.capacity() * sizeof(typename V::value_type);
}

}  // namespace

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

void LineIndex::Family::Clear() {
  buckets.clear();
  exactKey.clear(), exactId.clear();
  key.clear(), mb.clear(), cb.clear(), id.clear();
  dir.clear(), exact.clear(), scannedOrder.clear(), copySlots.clear();
  copies = 1;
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

}  // namespace corner
