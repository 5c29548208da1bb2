// The index over the candidates' infinite lines. Lines are kept in three
// families: vertical ones by their x, shallow ones (|slope| <= 1) as
// y = oy + key + m (x - o), steep ones as x = ox + key + m (y - o) with
// m = dx/dy; within a family, buckets hold lines of similar slope sorted by
// key: a cluster of nearly parallel lines close together per bucket, the
// remaining (sparse) lines in buckets by slope, copied once per slab of the
// drawing with o at the slab's centre. A coarse grid lists for each cell the
// buckets whose strip of lines can cross it.
// Lines of one exact slope (CrossLineLine's, to the bit) that are many form
// exact groups instead, sorted by (intercept, index); vertical lines are one
// group sorted by (x, index). Along such a group a query's crossing moves
// monotonically with the key (every rounding step is monotone), so the
// search starts where the crossing passes the end point and walks outward
// until the crossing's own distance exceeds the best so far; lines of equal
// key give points of equal distance, of which only the lowest index counts.
// A query names a segment of the processed line (the corridor) and a margin;
// it visits every candidate whose line may cross the fattened segment, with
// the same doubles as CrossLineLine for the points it computes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corner/literal_scan.h"

namespace corner {

// Per-line data, prepared once per batch and refreshed when a line changes:
// the vertical flag, slope and intercept that CrossLineLine computes for the
// line as its second argument, and the current end points.
struct PreparedLines {
  std::vector<uint8_t> vertical;   // |x1 - x2| <= 1e-10
  std::vector<uint8_t> candidate;  // takes part as a partner (no z1 or z3 mark)
  std::vector<double> mb, cb;      // slope and intercept when not vertical
  std::vector<double> x1, y1, x2, y2;
  void Resize(size_t n);
  size_t MemoryBytes() const;
  void Set(size_t i, double ax1, double ay1, double ax2, double ay2);
};

// A segment (qx0, qy0) - (qx1, qy1) and the margin by which it is fattened in
// each coordinate.
struct Corridor {
  double qx0 = 0, qy0 = 0, qx1 = 0, qy1 = 0;
  double margin = 0;
};

class LineIndex {
 public:
  struct Entry;  // one line while a family is built (literal_lines.cpp)
  // Builds over the candidate lines; (ox, oy) is the origin of the keys, halfExtent
  // bounds |x - ox| and |y - oy| of the lines not `outside`, r0 is the corner
  // limit. Lines outside go to the always-scanned list.
  void Build(const PreparedLines& pl, const std::vector<uint8_t>& outside, double ox, double oy,
             double halfExtent, double r0);
  // Offers to e every candidate of the buckets that may cross the fattened
  // corridor.
  void Search(const Corridor& c, const LineQuery& q, EndBest& e);
  // Offers to e every point within e's bound from the exact groups and the
  // always-scanned list.
  void SearchGroups(const PreparedLines& pl, const LineQuery& q, EndBest& e);
  // Both ends at once (corridor cb for end eb): one pass over the buckets,
  // whose keys are then read once for both.
  void Search2(const Corridor& ca, const Corridor& cb, const LineQuery& q, EndBest& ea, EndBest& eb);
  // Line i has changed (pl already refreshed). Small moves stay in place
  // with a recorded drift; others, and every line that is no longer
  // `inside` the index's range, go to an always-scanned list. Returns false
  // when that list has grown enough to call for a rebuild.
  bool Update(const PreparedLines& pl, int32_t i, bool inside);
  size_t OverflowSize() const { return overflow_.size(); }
  size_t MemoryBytes() const;
  size_t BucketCount() const { return shallow_.buckets.size() + steep_.buckets.size() + 1; }
  // Buckets tested by the searches so far (statistics).
  uint64_t BucketsTested() const { return bucketsTested_; }

 private:
  enum : uint8_t { kNone = 0, kShallow, kSteep, kVertical, kOverflow };
  struct Bucket {
    uint32_t begin = 0, end = 0;
    // Keys are measured at this x (shallow) or y (steep); the bucket serves
    // corridors whose x (or y) overlaps [slabLo, slabHi]. Sparse buckets have
    // one copy per slab of the drawing, which keeps their keys' spread over
    // a corridor small; all others one slab without bounds.
    double origin = 0;
    double slabLo = 0, slabHi = 0;
    double mlo = 0, mhi = 0;      // slopes (dy/dx or dx/dy) of its lines lie in [mlo, mhi]
    double mlo0 = 0, mhi0 = 0;    // that range at build time (a line stays within slopeTol_ of it)
    double mbLo = 0, mbHi = 0;    // CrossLineLine slopes (dy/dx) of its lines
    double drift = 0;             // |current key - sorted key| of its lines is at most this
    double kmin = 0, kmax = 0;    // sorted keys' range
    // An exact group: every line has the slope m (its intercept is the key);
    // mag bounds |x1| and |y1| of its lines.
    bool exact = false;
    double m = 0, mag = 0;
  };
  struct Family {
    std::vector<Bucket> buckets;
    std::vector<double> key;  // sorted within each bucket (keys at build time)
    std::vector<double> mb, cb, bx1, by1;
    std::vector<int32_t> id;  // line index, -1 when removed
    // Per bucket, where its last search ended: consecutive lines of a drawing
    // tend to lie close together, so the next search starts there.
    mutable std::vector<uint32_t> finger;
    std::vector<double> summary;  // every 16th key of the family
    std::vector<uint32_t> exact;  // its exact groups (buckets not in the bucket grid)
    void Clear();
    // First slot of the bucket whose sorted key is not below v.
    size_t FirstNotBelow(const Bucket& b, size_t bucketIndex, double v) const;
    // First slot from `from` on (within the bucket) whose key is above v.
    size_t FirstAbove(const Bucket& b, size_t from, double v) const;
  };
  // One copy of a line in its family.
  struct Place {
    uint32_t bucket = 0, slot = 0;
  };

