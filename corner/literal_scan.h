// Candidate scans of the corner search: the nearest point per end over a run
// of prepared candidate lines, with the same doubles as CrossLineLine and
// Dist2P. An AVX2 path (chosen at run time on x86-64) filters four
// candidates at a time by squared distance; every candidate that may win is
// then taken by the scalar rule, so both paths give identical results.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/MyFunc.h"
#include "common/portable.h"
#include "corner/corner.h"
#include "corner/literal_rule.h"

namespace corner {

// Largest coordinate magnitude (and ll, radius) for which the index's bounds
// are proven free of overflow (every intermediate value stays below 1e160);
// beyond it the engine settles every line by the full scan.
inline constexpr double kSafeMagnitude = 1e15;
// Relative slack of the squared-distance filter: a point whose squared
// distance s passes s <= D*D*(1 + kFilterRel) + kFilterAbs may have a
// distance sqrt(s) <= D after rounding; no point beyond it can.
inline constexpr double kFilterRel = 0x1p-48;
// Absolute part of that filter, for squares that underflow.
inline constexpr double kFilterAbs = 1e-300;

inline double FilterFor(double d) { return d * d * (1 + kFilterRel) + kFilterAbs; }

// The best point of one end within an inclusive distance limit, ranked as the
// rule ranks (Ranks): among points at equal distance the one offered first
// wins, whatever the order in which they are seen here.
struct EndBest {
  double ex = 0, ey = 0;  // the end point
  double limit = 0;       // inclusive distance limit
  double filter = 0;      // squared distances above this cannot win
  bool found = false;
  double d = 0;            // Dist2P(end, point)
  uint64_t order = 0;      // offer order of the point
  double px = 0, py = 0;   // the point
  int32_t kind = -1;       // 0 line, 1 circle, 2 arc
  int32_t index = -1;      // index in its list
  uint64_t examined = 0;   // candidate points computed

