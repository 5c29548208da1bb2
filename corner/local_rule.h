// The local rule: each end of a line may go only to a point P on its own
// line's infinite extension that lies on a partner as drawn (a line, circle,
// arc or elliptic arc), or on a partner line's extension by at most the
// length beyond that partner's free end; |EP| <= length, extending or
// trimming; the nearest such P wins, ties by lower partner order. Every
// decision is made from the original drawing, each end on its own, so the
// result does not depend on the order of the lines and lines can be decided
// in parallel.
//
// LocalRule holds the partners prepared once (lengths, frames of the arcs)
// and the offer of one partner to one end; the indexed search (LocalSearch)
// and the plain quadratic reference in tests/ both decide through it, so the
// two give the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "corner/corner.h"

namespace corner {

// Tolerances of the local rule, each with its purpose.
// |EP| may exceed the length by this share of it (a gap of exactly the
// length is closed).
inline constexpr double kLocalLengthSlack = 1e-12;
// A point past a partner's drawn (or extended) end by this share of the
// partner's length plus the search length still lies on it: a T whose stem
// ends exactly at the partner's end meets it.
inline constexpr double kLocalTouchSlack = 1e-9;
// Two lines whose directions make an angle with a sine below this never meet
// (collinear walls with a gap, parallel edges).
inline constexpr double kLocalParallelSine = 1e-10;
// A line that misses a circle or ellipse by this share of its size (in the
// curve's own frame) touches it: the rounding of a tangent.
inline constexpr double kLocalTangentSlack = 1e-12;
// Degrees: a point this far past an arc's end angle still lies on the arc.
inline constexpr double kLocalArcAngleSlack = 1e-9;
// An end whose nearest point is closer than this share of its coordinates'
// magnitude (|x| + |y| + line length) is already there: no move, so the
// arithmetic's rounding never rewrites a value.
inline constexpr double kLocalStaySlack = 1e-12;
// A move may not leave the line shorter than this share of its length (and
// never reverses it).
inline constexpr double kLocalMinKeptShare = 1e-9;
// The closing tolerance derived from the drawing (DeriveClosedWithin): the
// ends' distances to what is drawn form a crowd of small ones (the file's
// rounding, drafting slips) under the real gaps and overshoots. The crowd's
// top is a distance at most this share of the length ...
inline constexpr double kLocalClosedMaxShare = 1e-3;
// ... and of the drawing's size (a length larger than the drawing closes no
// more than a drawing-sized length would) ...
inline constexpr double kLocalClosedMaxOfSize = 1e-6;
// ... with no other distance up to this many times farther ...
inline constexpr double kLocalClosedGapRatio = 4;
// ... and at least this share as many distances in the window of this ratio
// below it as in the window above it (ends scattered evenly, as every end of
// a sketch off by chance, show a hundredth as many below).
inline constexpr double kLocalClosedDenseShare = 0.5;
inline constexpr double kLocalClosedWindow = 100;
// ... unless at least this share of the ends that have something drawn
// within the length lie in that crowd: then the drawing is drawn to its
// corners (a room sketch whose ends are off by chance has a twentieth), its
// other near misses are slips as well, and the tolerance is the cap.
inline constexpr double kLocalClosedDrawnShare = 0.5;
// When the tolerance is derived, an end whose two coordinates are written
// with at most d decimals (up to kLocalWrittenMaxDecimals) is closed within
// this many units of its d-th decimal too (at most kLocalClosedMaxShare of the
// length and kLocalClosedMaxOfSize of the drawing): a point typed to a few
// decimals was placed only that well, whatever the rest of the drawing holds.
inline constexpr double kLocalWrittenUnits = 1;
inline constexpr int kLocalWrittenMaxDecimals = 12;
// LocalOptions::closedWithin when the engine derives it from the drawing.
inline constexpr double kLocalDeriveClosedWithin = -1;

// Which moves the rule may make.
enum class LocalDirection : uint8_t { Both, ExtendOnly, TrimOnly };

struct LocalOptions {
  LocalDirection direction = LocalDirection::Both;
  // Threads for LocalSearch::DecideAll; 0: one per core.
  int32_t threads = 0;
  // The partners' order in the file, for ties (lower wins); one entry per
  // line, circle and arc, or empty: lines first, then circles, then arcs,
  // each in list order.
  std::vector<uint64_t> lineOrder, circleOrder, arcOrder;
  // Per line, bit 0: its first end is free, bit 1: its second end is free;
  // partners may be met on a free end's extension by up to the length.
  // Empty: every end of every line is free. (A polyline's inner vertices are
  // not free ends.)
  std::vector<uint8_t> lineFreeEnds;
  // The closing tolerance, in drawing units: an end that touches something
  // drawn (a partner line as drawn, a circle, an arc with its end points)
  // within it is closed and never moves, and no end moves by less than it.
  // Negative (kLocalDeriveClosedWithin): derived from the drawing and the
  // length by DeriveClosedWithin.
  double closedWithin = kLocalDeriveClosedWithin;
};

// One end's search: where it is, which way it may move and how far.
struct LocalQuery {
  int32_t line = -1;
  int8_t end = 0;
  double ex = 0, ey = 0;  // the end E as drawn
  double ux = 0, uy = 0;  // unit vector from the other end through E
  double sMin = 0, sMax = 0;  // allowed signed move along u (trim < 0 < extend)
  double reach = 0;       // farthest |EP|: the length with its slack
  double stay = 0;        // |EP| at or below this: the end is already there
  double closed = 0;      // touching something drawn within this: the end is closed
};

// The best point found so far for one end.
struct LocalBest {
  bool found = false;
  double dist = 0;
  uint64_t order = 0;  // the partner's order (ties)
  int8_t sub = 0;      // which of a partner's points (ties within a partner)
  double x = 0, y = 0;
  PartnerKind kind = PartnerKind::None;
  int32_t index = -1;
  // The end's distance to the nearest partner as drawn that was offered.
  double touch = std::numeric_limits<double>::infinity();
};

class LocalRule {
 public:
  LocalRule(const Drawing& drawing, double length, const LocalOptions& options);

