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
//
// What is stored: per bucket slot the key and, outside the exact groups,
// the slope and intercept CrossLineLine computes for the line and its index;
// in an exact group only the key (which is the intercept, or the vertical
// line's x) and the index. A sparse line has such a slot in each slab's copy
// of its bucket (8 slabs; 2 from a quarter million sparse lines of a family
// on, where 8 copies would weigh over three times the drawing's store) and a list of
// those slots for its updates. Where a point needs the line's first end (a
// vertical query), it is read from the drawing itself. A search finds its
// slots through a directory per bucket (the first slot of each of many equal
// bins of key, a few slots each) and scans the bins that its key range
// touches whole where they hold few slots: one cache line of directory per
// lookup, and keys read only in a crowded bin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "corner/corner.h"
#include "corner/literal_changes.h"
#include "corner/literal_scan.h"

namespace corner {

// A line as CrossLineLine takes it as its second line: vertical when
// |x1 - x2| <= 1e-10, else its slope and intercept; and its first end.

// A segment (qx0, qy0) - (qx1, qy1) and the margin by which it is fattened in
// each coordinate.
struct Corridor {
  double qx0 = 0, qy0 = 0, qx1 = 0, qy1 = 0;
  double margin = 0;
};

class LineIndex {
  struct Probe;

 public:
  struct Entry;  // one line while a family is built (literal_lines.cpp)
  // What one thread's searches change: which buckets the current search has
  // visited, the lookups it has planned, a counter. Every thread that
  // searches the index has its own, prepared after each Build.
  struct Cursor {
    std::vector<uint64_t> stamp;  // per bucket of the bucket grid
    uint64_t serial = 0;
    uint64_t bucketsTested = 0;   // buckets whose key range a search computed
    std::vector<Probe> probes;
  };
  void Prepare(Cursor& c) const;
  // Builds over the lines of `lines` that are partners; (ox, oy) is the
  // origin of the keys, halfExtent bounds |x - ox| and |y - oy| of the lines
  // not `outside`, r0 is the corner limit. Lines outside go to the
  // always-scanned list. `lines` stays the index's source of the lines'
  // first ends (read with atomic loads: another thread may move ends).
  void Build(std::vector<Segment>& lines, const std::vector<uint8_t>& outside, double ox, double oy,
             double halfExtent, double r0);
  // Offers to e every candidate of the buckets that may cross the fattened
  // corridor.
  void Search(const Corridor& c, const LineQuery& q, EndBest& e, Cursor& cur) const;
  // Both ends at once (corridor cb for end eb): one pass over the buckets,
  // whose keys are then read once for both.
  void Search2(const Corridor& ca, const Corridor& cb, const LineQuery& q, EndBest& ea, EndBest& eb,
               Cursor& cur) const;
  // Offers to e every point within e's bound from the exact groups and the
  // always-scanned list.
  void SearchGroups(const LineQuery& q, EndBest& e, Cursor& cur) const;
  // Line i has changed (the drawing has it as it is now). Small moves stay
  // in place with a recorded drift; others, and every line that is no
  // longer `inside` the index's range, go to an always-scanned list.
  // Returns false when that list has grown enough to call for a rebuild.
  bool Update(int32_t i, bool inside);
  // Fetches ahead what Update(i) reads, in three stages (each needs the one
  // before in the cache): the line and its family and place, its copies'
  // places, their slots. Many lines' stages in turn overlap their misses.
  void PrefetchPlaces(int32_t i, int stage) const;
  size_t OverflowSize() const { return overflowLive_; }
  size_t MemoryBytes() const;
  size_t BucketCount() const { return shallow_.buckets.size() + steep_.buckets.size() + 1; }

