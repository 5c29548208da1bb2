// Lines moved since the line index was last brought up to date, in the order
// of the moves. The index is left as it was for an epoch of moves (so that a
// second thread can search it meanwhile); a search of the present drawing
// passes over the index's stale copies of these lines and is offered their
// present geometry from here instead. The entries of earlier epochs, kept a
// while longer, are what a result searched ahead against an older index is
// checked against (Holds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corner/corner.h"
#include "corner/literal_scan.h"

namespace corner {

class ChangeList {
 public:
  size_t Size() const { return line_.size(); }
  int32_t Line(size_t k) const { return line_[k]; }
  // Appends line `id` as it is now (s).
  void Add(int32_t id, const Segment& s);
  // Entry k is superseded by a later one of the same line: its point is no
  // longer offered (Holds still checks it, which can only make it more
  // cautious).
  void Kill(size_t k);
  // Position of the last entry of line `id` at or after `from`, or Size().
  size_t Find(int32_t id, size_t from) const;
  // Drops the first n entries.
  void DropFront(size_t n);
  size_t MemoryBytes() const;

  // Offers the live entries from `from` on to e (to both ends ea and eb of
  // q), with the index's formulas (CrossLineLine's points, to the bit);
  // q.stale is consulted only with keepStale (the index's always-scanned
  // lines are such a list).
  void Offer(const LineQuery& q, EndBest& e, size_t from, bool keepStale = false) const;
  void Offer(const LineQuery& q, EndBest& ea, EndBest& eb, size_t from, bool keepStale = false) const;
  // Entry k: not killed; vertical, with its x.
  bool Alive(size_t k) const { return (upright[k] ? upright_.id[k - slantedBefore_[k]] : slanted_.id[slantedBefore_[k]]) >= 0; }
  bool Upright(size_t k) const { return upright[k] != 0; }
  double UprightX(size_t k) const { return upright_.x1[k - slantedBefore_[k]]; }
  void Clear() { DropFront(Size()); }

  // Whether a and b, the bests of the ends of query q as found against the
  // drawing before the moves [from, Size()), are still the ends' bests after
  // them: no line moved since was a best (unless it offers the very same
  // point now), and no moved line offers a point that would replace one.
  bool Holds(const LineQuery& q, const EndBest& a, const EndBest& b, size_t from) const;

 private:
  // Entry k is in one of two lists: slanted lines (slope and intercept as
  // CrossLineLine computes them for its second line, and the first end) or
  // vertical ones (the first end's x); an entry's id there is -1 once killed.
  struct Slanted {
    std::vector<double> mb, cb, x1, y1;
    std::vector<int32_t> id;
  };
  struct UprightList {
    std::vector<double> x1;
    std::vector<int32_t> id;
  };
  // Entries [from, Size()) in each list.
  size_t SlantedFrom(size_t from) const { return from < Size() ? slantedBefore_[from] : slanted_.id.size(); }
  size_t UprightFrom(size_t from) const { return from < Size() ? from - slantedBefore_[from] : upright_.id.size(); }
  // The point entry k offers to q; false when it offers none.
  bool PointOf(const LineQuery& q, size_t k, double& x, double& y) const;

  std::vector<int32_t> line_;
  std::vector<uint32_t> slantedBefore_;  // per entry: slanted entries before it
  std::vector<uint8_t> upright;          // per entry: in upright_
  Slanted slanted_;
  UprightList upright_;
};

}  // namespace corner
