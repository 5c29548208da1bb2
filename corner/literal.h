// The literal rule's search, indexed: the same results as the literal rule
// (literal_rule.h; every line bit for bit), found through an index over the
// candidates' infinite lines and a grid over circles and arcs; each line is
// decided by the rule's DecideLine.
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
//
// On a large drawing a second thread searches the lines ahead of the one
// being processed (the look-ahead). The index is then brought up to date
// only once per epoch of a few dozen moved lines; in between it stays as it
// was, the processing thread passes over its stale copies of the lines moved
// since and offers their present geometry instead, and a result searched
// ahead is taken only when no line moved since could change it: the moved
// line was not the result (or offers the very same point now) and offers no
// point that would replace it now. Each result is therefore the literal
// rule's, bit for bit, whichever thread searched it; results are applied in
// the order of the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "corner/corner.h"
#include "corner/literal_rule.h"

namespace corner {

// Who searches ahead.
enum class LookAheadMode : uint8_t {
  // A second thread on a drawing of many lines when the machine has two
  // cores, used while it makes the batch faster: windows of lines are timed
  // with and without it.
  Auto,
  Off,     // nobody: every line when it is processed
  Thread,  // a second thread whatever the drawing's size (tests)
  Inline,  // the calling thread itself, a few lines ahead, deterministic (tests)
};

struct LiteralOptions {
  bool forceFullScan = false;  // every line by the full scan (tests, benchmarks)
  // The scalar candidate kernels even where the machine has the vector ones
  // (tests, benchmarks: both give the same bits).
  bool scalarScan = false;
  LookAheadMode lookAhead = LookAheadMode::Auto;
  // Moved lines per epoch with the look-ahead on (0: the default); tests
  // use small ones.
  int32_t epochMoves = 0;
  // Auto: calls per window of the look-ahead's own timing (0: the default);
  // tests use small ones, with which the thread is tried however little a
  // line costs.
  int32_t probeLines = 0;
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
  // The look-ahead (both threads together above, this part below).
  uint64_t aheadSearched = 0;  // lines searched ahead
  uint64_t aheadTaken = 0;     // results searched ahead and confirmed
  uint64_t aheadInvalid = 0;   // results searched again: a moved line could change them
  uint64_t epochs = 0;         // times the index was brought up to date with the look-ahead on
  uint64_t aheadWindows = 0;   // timed windows of lines with the second thread searching (Auto)
  uint64_t aloneWindows = 0;   // timed windows of lines without it (Auto)
};

// One batch of searches over one drawing. The constructor prepares the index
// (and starts the look-ahead's thread); between calls of LineCorner only
// LineCorner itself may change the drawing. Calls in increasing index order
// get the look-ahead's help (lines whose moveEnds is 0 are not searched
// ahead: callers that skip them lose nothing); others are searched when
// called. The batch may stop at any line: the destructor ends the thread.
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
  // The counters so far (both threads).
  const LiteralStats& Stats() const;
  // Bytes the search holds beyond the drawing itself.
  size_t MemoryBytes() const;
  // False when every line is settled by the full scan (forced, or a length
  // beyond the proven range).
  bool Indexed() const;
  // Who searches ahead: Off, Thread or Inline (Auto resolved).
  LookAheadMode LookAhead() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corner