 private:
  // A line's family; kMover: a line that turned vertical, in movers_.
  enum : uint8_t { kNone = 0, kShallow, kSteep, kVertical, kOverflow, kMover };
  // family_'s flags: a line with one place per slab (copySlots), a line in an
  // exact group.
  static constexpr uint8_t kCopied = 0x80, kInExact = 0x40;
  struct Bucket {
    // What a search reads, first.
    double mlo = 0, mhi = 0;      // slopes (dy/dx or dx/dy) of its lines lie in [mlo, mhi]
    double mbLo = 0, mbHi = 0;    // CrossLineLine slopes (dy/dx) of its lines
    // Keys are measured at this x (shallow) or y (steep); the bucket serves
    // corridors whose x (or y) overlaps [slabLo, slabHi]. Sparse buckets have
    // one copy per slab of the drawing, which keeps their keys' spread over
    // a corridor small; all others one slab without bounds.
    double origin = 0;
    double drift = 0;             // |current key - sorted key| of its lines is at most this
    double kmin = 0, kmax = 0;    // sorted keys' range
    double binScale = 0;          // directory bins per unit of key
    uint32_t begin = 0, end = 0;  // its slots (among the family's exact or scanned ones)
    uint32_t dir = 0, bins = 0;   // its directory: the family's dir[dir, dir + bins]
    // Which of kParts equal parts of [kmin, kmax] hold a key, and parts per unit of key.
    static constexpr int kParts = 256;
    uint64_t occupied[kParts / 64] = {};
    double partScale = 0;
    double mag = 0;               // bounds |x1| and |y1| of its lines
    double slabLo = 0, slabHi = 0;
    double mlo0 = 0, mhi0 = 0;    // [mlo, mhi] at build time (a line stays within slopeTol_ of it)
    // An exact group: every line has the slope m (its intercept is the key).
    double m = 0;
    bool exact = false;
  };
  struct Family {
    std::vector<Bucket> buckets;
    // The exact groups' slots: key (intercept, or a vertical line's x), line.
    std::vector<double> exactKey;
    std::vector<int32_t> exactId;
    // The other buckets' slots: key (sorted at build time), slope, intercept,
    // line (-1 when it left the bucket).
    std::vector<double> key, mb, cb;
    std::vector<int32_t> id;
    // Directories: for each bin b of a bucket the first of its slots whose
    // key falls in bin b or later (relative to the bucket's begin).
    std::vector<uint32_t> dir;
    std::vector<uint32_t> exact;          // its exact groups (buckets not in the bucket grid)
    std::vector<uint32_t> scannedOrder;   // its other buckets in slot order (for Update)
    std::vector<uint32_t> copySlots;      // slots of its lines with one place per slab, a line's together
    uint8_t copies = 1;                   // slabs of its sparse buckets
    void Clear();
    const double* Keys(const Bucket& b) const { return b.exact ? exactKey.data() : key.data(); }
    // First slot of the bucket whose sorted key is not below v / is above v.
    inline size_t FirstNotBelow(const Bucket& b, double v) const;
    inline size_t FirstAbove(const Bucket& b, double v) const;
    // False when no key of the bucket lies in [lo, hi] (from its parts alone).
    static inline bool MayHold(const Bucket& b, double lo, double hi);
    // The directory bin of key v (monotone in v).
    static inline uint32_t BinOf(const Bucket& b, double v);
  };
  // One bucket's part of a search: the key range of one end (1), of the
  // other (2) or of both (3), its directory bins, then its slots.
  struct Probe {
    const Bucket* b = nullptr;
    double lo = 0, hi = 0;
    uint32_t bl = 0, bh = 0;  // then its first slots: of bin bl, after it, of bin bh, after it
    uint32_t lo1 = 0, hi1 = 0;
    bool steep = false;
    uint8_t ends = 0;
  };

