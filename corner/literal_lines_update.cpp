// The line index (literal_lines.h): following a moved line (its slot updated in
// place, or the line moved to the always-scanned list), and fetching the
// places of an epoch's moves ahead.
#include "corner/literal_lines.h"

#include <span>
#include <utility>

#include "corner/literal_lines_part.h"

namespace corner {
namespace {

// A line may leave the slope range of its family's construction by this
// factor before it moves to the always-scanned list.
constexpr double kFamilySlopeLimit = 2.0;
// Relative slack on a recorded key drift (its subtraction rounds).
constexpr double kDriftRel = 0x1p-50;
// The always-scanned list may grow to this many lines plus 1/64 of all lines.
constexpr size_t kOverflowBase = 64;
// Vertical lines in it that join the movers' group at once.
constexpr size_t kMoverBatch = 64;

}  // namespace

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

}  // namespace corner
