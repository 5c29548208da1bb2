// The list of moved lines; see literal_changes.h.
#include "corner/literal_changes.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "common/portable.h"

namespace corner {
namespace {

template <class V>
void EraseFront(V& v, size_t n) {
  v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size())));
}

// Counts capacity, not size, so room kept after DropFront is still included.
template <class V>
size_t Bytes(const V& v) {
  return v.capacity() * sizeof(typename V::value_type);
}

// Compares bit patterns: 0.0 and -0.0 differ, while a NaN equals another with the same bits.
bool SameBits(double a, double b) { return k418::BitCast<uint64_t>(a) == k418::BitCast<uint64_t>(b); }

}  // namespace

void ChangeList::Add(int32_t id, const Segment& s) {
  const size_t k = line_.size();
  line_.push_back(id);
  // Taken before the entry itself is stored, so the count is a slanted entry's own position in
  // slanted_, and k minus it an upright entry's position in upright_. For slanted, upright,
  // slanted the counts are 0, 1, 1: entry 1 is upright_ slot 0, entry 2 slanted_ slot 1.
  slantedBefore_.push_back(static_cast<uint32_t>(slanted_.id.size()));
  const LineShape shape = LineShape::Of(s);
  upright.push_back(shape.vertical ? 1 : 0);
  if (shape.vertical) {
    upright_.x1.push_back(s.x1);
    upright_.id.push_back(id);
  } else {
    slanted_.mb.push_back(shape.mb);
    slanted_.cb.push_back(shape.cb);
    slanted_.x1.push_back(s.x1);
    slanted_.y1.push_back(s.y1);
    slanted_.id.push_back(id);
  }
  (void)k;
}

// Only the id in the shape's list becomes -1. Nothing is erased, so positions stay valid, and
// line_ keeps the id for Find and Holds.
void ChangeList::Kill(size_t k) {
  if (upright[k]) {
    upright_.id[k - slantedBefore_[k]] = -1;
  } else {
    slanted_.id[slantedBefore_[k]] = -1;
  }
}

size_t ChangeList::Find(int32_t id, size_t from) const {
  // k stays one above the slot examined, so the unsigned counter cannot wrap below zero.
  for (size_t k = line_.size(); k > from; --k) {
    if (line_[k - 1] == id) return k - 1;
  }
  return line_.size();
}

void ChangeList::DropFront(size_t n) {
  n = std::min(n, line_.size());
  if (n == 0) return;
  // Both counts must be read before any erase, since they depend on Size() and slantedBefore_.
  const size_t slanted = SlantedFrom(n), uprightCount = UprightFrom(n);
  EraseFront(line_, n);
  EraseFront(slantedBefore_, n);
  // Rebases the remaining counts on the shortened slanted_. Dropping two entries of slanted,
  // upright, slanted leaves the count 1, which becomes 0.
  for (uint32_t& c : slantedBefore_) c -= static_cast<uint32_t>(slanted);
  EraseFront(upright, n);
  EraseFront(slanted_.mb, slanted), EraseFront(slanted_.cb, slanted);
  EraseFront(slanted_.x1, slanted), EraseFront(slanted_.y1, slanted);
  EraseFront(slanted_.id, slanted);
  EraseFront(upright_.x1, uprightCount), EraseFront(upright_.id, uprightCount);
}

size_t ChangeList::MemoryBytes() const {
  return Bytes(line_) + Bytes(slantedBefore_) + Bytes(upright) + Bytes(slanted_.mb) + Bytes(slanted_.cb) +
         Bytes(slanted_.x1) + Bytes(slanted_.y1) + Bytes(slanted_.id) + Bytes(upright_.x1) + Bytes(upright_.id);
}

