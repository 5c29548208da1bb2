// The corner engine's interface: plain arrays of lines, circles and arcs in,
// moved line ends out. It knows neither the host's store nor any file format;
// the host tool, k418-corner, the substitute host, the tests and the benches
// all feed it through these types.
//
// Two rules share the types:
// - the literal rule (LiteralSearch): the host tool's search, bit for bit;
//   lines are processed one at a time in index order and each later line sees
//   the ends already moved;
// - the local rule: decisions from the original drawing only, an end may go
//   only to a point on or near a partner as drawn.
#pragma once

#include <cstdint>
#include <vector>

namespace corner {

// What a partner is; the numbers are the literal rule's offer order
// (lines before circles before arcs).
enum class PartnerKind : int8_t { None = -1, Line = 0, Circle = 1, Arc = 2 };

// A straight line segment. `partner` false: never offered to another line's
// ends (the host's z1/z3 marks). `moveEnds` bit 0 lets the first end move,
// bit 1 the second (the literal rule moves both ends of every line).
struct Segment {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool partner = true;
  uint8_t moveEnds = 3;
};

struct Circle {
  double cx = 0, cy = 0, r = 0;
  bool partner = true;
};

// A circular or elliptic arc in the host's model: centre, radius of the axis
// before flattening, start and end angle in degrees (measured in the arc's own
// frame), flatness he (1: circular) and tilt ka in degrees.
struct Arc {
  double cx = 0, cy = 0, r = 0, sa = 0, ea = 0, he = 1, ka = 0;
  bool partner = true;
};

// The drawing a search works on. The literal search changes `lines` in place.
struct Drawing {
  std::vector<Segment> lines;
  std::vector<Circle> circles;
  std::vector<Arc> arcs;
};

// Why an end moved or stayed.
enum class EndVerdict : uint8_t {
  NoPartner,     // no crossing found for this end (within the length)
  Moved,         // moved to its nearest crossing
  AlreadyThere,  // its nearest crossing is within 1e-12: nothing to do
  BeyondLength,  // its nearest crossing is farther than the length
  SamePartner,   // both ends' nearest crossings are on one entity: line kept
  SamePoint,     // both ends' nearest crossings coincide: line kept
  Collapsed,     // the moved ends would coincide: line kept
  Refused,       // the local rule's own guards (reversal, too short)
  Closed,        // the local rule: the end already touches something drawn; it never moves
};

// One end's nearest crossing and what became of it.
struct EndOutcome {
  PartnerKind kind = PartnerKind::None;
  int32_t index = -1;        // the partner's index in its own list
  double dist = 0;           // distance from the end as it was to the point
  double x = 0, y = 0;       // the point
  EndVerdict verdict = EndVerdict::NoPartner;
};

// What one line's search found; `before` is the line as the search saw it.
struct LineOutcome {
  bool changed = false;
  Segment before;
  EndOutcome end[2];
};

// One moved end, in the order the moves were made.
struct Move {
  int32_t line = -1;
  int8_t end = 0;  // 0 the first end (x1, y1), 1 the second
  double oldX = 0, oldY = 0, newX = 0, newY = 0, dist = 0;
  PartnerKind partnerKind = PartnerKind::None;
  int32_t partnerIndex = -1;
};

// The moves of a set of outcomes (every moved end of every changed line, in
// line order, first end before second): the one place moves are assembled.
std::vector<Move> MovesOf(const std::vector<LineOutcome>& outcomes);
// The same, with the drawing's lines set to their new ends (outcomes beyond
// the drawing's lines are left out).
std::vector<Move> ApplyOutcomes(Drawing& drawing, const std::vector<LineOutcome>& outcomes);

}  // namespace corner