  void Reset(double x, double y, double lim) {
    ex = x, ey = y, limit = lim, filter = FilterFor(lim), found = false;
    d = 0, order = 0, px = py = 0, kind = index = -1;
  }
  void Offer(double x, double y, uint64_t ord, int32_t k, int32_t i) {
    double dist;
    if (!Beats(x, y, ord, dist)) return;
    found = true, d = dist, order = ord, px = x, py = y, kind = k, index = i;
    filter = FilterFor(dist);
  }
  // Whether the point would replace the best (dist: its distance).
  bool Beats(double x, double y, uint64_t ord, double& dist) const {
    const double dx = x - ex;
    const double dy = y - ey;
    const double s = dx * dx + dy * dy;
    if (!(s <= filter)) return false;
    dist = std::sqrt(s);
    if (!(dist <= limit)) return false;
    return !found || Ranks(dist, ord, d, order);
  }
};

// The line being processed: its first end, and (when not vertical) the slope
// and intercept CrossLineLine computes for it.
struct LineQuery {
  bool vertical = false;
  double ax1 = 0, ay1 = 0;
  double ma = 0, ca = 0;
  int32_t self = -1;  // its own index: never a candidate
  bool vectorScan = false;  // the scans use the vector kernels (MachineHasVectorScan)
  // Per line, non-zero when the index's copy of it is out of date (the line
  // moved since the index was brought up to date): such copies are passed
  // over, the line's present geometry is offered from the list of changes.
  const uint8_t* stale = nullptr;
  bool Skips(int32_t id) const { return id < 0 || id == self || (stale && stale[id]); }
};

// One candidate line, skipped when it is the query itself or a removed
// entry (negative id). The point is the rule's crossing (CrossLineLine's, to
// the last bit). Non-vertical query, non-vertical candidate:
inline void OfferLine(const LineQuery& q, EndBest& e, double mb, double cb, int32_t id) {
  if (q.Skips(id)) return;
  double x, y;
  if (!CrossSlanted(q.ma, q.ca, mb, cb, x, y)) return;
  e.Offer(x, y, LineOrder(id), 0, id);
}
// Non-vertical query, vertical candidate:
inline void OfferVerticalLine(const LineQuery& q, EndBest& e, double bx1, int32_t id) {
  if (q.Skips(id)) return;
  e.Offer(bx1, CrossVerticalY(q.ma, q.ax1, q.ay1, bx1), LineOrder(id), 0, id);
}
// Vertical query, non-vertical candidate:
inline void OfferLineFromVertical(const LineQuery& q, EndBest& e, double mb, double bx1,
                                  double by1, int32_t id) {
  if (q.Skips(id)) return;
  e.Offer(q.ax1, CrossFromVerticalY(q.ax1, mb, bx1, by1), LineOrder(id), 0, id);
}

// The drawing's line coordinates are read by the look-ahead's thread while
// the processing thread writes moved ends: both go through relaxed atomic
// loads and stores (plain loads and stores on the targets).
static_assert(std::atomic<double>::is_always_lock_free);
inline double LoadShared(const double& v) { return k418::AtomicLoadRelaxed(v); }
inline Segment LoadShared(const Segment& s) {
  Segment r;
  r.partner = s.partner, r.moveEnds = s.moveEnds;  // never written during a batch
  r.x1 = LoadShared(s.x1), r.y1 = LoadShared(s.y1), r.x2 = LoadShared(s.x2), r.y2 = LoadShared(s.y2);
  return r;
}
inline void StoreShared(Segment& s, double x1, double y1, double x2, double y2) {
  k418::AtomicStoreRelaxed(s.x1, x1);
  k418::AtomicStoreRelaxed(s.y1, y1);
  k418::AtomicStoreRelaxed(s.x2, x2);
  k418::AtomicStoreRelaxed(s.y2, y2);
}

// A vertical query's crossing with y = mb x + cb, taken as mb ax1 + cb,
// lies this close to CrossLineLine's (ax1 - x1) mb + y1 (both lose at most
// a few units of 2^-53 of |mb| (|ax1| + |x1|) + |y1|).
inline constexpr double kInterceptRel = 0x1p-46;
inline constexpr double kInterceptAbs = 1e-300;

// Runs of candidates of each combination.
// Non-vertical query, non-vertical candidates (slope mb, intercept cb).
void ScanLines(const LineQuery& q, EndBest& e, const double* mb, const double* cb,
               const int32_t* id, size_t n);
// Non-vertical query, vertical candidates (first end's x).
void ScanVerticalLines(const LineQuery& q, EndBest& e, const double* bx1, const int32_t* id,
                       size_t n);
// Vertical query, non-vertical candidates (slope and first end).
void ScanLinesFromVertical(const LineQuery& q, EndBest& e, const double* mb, const double* bx1,
                           const double* by1, const int32_t* id, size_t n);

// Vertical query, non-vertical candidates known by slope and intercept
// only: candidates whose crossing may pass the filter are offered with
// CrossLineLine's own point, from their first end as `lines` has it now;
// mag bounds |x1| and |y1| of the candidates.
void ScanLinesFromVerticalByIntercept(const LineQuery& q, EndBest& e, const double* mb, const double* cb,
                                      const int32_t* id, size_t n, double mag, const Segment* lines);
void ScanLinesFromVerticalByIntercept2(const LineQuery& q, EndBest& ea, EndBest& eb, const double* mb,
                                       const double* cb, const int32_t* id, size_t n, double mag,
                                       const Segment* lines);

// The same for both ends of the query at once (each candidate's point is
// computed once; the first end counts it as examined).
void ScanLines2(const LineQuery& q, EndBest& ea, EndBest& eb, const double* mb, const double* cb,
                const int32_t* id, size_t n);
void ScanVerticalLines2(const LineQuery& q, EndBest& ea, EndBest& eb, const double* bx1, const int32_t* id,
                        size_t n);
void ScanLinesFromVertical2(const LineQuery& q, EndBest& ea, EndBest& eb, const double* mb, const double* bx1,
                            const double* by1, const int32_t* id, size_t n);

// True when the machine has the vector kernels (a query's vectorScan may be
// set then).
bool MachineHasVectorScan();

}  // namespace corner
