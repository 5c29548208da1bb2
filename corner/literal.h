// The literal rule's search, indexed: the same results as the literal search
// (every line bit for bit), found through an index over the candidates'
// infinite lines and a grid over circles and arcs.
//
// For each end the search looks within ll + 1e-12, outward from the end
// with a growing radius, so that its cost follows the distance to the
// nearest crossing rather than the length. The decision depends on each
// end's nearest point even beyond that limit (the same-entity and
// same-point rules), but only when some end moves: then at least one end
// has its best within the limit, its point P is offered to the other end
// too, so the other end's nearest point lies within its distance to P, and
// the search goes on up to that distance. Lines, circles and arcs beyond
// the range where the index's bounds are proven (or far from the bulk of
// the drawing) are offered to every search; a processed line beyond that
// range is searched by the full scan, in the literal order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "corner/corner.h"

namespace corner {

// The literal rule's tolerances, shared with the literal reference of the tests.
// Slack of the length limit and of the "already on its point" test.
inline constexpr double kDistSlack = 1e-12;
// An arc whose span (degrees) is at most this is a full turn.
inline constexpr double kSpanTol = 1e-12;
// Slack (degrees) of a crossing's angle beyond an arc's end angle.
inline constexpr double kAngleSlack = 1e-12;

struct LiteralOptions {
  bool forceFullScan = false;  // every line by the full scan (tests, benchmarks)
};

struct LiteralStats {
  uint64_t calls = 0;          // LineCorner calls
  uint64_t examined = 0;       // candidate points computed (lines, circles, arcs)
  uint64_t widened = 0;        // searches of an end that had to look farther
  uint64_t fullScans = 0;      // calls settled by the full scan
  uint64_t rebuilds = 0;       // rebuilds of the line index
  uint64_t overflow = 0;       // lines in the always-scanned list now
  uint64_t buckets = 0;        // slope buckets of the line index
  uint64_t bucketsTested = 0;  // buckets whose key range a search computed
};

// One batch of searches over one drawing. The constructor prepares the index;
// between calls of LineCorner only LineCorner itself may change the drawing.
class LiteralSearch {
 public:
  LiteralSearch(Drawing& drawing, double ll, const LiteralOptions& options = {});
  ~LiteralSearch();
  LiteralSearch(const LiteralSearch&) = delete;
  LiteralSearch& operator=(const LiteralSearch&) = delete;

  // Moves the ends of drawing.lines[index] to their nearest crossings within
  // ll (in place); true when an end moved. `outcome`, when given, receives
  // each end's nearest crossing as the search found it and its verdict; when
  // no end can move the search does not look beyond ll, so an end's partner
  // is then only what lies within the length.
  bool LineCorner(int32_t index, LineOutcome* outcome = nullptr);
  const LiteralStats& Stats() const;
  // Bytes the search holds beyond the drawing itself.
  size_t MemoryBytes() const;
  // False when every line is settled by the full scan (forced, or a length
  // beyond the proven range).
  bool Indexed() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corner