  void BuildFamily(Family& f, std::vector<int32_t>& ids, uint8_t tag);
  // Building a family: the exact groups are taken out first, the other lines
  // sorted by slope are split into clusters and the sparse rest, the sparse
  // lines are grouped by slope, and each group is laid out as one bucket (or
  // one per slab). GroupSparse sorts the sparse lines and returns their
  // groups as ranges [first, second) of them.
  void GroupExact(std::vector<Entry>& e, std::vector<std::vector<Entry>>& groups, uint8_t tag,
                  double centre) const;
  void GroupClusters(std::vector<Entry>& e, std::vector<std::vector<Entry>>& groups,
                     std::vector<Entry>& sparse) const;
  static void GroupSparse(std::vector<Entry>& sparse, std::vector<std::pair<size_t, size_t>>& groups);
  void LayOutGroup(Family& f, std::span<Entry> grp, uint8_t copies, uint8_t tag, double centre, bool exact,
                   size_t& atExact, size_t& atScanned);
  static void BuildDirectory(Family& f, Bucket& b);
  double SlopeOf(const Segment& s, const LineShape& shape, uint8_t tag) const;
  double KeyOf(const Segment& s, uint8_t tag, double m, double origin) const;
  // The bucket a slot of the family belongs to (Update).
  Bucket& BucketOfSlot(Family& f, bool exact, uint32_t slot);
  // The bucket's sorted keys that a corridor may need, [lo, hi]; false when
  // none can.
  bool KeyRange(const Bucket& b, bool steep, const Corridor& c, const LineQuery& q, double& lo,
                double& hi) const;
  // Offers slots [from, to) of a scanned bucket to e (and to e2 when given).
  void Scan(const Family& f, const Bucket& b, size_t from, size_t to, const LineQuery& q, EndBest& e,
            EndBest* e2) const;
  // The exact groups' searches (see the top).
  template <class Point>
  static void Walk(const Family& f, const Bucket& b, const LineQuery& q, EndBest& e, Point&& point,
                   bool dedup);
  void SearchExact(const Family& f, const Bucket& b, const LineQuery& q, EndBest& e) const;
  static void SearchVertical(const Family& f, const Bucket& b, const LineQuery& q, EndBest& e);
  // A search's buckets are looked up in three passes over all of them (the
  // key ranges, then the directories, then the keys and the scans), so that
  // the cache misses of the buckets overlap.
  void PlanBucket(bool steep, const Bucket& b, const Corridor& c, const Corridor* c2, const LineQuery& q,
                  Cursor& cur) const;
  void RunProbes(const LineQuery& q, EndBest& e, EndBest* e2, Cursor& cur) const;
  void SearchAll(const Corridor& c, const Corridor* c2, const LineQuery& q, EndBest& e, EndBest* e2,
                 Cursor& cur) const;
  // Line i goes to the always-scanned list as the drawing has it now.
  void ToOverflow(int32_t i);
  // The always-scanned lines that are vertical join movers_ (in one sorted
  // group with those already there).
  void MergeMovers();
  void BuildBucketGrid();
  inline int32_t CellOf(double v, double v0) const;  // grid cell of coordinate v (origin v0)
  Family& FamilyOf(uint8_t tag) { return tag == kShallow ? shallow_ : tag == kSteep ? steep_ : vertical_; }

  std::vector<Segment>* lines_ = nullptr;
  double ox_ = 0, oy_ = 0;
  double half_ = 0;       // half side of the square the grid covers, about (ox_, oy_)
  double slopeTol_ = 0;   // slope change a line may make and stay in its bucket
  double driftMax_ = 0;   // key change a line may make and stay in its bucket
  double keyGap_ = 0;     // key gap that splits a cluster
  size_t exactMin_ = 0;   // lines of one slope that make an exact group
  Family shallow_, steep_, vertical_;
  std::vector<uint8_t> family_;   // per line: its family (kCopied: one place per slab)
  std::vector<uint32_t> where_;   // per line: its slot, its first entry in its family's copySlots, or its overflow entry
  // The always-scanned lines (moving one kills its old entry), how many are
  // live, how many of those are vertical.
  ChangeList overflow_;
  size_t overflowLive_ = 0, overflowUpright_ = 0;
  size_t overflowAtBuild_ = 0;  // lines outside the range from the start
  // Lines that turned vertical since the build, in one exact group by x
  // (as the vertical family): a line turning vertical would otherwise be
  // scanned by every search.
  Family movers_;
  size_t count_ = 0;            // lines

  // The bucket grid: a grid over the drawing; each cell lists the buckets
  // (shallow ones first, steep ones offset by the shallow count) with a line
  // that can cross the cell in any state the bucket allows.
  double gx0_ = 0, gy0_ = 0, gcell_ = 1;
  double gridScale_ = 1;  // magnitude of the grid's coordinates
  int32_t gside_ = 0;
  std::vector<uint32_t> gridStart_, gridBuckets_;
};

}  // namespace corner