void ChangeList::Offer(const LineQuery& q, EndBest& e, size_t from, bool keepStale) const {
  LineQuery present = q;
  // The entries hold present geometry, so the filter meant for the index's outdated copies must
  // not hide them.
  if (!keepStale) present.stale = nullptr;
  const size_t s = SlantedFrom(from), u = UprightFrom(from);
  const size_t ns = slanted_.id.size() - s, nu = upright_.id.size() - u;
  if (q.vertical) {
    // An empty tail is skipped because s would then index one past the last element. Upright
    // entries are left out: parallel to a vertical query, they give no crossing.
    if (ns) ScanLinesFromVertical(present, e, &slanted_.mb[s], &slanted_.x1[s], &slanted_.y1[s], &slanted_.id[s], ns);
    return;
  }
  if (ns) ScanLines(present, e, &slanted_.mb[s], &slanted_.cb[s], &slanted_.id[s], ns);
  if (nu) ScanVerticalLines(present, e, &upright_.x1[u], &upright_.id[u], nu);
}

void ChangeList::Offer(const LineQuery& q, EndBest& ea, EndBest& eb, size_t from, bool keepStale) const {
  LineQuery present = q;
  if (!keepStale) present.stale = nullptr;
  const size_t s = SlantedFrom(from), u = UprightFrom(from);
  const size_t ns = slanted_.id.size() - s, nu = upright_.id.size() - u;
  if (q.vertical) {
    if (ns) {
      ScanLinesFromVertical2(present, ea, eb, &slanted_.mb[s], &slanted_.x1[s], &slanted_.y1[s], &slanted_.id[s], ns);
    }
    return;
  }
  if (ns) ScanLines2(present, ea, eb, &slanted_.mb[s], &slanted_.cb[s], &slanted_.id[s], ns);
  if (nu) ScanVerticalLines2(present, ea, eb, &upright_.x1[u], &upright_.id[u], nu);
}

bool ChangeList::PointOf(const LineQuery& q, size_t k, double& x, double& y) const {
  // The rule's crossing, as OfferLine, OfferVerticalLine and
  // OfferLineFromVertical take it.
  if (upright[k]) {
    if (q.vertical) return false;
    x = upright_.x1[k - slantedBefore_[k]];
    y = CrossVerticalY(q.ma, q.ax1, q.ay1, x);
    return true;
  }
  const size_t j = slantedBefore_[k];
  if (q.vertical) {
    x = q.ax1;
    y = CrossFromVerticalY(q.ax1, slanted_.mb[j], slanted_.x1[j], slanted_.y1[j]);
    return true;
  }
  return CrossSlanted(q.ma, q.ca, slanted_.mb[j], slanted_.cb[j], x, y);
}

bool ChangeList::Holds(const LineQuery& q, const EndBest& a, const EndBest& b, size_t from) const {
  // Nothing moved since, so the bests stand.
  if (from >= line_.size()) return true;
  // A point that would replace a best.
  EndBest pa = a, pb = b;
  // Offered to copies: any change in them means a moved line beats or displaces a best.
  Offer(q, pa, pb, from);
  auto same = [](const EndBest& p, const EndBest& e) {
    return p.found == e.found && p.order == e.order && SameBits(p.d, e.d);
  };
  if (!same(pa, a) || !same(pb, b)) return false;
  // A best's own line moved: it must offer the very same point now.
  const int32_t la = a.found && a.kind == 0 ? a.index : -1, lb = b.found && b.kind == 0 ? b.index : -1;
  if (la < 0 && lb < 0) return true;
  // Offer cannot notice a best's own line moving away, as a worse point leaves the copies
  // unchanged. Every entry of that line is checked, killed ones too, so a line that moved off and
  // came back still fails.
  for (size_t k = from; k < line_.size(); ++k) {
    const int32_t id = line_[k];
    if (id != la && id != lb) continue;
    double x = 0, y = 0;
    const bool offers = PointOf(q, k, x, y);
    for (const EndBest* e : {&a, &b}) {
      // Each end is compared only with its own line's entries, as a and b may rest on different
      // lines.
      if (e->found && e->kind == 0 && e->index == id &&
          (!offers || !SameBits(x, e->px) || !SameBits(y, e->py))) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace corner
