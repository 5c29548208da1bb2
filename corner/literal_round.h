// The spatial index over the candidate circles and arcs: a uniform grid of
// their bounding boxes (entities spanning many cells in a list scanned
// always). A search offers to one end every intersection point of the
// processed line with a circle or arc that can lie within the end's limit;
// the points themselves are the rule's (RoundPoints, literal_rule.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corner/corner.h"
#include "corner/literal_rule.h"
#include "corner/literal_scan.h"

namespace corner {

// The processed line, as the intersection functions take it.
struct RoundQuery {
  double ax = 0, ay = 0, bx = 0, by = 0;
  uint64_t serial = 0;  // distinguishes processed lines (for the cache)
};

class RoundIndex {
  // One item's points for the processed line.
  struct Cached : CandidatePoints {
    uint64_t serial = 0;
  };

 public:
  // What one thread's searches change: each item's points for the processed
  // line, and which items the current search has visited. Every thread that
  // searches the index has its own, prepared after Build.
  struct Cursor {
    std::vector<Cached> cache;
    std::vector<uint64_t> stamp;  // last search that visited each item
    uint64_t serial = 0;
  };
  void Prepare(Cursor& c) const;
  // Takes every circle and arc that is a partner. Those outside the range
  // where the search's bounds are proven, or far from the bulk of the
  // others, are offered to every search.
  void Build(const Drawing& drawing);
  // Offers to e the points within `reach` (at most e.limit) of (e.ex, e.ey).
  void Search(const RoundQuery& q, EndBest& e, double reach, Cursor& cur) const;
  // Offers every point, in the literal order with the literal rule (used by
  // the full scan): offer(kind, index, x, y).
  template <class F>
  void OfferAll(const RoundQuery& q, F&& offer, Cursor& cur) const;
  size_t Size() const { return items_.size(); }
  size_t MemoryBytes() const;

 private:
  // A circle or arc as the rule prepares it, and what the grid knows of it.
  struct Item : PreparedRound {
    int32_t index = 0;
    double rin = 0, rout = 0; // every computed point lies this far from the centre
    // An ellipse's frame (a circle's is the drawing's): the rotation by
    // -tilt, how much its axis scaling by 1/he can stretch a distance, and
    // how far off the radius a computed point's frame image can lie
    // (tangency and rounding).
    double cosT = 1, sinT = 0, frameHe = 1, stretch = 1, shellSlack = 0;
    bool far = false;         // outside the proven range or the bulk: offered to every search
  };

  const Cached& Eval(const RoundQuery& q, size_t item, Cursor& cur) const;
  // Whether a computed point of `it` can lie within `window` of (x, y), by
  // the distance of (x, y) from the radius in the item's frame.
  static bool NearShell(const Item& it, double x, double y, double window);
  void Visit(const RoundQuery& q, EndBest& e, size_t item, double window, Cursor& cur) const;

  std::vector<Item> items_;
  // The grid.
  double gx0_ = 0, gy0_ = 0, cell_ = 1;
  int32_t nx_ = 0, ny_ = 0;
  std::vector<uint32_t> cellStart_;
  std::vector<uint32_t> cellItems_;
  std::vector<uint32_t> always_;  // items scanned by every search
};

}  // namespace corner

template <class F>
void corner::RoundIndex::OfferAll(const RoundQuery& q, F&& offer, Cursor& cur) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    const Cached& c = Eval(q, i, cur);
    for (int32_t k = 0; k < c.count; ++k) offer(items_[i].kind, items_[i].index, c.x[k], c.y[k]);
  }
}