  void BuildFamily(Family& f, const PreparedLines& pl, std::vector<int32_t>& ids, uint8_t tag);
  // Building a family: the exact groups are taken out first, the other lines
  // sorted by slope are split into clusters and the sparse rest, the sparse
  // lines are grouped by slope, and each group is laid out as one bucket (or
  // one per slab).
  void GroupExact(const PreparedLines& pl, std::vector<Entry>& e,
                  std::vector<std::vector<Entry>>& groups) const;
  void GroupClusters(const std::vector<Entry>& e, std::vector<std::vector<Entry>>& groups,
                     std::vector<Entry>& sparse) const;
  static void GroupSparse(std::vector<Entry>& sparse, std::vector<std::vector<Entry>>& groups);
  void LayOutGroup(Family& f, const PreparedLines& pl, std::vector<Entry>& grp, uint8_t copies,
                   uint8_t tag, double centre, bool exact, size_t& at);
  double SlopeOf(const PreparedLines& pl, size_t i, uint8_t tag) const;
  double KeyOf(const PreparedLines& pl, size_t i, uint8_t tag, double m, double origin) const;
  void Fill(Family& f, size_t slot, const PreparedLines& pl, int32_t i);
  // The bucket's sorted keys that a corridor may need, [lo, hi]; false when
  // none can.
  bool KeyRange(const Bucket& b, bool steep, const Corridor& c, const LineQuery& q, double& lo,
                double& hi) const;
  static void Scan(const Family& f, size_t from, size_t to, const LineQuery& q, EndBest& e);
  // The exact groups' searches (see the top).
  template <class Point>
  static void Walk(const Family& f, const Bucket& b, const LineQuery& q, EndBest& e, Point&& point,
                   bool dedup);
  static void SearchExact(const Family& f, const Bucket& b, const LineQuery& q, EndBest& e);
  static void SearchVertical(const Family& f, const Bucket& b, const LineQuery& q, EndBest& e);
  void SearchBucket(const Family& f, bool steep, const Bucket& b, const Corridor& c,
                    const Corridor* c2, const LineQuery& q, EndBest& e, EndBest* e2);
  void SearchAll(const Corridor& c, const Corridor* c2, const LineQuery& q, EndBest& e, EndBest* e2);
  void BuildBucketGrid();
  int32_t CellOf(double v, double v0) const;  // grid cell of coordinate v (origin v0)
  Family& FamilyOf(uint8_t tag) { return tag == kShallow ? shallow_ : tag == kSteep ? steep_ : vertical_; }

  double ox_ = 0, oy_ = 0;
  double half_ = 0;       // half side of the square the grid covers, about (ox_, oy_)
  double slopeTol_ = 0;   // slope change a line may make and stay in its bucket
  double driftMax_ = 0;   // key change a line may make and stay in its bucket
  double keyGap_ = 0;     // key gap that splits a cluster
  size_t exactMin_ = 0;   // lines of one slope that make an exact group
  Family shallow_, steep_, vertical_;
  std::vector<uint8_t> family_;      // per line
  std::vector<uint32_t> placeBase_;  // per line: its places are places_[base, base + count)
  std::vector<uint8_t> placeCount_;
  std::vector<Place> places_;
  std::vector<int32_t> overflow_;
  size_t overflowAtBuild_ = 0;  // lines outside the range from the start
  size_t lines_ = 0;

  // The bucket grid: a grid over the drawing; each cell lists the buckets
  // (shallow ones first, steep ones offset by the shallow count) with a line
  // that can cross the cell in any state the bucket allows.
  double gx0_ = 0, gy0_ = 0, gcell_ = 1;
  double gridScale_ = 1;  // magnitude of the grid's coordinates
  int32_t gside_ = 0;
  std::vector<uint32_t> gridStart_, gridBuckets_;
  std::vector<uint64_t> bucketStamp_;
  uint64_t stampSerial_ = 0;
  uint64_t bucketsTested_ = 0;
};

}  // namespace corner