  const Drawing& drawing() const { return d_; }
  double length() const { return length_; }
  const LocalOptions& options() const { return options_; }

  // The query of one end; false when the end may not move (moveEnds, a line
  // of zero length).
  bool MakeQuery(int32_t line, int8_t end, LocalQuery& q) const;

  // Offers partner i of one kind to the end; keeps it in `best` when nearer
  // (or equally near and earlier in order). Partners that are not partners
  // (`partner` false), the end's own line and degenerate ones offer nothing.
  void OfferLine(const LocalQuery& q, int32_t i, LocalBest& best) const;
  void OfferCircle(const LocalQuery& q, int32_t i, LocalBest& best) const;
  void OfferArc(const LocalQuery& q, int32_t i, LocalBest& best) const;

  // The distance from the end to partner i of one kind as drawn (a line's
  // segment, a circle, an arc with its end points); infinity for the end's
  // own line and for what is not a partner. The offers keep its minimum in
  // LocalBest::touch.
  double TouchLine(const LocalQuery& q, int32_t i) const;
  double TouchCircle(const LocalQuery& q, int32_t i) const;
  double TouchArc(const LocalQuery& q, int32_t i) const;

  // The closing tolerance in use (given, or set by SetClosedWithin).
  double closedWithin() const { return closedWithin_; }
  // The largest ClosedAt that any derived tolerance can give the end (the
  // derivation's cap, or the coordinates' rounding); ClosedAt itself when the
  // tolerance is given.
  double ClosedAtMost(double x, double y, double len) const;
  // The closing tolerance of one end at (x, y) of a line of length `len`:
  // closedWithin(), the coordinates' rounding, and when the tolerance is
  // derived the unit its coordinates are written to (WrittenUnit).
  double ClosedAt(double x, double y, double len) const;
  // The larger side of the box of every line and curve (0 when empty).
  double size() const { return size_; }
  void SetClosedWithin(double tolerance) { closedWithin_ = tolerance; }

  // The outcome of a line from its two ends' best points (and the guards
  // that look at both ends together).
  LineOutcome Finish(int32_t line, const LocalBest best[2]) const;

  // Prepared partner data, for the index.
  struct PreparedLine {
    double len = 0;          // 0: degenerate, offers nothing
    double back = 0, ahead = 0;  // reach beyond the first and the second end
    uint64_t order = 0;
  };
  struct PreparedCurve {
    double c = 1, s = 0;     // cosine and sine of the tilt
    double start = 0, span = 360;  // degrees, counter-clockwise from start
    double rx = 0, ry = 0;   // semi-axes along and across the tilt
    bool usable = false;
    uint64_t order = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // an arc's start and end point
  };
  const std::vector<PreparedLine>& lines() const { return lines_; }
  const std::vector<PreparedCurve>& circles() const { return circles_; }
  const std::vector<PreparedCurve>& arcs() const { return arcs_; }

 private:
  void OfferCurve(const LocalQuery& q, double cx, double cy, const PreparedCurve& p,
                  PartnerKind kind, int32_t i, LocalBest& best) const;
  double TouchCurve(const LocalQuery& q, double cx, double cy, const PreparedCurve& p) const;
  void Consider(const LocalQuery& q, double px, double py, uint64_t order, int8_t sub,
                PartnerKind kind, int32_t i, LocalBest& best) const;

  const Drawing& d_;
  double length_;
  LocalOptions options_;
  double closedWithin_ = 0;
  bool derived_ = false;
  double size_ = 0;
  std::vector<PreparedLine> lines_;
  std::vector<PreparedCurve> circles_, arcs_;
};

// The closing tolerance of a drawing from its ends' distances to the nearest
// partner as drawn (`touches`: one per end that may move; those above the
// length are not looked at): the geometric middle of the gap above the
// highest crowd top (see kLocalClosedMaxShare), at most kLocalClosedMaxShare
// of the length and kLocalClosedMaxOfSize of the drawing's `size`; 0 when
// there is none (then only ends at their coordinates' rounding are closed);
// that cap itself when kLocalClosedDrawnShare of the ends within the length
// touch exactly or lie in the crowd.
double DeriveClosedWithin(std::vector<double> touches, double length,
                          double size = std::numeric_limits<double>::infinity());
// How many of a drawing's ends have something drawn within the length, and
// how many of them touch it exactly.
struct ClosedCounts {
  size_t inReach = 0, exact = 0;
};
// The same from only the distances that can decide it (those above 0 and up
// to ClosedDecidingBound, and the smallest beyond) and the counts of every
// end's distances.
double DeriveClosedWithin(std::vector<double> deciding, double length, double size, const ClosedCounts& counts);
// The largest tolerance DeriveClosedWithin gives for a length and a drawing's
// size.
double ClosedCap(double length, double size);
// Of the distances above this, DeriveClosedWithin looks only at the smallest
// (the gap above the highest crowd): the others may be left out beforehand.
double ClosedDecidingBound(double length, double size);

// kLocalWrittenUnits units of the last decimal a point's two coordinates are
// written with (the fewest decimals, up to kLocalWrittenMaxDecimals and as
// many as keep the larger coordinate times the power of ten below 2^50, that
// give both back exactly); 0 when they need more.
double WrittenUnit(double x, double y);

}  // namespace corner
