// The literal rule's indexed search; see literal.h.
//
// The corridor of one end. A computed point P with Dist2P(E, P) <= R has
// |P.x - E.x| and |P.y - E.y| at most R (1 + 4 ulp). CrossLineLine's point
// is within a few ulps of the exact intersection of the two lines it stores,
// relative to the magnitude S of the lines involved (the processed line's
// and the indexed lines' largest coordinate), except for y = ma x + ca on a
// steep line, whose error grows with |ma|. The exact intersection lies on
// the processed line's stored line y = ma x + ca (or, for a vertical
// candidate, within a few ulps of S of it). So every candidate that matters
// crosses that line inside the window |x - E.x| <= W (for |ma| <= 1),
// |y - E.y| <= W (steeper lines) or on x = ax1 (vertical lines), with
// W = R (1 + 2^-48) + 2^-40 S (2 + |ma|), within a fattening margin of
// 3 * 2^-40 S. 2^-40 is 8192 ulps, far above the few dozen the formulas lose.
#include "corner/literal.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <thread>

#include "common/portable.h"

#include "common/MyFunc.h"
#include "corner/literal_ahead.h"
#include "corner/literal_box.h"
#include "corner/literal_changes.h"
#include "corner/literal_lines.h"
#include "corner/literal_round.h"
#include "corner/literal_scan.h"

namespace corner {
namespace {

// Relative margin of the corridor for the formulas' rounding (see above).
constexpr double kMarginRel = 0x1p-40;
// The corridor's fattening, in units of kMarginRel times the magnitude.
constexpr double kFatten = 3;
// Relative widening of the distance window (covers 4 ulps of Dist2P).
constexpr double kRadiusRel = 0x1p-48;
// Each search of an end looks this many times farther than the last, from a
// start radius of kStartFactor times the running mean of the distances
// found, and at least the limit divided by kMaxStartShrink. A round costs
// about the same whatever its radius where sparse buckets' slope spread
// widens the key range, so the start is generous: few ends need a second.
// Measured on a million random segments, two sparse slabs (bench/README.md):
// 11.6-12.7 s starting at four times the mean, 14.3-15.8 s at twice (three
// slabs at twice: 12.2-12.6 s); growing by 2 or 3 instead of 8: 14.6-17.2 s
// (more rounds, each as dear).
constexpr double kGrowFactor = 8;
constexpr double kStartFactor = 4;
constexpr double kMaxStartShrink = 4096;
// Weight of the newest distance in that running mean.
constexpr double kMeanWeight = 1.0 / 16;
// Lines far from the bulk of the drawing that may be scanned by every
// search, besides 1/1024 of all lines.
constexpr size_t kMaxFarLines = 64;
// Lines whose ends are the sample the bulk box is found from.
constexpr size_t kBulkSample = 16384;

// The look-ahead: a second thread from this many lines on (below, the
// thread costs more than it saves), epochs of this many moved lines, and
// at least this many moves kept for confirming results searched ahead.
constexpr size_t kAheadMinLines = 20000;
constexpr int32_t kEpochMoves = 32;
constexpr size_t kLogKeep = 512;
// Auto: windows of this many calls are timed; the faster way goes on for
// kHoldWindows windows, then the other is timed again for one. The second
// thread is tried only where a call alone takes kAheadWorth seconds or more
// (cheaper lines leave too little to share), and then kept unless going
// alone was faster by the share kAheadGain (each way's time is the mean of
// its last two windows).
constexpr int32_t kProbeLines = 4096;
constexpr int32_t kHoldWindows = 15;
constexpr double kAheadWorth = 1.5e-6;
constexpr double kAheadGain = 0.9;

bool Safe(double v) { return std::isfinite(v) && std::fabs(v) <= kSafeMagnitude; }

bool SameBits(double a, double b) { return k418::BitCast<uint64_t>(a) == k418::BitCast<uint64_t>(b); }
bool SameBits(const Segment& a, const Segment& b) {
  return SameBits(a.x1, b.x1) && SameBits(a.y1, b.y1) && SameBits(a.x2, b.x2) && SameBits(a.y2, b.y2);
}

// What one thread's searches change.
struct SearchState {
  LineIndex::Cursor lines;
  RoundIndex::Cursor round;
  uint64_t serial = 0;    // processed lines so far (the circles' cache)
  double meanDist = 0;    // running mean of the distances found (start radius)
  uint64_t examined = 0, widened = 0;
};

}  // namespace

struct LiteralSearch::Impl {
  Drawing& drawing;
  double ll;
  double r0;  // ll + 1e-12, the inclusive limit of a move
  LiteralOptions options;
  // Written by the processing thread at every line, read by both: each on
  // cache lines of its own, so that the worker's reads of the rest do not
  // wait for them.
  alignas(64) mutable LiteralStats stats;
  alignas(64) LineIndex lines;
  RoundIndex round;
  bool indexed = false;
  bool vectorScan = false;     // the candidate scans use the vector kernels
  BulkBox box;                 // the index's range; lines outside it are scanned always
  std::vector<uint8_t> outside;  // per line: not in the index's range
  double magnitude = 0;        // max |coordinate| of the lines in the index's range
  alignas(64) SearchState main;  // the processing thread's

  // The look-ahead (see literal.h).
  LookAheadMode mode = LookAheadMode::Off;
  std::unique_ptr<corner::LookAhead> ahead;
  alignas(64) SearchState worker;
  std::atomic<uint64_t> workerExamined{0}, workerWidened{0}, workerBuckets{0}, workerSearched{0};
  alignas(64) ChangeList log;  // moves in order; entry k is move logBase + k
  uint64_t logBase = 0;
  std::atomic<uint64_t> epochFrom{0};  // the first move the index does not have
  std::vector<uint8_t> stale;  // per line: moved since the index was brought up to date
  int32_t epochMoves = 1;      // moves that bring the index up to date

  // Auto: the timing of the windows (see kProbeLines).
  struct Timing {
    bool on = false;
    int32_t window = kProbeLines, calls = 0, windows = 0;
    std::chrono::steady_clock::time_point start;
    double perLine[2] = {-1, -1};  // the last window's seconds per call: alone, searching ahead
  } timing;

  Impl(Drawing& d, double l, const LiteralOptions& o)
      : drawing(d), ll(l), r0(l + kDistSlack), options(o) {
    vectorScan = MachineHasVectorScan() && !options.scalarScan;
    round.Build(drawing);
    round.Prepare(main.round);
    main.meanDist = r0;
    indexed = std::isfinite(ll) && ll > 0 && ll <= kSafeMagnitude && !options.forceFullScan;
    if (indexed) BuildLines();
    if (indexed) StartLookAhead();
  }

  // The worker searches with the members declared after `ahead`: it is
  // stopped before they go.
  ~Impl() { ahead.reset(); }

  // The look-ahead as the options and the machine allow.
  void StartLookAhead() {
    const size_t n = drawing.lines.size();
    LookAheadMode m = options.lookAhead;
    if (m == LookAheadMode::Auto) {
      m = n >= kAheadMinLines && std::thread::hardware_concurrency() >= 2 ? LookAheadMode::Thread
                                                                          : LookAheadMode::Off;
    }
    if (m == LookAheadMode::Off || n == 0) return;
    round.Prepare(worker.round);
    lines.Prepare(worker.lines);
    worker.meanDist = r0;
    stale.assign(n, 0);
    epochMoves = options.epochMoves > 0 ? options.epochMoves : kEpochMoves;
    try {
      ahead = std::make_unique<corner::LookAhead>(
          static_cast<int32_t>(n), [this](int32_t j, Speculation& s) { SearchAhead(j, s); },
          [this](int32_t j) { return drawing.lines[static_cast<size_t>(j)].moveEnds != 0; },
          m == LookAheadMode::Thread);
      mode = m;
      if (options.lookAhead == LookAheadMode::Auto && m == LookAheadMode::Thread) {
        timing.on = true;
        if (options.probeLines > 0) timing.window = options.probeLines;
        ahead->Park(true);  // the first window alone
      }
    } catch (const std::system_error&) {
      // No thread to be had: every line is searched when it is processed.
      ahead.reset();
      stale.clear();
      epochMoves = 1;
    }
  }

  static bool SafeLine(const Segment& s) { return Safe(s.x1) && Safe(s.y1) && Safe(s.x2) && Safe(s.y2); }
  static double MagnitudeOf(const Segment& s) {
    return std::max({std::fabs(s.x1), std::fabs(s.y1), std::fabs(s.x2), std::fabs(s.y2)});
  }

  // The index over the lines in the bulk of the drawing; lines beyond the
  // proven range or far from the bulk are scanned by every search. The bulk
  // is found from a sample of the ends (every end is then tested against it).
  void BuildLines() {
    const size_t n = drawing.lines.size();
    const size_t step = std::max<size_t>(1, n / kBulkSample);
    std::vector<double> xs, ys;
    for (size_t i = 0; i < n; i += step) {
      const Segment& s = drawing.lines[i];
      if (!SafeLine(s)) continue;
      xs.push_back(s.x1), xs.push_back(s.x2), ys.push_back(s.y1), ys.push_back(s.y2);
    }
    box = BulkBoxOf(std::move(xs), std::move(ys), 4 * r0, kMaxFarLines + n / 1024, [&](auto&& point) {
      for (const Segment& s : drawing.lines) {
        if (SafeLine(s)) point(s.x1, s.y1), point(s.x2, s.y2);
      }
    });
    outside.assign(n, 0);
    magnitude = 0;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (size_t i = 0; i < n; ++i) {
      const Segment& s = drawing.lines[i];
      if (!Inside(s)) {
        outside[i] = 1;
        continue;
      }
      magnitude = std::max(magnitude, MagnitudeOf(s));
      x0 = std::min({x0, s.x1, s.x2}), x1 = std::max({x1, s.x1, s.x2});
      y0 = std::min({y0, s.y1, s.y2}), y1 = std::max({y1, s.y1, s.y2});
    }
    if (x0 > x1) x0 = y0 = x1 = y1 = 0;
    const double ox = x0 + (x1 - x0) / 2, oy = y0 + (y1 - y0) / 2;
    const double half = std::max(x1 - x0, y1 - y0) / 2 + r0;
    lines.Build(drawing.lines, outside, ox, oy, half, r0);
    lines.Prepare(main.lines);
    if (ahead) lines.Prepare(worker.lines);
    stats.overflow = lines.OverflowSize();
    stats.buckets = lines.BucketCount();
  }

  bool Inside(const Segment& s) const {
    return SafeLine(s) && box.Contains(s.x1, s.y1) && box.Contains(s.x2, s.y2);
  }

  // The corridor of end (ex, ey) for a search within limit (see the top);
  // queryMagnitude is the processed line's largest coordinate.
  Corridor CorridorOf(const LineQuery& q, double ex, double ey, double limit, double queryMagnitude) const {
    const double scale = std::max(magnitude, queryMagnitude) + limit + 1;
    Corridor c;
    c.margin = kMarginRel * scale * kFatten;
    if (q.vertical) {
      const double w = limit * (1 + kRadiusRel) + kMarginRel * scale * 2;
      c.qx0 = q.ax1, c.qy0 = ey - w, c.qx1 = q.ax1, c.qy1 = ey + w;
    } else {
      const double w = limit * (1 + kRadiusRel) + kMarginRel * scale * (2 + std::fabs(q.ma));
      if (std::fabs(q.ma) <= 1) {
        c.qx0 = ex - w, c.qx1 = ex + w;
        c.qy0 = q.ma * c.qx0 + q.ca, c.qy1 = q.ma * c.qx1 + q.ca;
      } else {
        c.qy0 = ey - w, c.qy1 = ey + w;
        c.qx0 = (c.qy0 - q.ca) / q.ma, c.qx1 = (c.qy1 - q.ca) / q.ma;
      }
    }
    return c;
  }

  // The query of line `index` as it is (s).
  LineQuery QueryOf(int32_t index, const Segment& s) const {
    const LineShape shape = LineShape::Of(s);
    LineQuery q;
    q.self = index;
    q.vectorScan = vectorScan;
    q.ax1 = s.x1, q.ay1 = s.y1;
    q.vertical = shape.vertical;
    q.ma = shape.mb, q.ca = shape.cb;
    return q;
  }

  // The nearest point of an end within cap, exactly as the literal search
  // would rank it among all points within cap. The exact groups, the
  // always-scanned lines and (for the present drawing) the lines moved in
  // this epoch are searched once; the buckets, circles and arcs within a
  // radius growing from `from`, never beyond the best point so far: the
  // first radius within which the best lies ends the search, so the cost
  // follows the distance to the nearest point, not the limit.
  void SearchEnd(SearchState& st, const LineQuery& q, const RoundQuery& rq, EndBest& e, double ex,
                 double ey, double from, double cap, double queryMagnitude) const {
    e.Reset(ex, ey, cap);
    if (q.stale) log.Offer(q, e, EpochStart());
    SearchEnds(st, q, rq, e, nullptr, from, cap, queryMagnitude);
  }

  // The same for both ends of the line within r0 (b given): their first
  // rounds, and later ones while both need them, visit the buckets once for
  // both. The ends are reset by the caller (and offered this epoch's moves).
  void SearchEnds(SearchState& st, const LineQuery& q, const RoundQuery& rq, EndBest& a, EndBest* b,
                  double from, double cap, double queryMagnitude) const {
    const uint64_t before = a.examined + (b ? b->examined : 0);
    EndBest* ends[2] = {&a, b};
    double r[2] = {std::min(from, cap), std::min(from, cap)};
    bool done[2] = {false, b == nullptr};
    for (int k = 0; k < 2; ++k) {
      if (!done[k]) lines.SearchGroups(q, *ends[k], st.lines);
    }
    while (!done[0] || !done[1]) {
      Corridor c[2];
      for (int k = 0; k < 2; ++k) {
        if (done[k]) continue;
        if (ends[k]->found) r[k] = std::min(r[k], ends[k]->d);
        c[k] = CorridorOf(q, ends[k]->ex, ends[k]->ey, r[k], queryMagnitude);
      }
      if (!done[0] && !done[1]) {
        lines.Search2(c[0], c[1], q, *ends[0], *ends[1], st.lines);
      } else {
        const int k = done[0] ? 1 : 0;
        lines.Search(c[k], q, *ends[k], st.lines);
      }
      for (int k = 0; k < 2; ++k) {
        if (done[k]) continue;
        EndBest& e = *ends[k];
        round.Search(rq, e, r[k], st.round);
        done[k] = (e.found && e.d <= r[k]) || r[k] >= cap;
        if (!done[k]) ++st.widened, r[k] = std::min(cap, r[k] * kGrowFactor);
      }
    }
    st.examined += a.examined + (b ? b->examined : 0) - before;
  }

  // Where an end's search within cap starts.
  static double StartRadius(const SearchState& st, double cap) {
    return std::min(cap, std::max(st.meanDist * kStartFactor, cap / kMaxStartShrink));
  }

  static void Learn(SearchState& st, const EndBest& e) {
    if (e.found && e.d > kDistSlack) st.meanDist += (e.d - st.meanDist) * kMeanWeight;
  }

  // Both ends' bests of line `index` as it is (s): against the present
  // drawing (the processing thread) or against the index as it stands (the
  // look-ahead). unmoved: no end can move (both searched within ll only).
  // False when the line is to be settled by the full scan.
  bool SearchLine(SearchState& st, int32_t index, const Segment& s, bool present, EndBest& a, EndBest& b,
                  bool& unmoved) const {
    const double ax = s.x1, ay = s.y1, bx = s.x2, by = s.y2;
    const RoundQuery rq{ax, ay, bx, by, ++st.serial};
    const double queryMagnitude = MagnitudeOf(s);
    LineQuery q = QueryOf(index, s);
    if (present && log.Size() > EpochStart()) q.stale = stale.data();
    const double start = StartRadius(st, r0);
    a.Reset(ax, ay, r0), b.Reset(bx, by, r0);
    if (q.stale) log.Offer(q, a, b, EpochStart());
    SearchEnds(st, q, rq, a, &b, start, r0, queryMagnitude);
    Learn(st, a), Learn(st, b);
    const bool canA = a.found && a.d > kDistSlack;
    const bool canB = b.found && b.d > kDistSlack;
    unmoved = !canA && !canB;  // no end moves, whatever the rules say
    if (unmoved) return true;
    // One end moves: its point P is offered to the other end too, whose
    // nearest point therefore lies within its distance to P.
    if (!a.found) SearchEnd(st, q, rq, a, ax, ay, r0 * kGrowFactor, Dist2P(ax, ay, b.px, b.py), queryMagnitude);
    if (!b.found) SearchEnd(st, q, rq, b, bx, by, r0 * kGrowFactor, Dist2P(bx, by, a.px, a.py), queryMagnitude);
    return a.found && b.found;  // else not expected; the full scan stays exact
  }

  // The look-ahead's search of line j (on its thread, or inline): against
  // the index as it stands, which the processing thread leaves unchanged
  // meanwhile; the line itself as the drawing has it now.
  void SearchAhead(int32_t j, Speculation& s) {
    s.snapshot = epochFrom.load(std::memory_order_relaxed);
    s.line = LoadShared(drawing.lines[static_cast<size_t>(j)]);
    s.kind = Speculation::Kind::None;
    bool unmoved = false;
    if (!SafeLine(s.line) || !SearchLine(worker, j, s.line, false, s.a, s.b, unmoved)) return;
    s.kind = unmoved ? Speculation::Kind::Unmoved : Speculation::Kind::Decide;
    workerExamined.store(worker.examined, std::memory_order_relaxed);
    workerWidened.store(worker.widened, std::memory_order_relaxed);
    workerBuckets.store(worker.lines.bucketsTested, std::memory_order_relaxed);
    workerSearched.fetch_add(1, std::memory_order_relaxed);
  }

  // Whether the result searched ahead for line `index` (now `line`) is what
  // a search now would find: the line is as it was searched, and every end's
  // best holds against the lines moved since.
  bool Confirm(const Speculation& s, int32_t index, const Segment& line) const {
    if (s.kind == Speculation::Kind::None || !SameBits(s.line, line) || s.snapshot < logBase) return false;
    const LineQuery q = QueryOf(index, line);
    return log.Holds(q, s.a, s.b, static_cast<size_t>(s.snapshot - logBase));
  }

  // Auto: at the end of each window, which way the next one goes. The first
  // goes alone, the second with the look-ahead; then the faster of the two,
  // the other one again every kHoldWindows windows.
  void Time() {
    if (timing.calls == 0) timing.start = std::chrono::steady_clock::now();
    if (++timing.calls < timing.window) return;
    const auto now = std::chrono::steady_clock::now();
    const bool wasAhead = !ahead->Parked();
    const double t = std::chrono::duration<double>(now - timing.start).count() / timing.calls;
    double& mean = timing.perLine[wasAhead];
    mean = mean < 0 ? t : (mean + t) / 2;
    ++(wasAhead ? stats.aheadWindows : stats.aloneWindows);
    ++timing.windows;
    timing.calls = 0;
    const bool worth = timing.perLine[0] >= kAheadWorth || options.probeLines > 0;
    bool next = worth && !(timing.perLine[0] < timing.perLine[1] * kAheadGain);
    if (worth && timing.perLine[1] < 0) next = true;                       // not timed yet
    if (worth && timing.windows % (kHoldWindows + 1) == 0) next = !next;  // the other way, once
    if (next != wasAhead) {
      if (!next) EndEpoch();  // alone from here: the index follows every move at once
      ahead->Park(!next);
    }
  }

  // The log entry of the epoch's first move.
  size_t EpochStart() const { return static_cast<size_t>(epochFrom.load(std::memory_order_relaxed) - logBase); }

  // Line index changed: refresh its place in the index; false when the
  // index must be rebuilt.
  bool Refresh(int32_t index) {
    const size_t k = static_cast<size_t>(index);
    const Segment& s = drawing.lines[k];
    if (!indexed) return true;
    const bool inside = !outside[k] && Inside(s);
    if (inside) magnitude = std::max(magnitude, MagnitudeOf(s));
    const bool kept = lines.Update(index, inside);
    stats.overflow = lines.OverflowSize();
    return kept;
  }

  // Line index moved. Without the look-ahead the index follows at once;
  // with it, the move is logged and the index follows at the epoch's end.
  void Moved(int32_t index) {
    if (!ahead || ahead->Parked()) {
      if (!Refresh(index)) {
        ++stats.rebuilds;
        BuildLines();
      }
      return;
    }
    const size_t k = static_cast<size_t>(index);
    if (!drawing.lines[k].partner) return;  // offers nothing to anyone, is in no index
    const size_t epochStart = static_cast<size_t>(epochFrom.load(std::memory_order_relaxed) - logBase);
    if (stale[k]) log.Kill(log.Find(index, epochStart));
    log.Add(index, drawing.lines[k]);
    stale[k] = 1;
    if (log.Size() - epochStart >= static_cast<size_t>(epochMoves)) EndEpoch();
  }

  // Brings the index up to date with the moves of this epoch (the
  // look-ahead held meanwhile) and drops log entries no result can need.
  void EndEpoch() {
    ahead->Pause();
    bool rebuild = false;
    const size_t from = static_cast<size_t>(epochFrom.load(std::memory_order_relaxed) - logBase);
    if (indexed) {
      for (int stage = 0; stage < 3; ++stage) {
        for (size_t k = from; k < log.Size(); ++k) lines.PrefetchPlaces(log.Line(k), stage);
      }
    }
    for (size_t k = from; k < log.Size(); ++k) {
      const int32_t id = log.Line(k);
      if (!stale[static_cast<size_t>(id)]) continue;  // an earlier entry of a line moved twice
      stale[static_cast<size_t>(id)] = 0;
      if (!Refresh(id)) rebuild = true;
    }
    if (rebuild) {
      ++stats.rebuilds;
      BuildLines();
    }
    epochFrom.store(logBase + log.Size(), std::memory_order_relaxed);
    // (Dropped in batches: each drop moves what stays.)
    const size_t keep = kLogKeep + 2 * static_cast<size_t>(epochMoves);
    if (log.Size() > 4 * keep) {
      const size_t drop = log.Size() - keep;
      log.DropFront(drop);
      logBase += drop;
    }
    ++stats.epochs;
    ahead->Resume();
  }

  static EndPoint ResultOf(const EndBest& e) {
    return e.found ? EndPoint{e.kind, e.index, e.d, e.px, e.py} : EndPoint{};
  }

  // The rule's decision of line `index` from its ends' nearest points; a
  // changed line is written back and its move recorded.
  bool Decide(int32_t index, const EndPoint& first, const EndPoint& second, LineOutcome* out) {
    Segment& line = drawing.lines[static_cast<size_t>(index)];
    Segment to;
    if (!DecideLine(line, first, second, ll, to, out)) return false;
    StoreShared(line, to.x1, to.y1, to.x2, to.y2);
    Moved(index);
    return true;
  }

  // The literal rule over every candidate in the fixed order, with the
  // processed line prepared once; a line moved in this epoch is taken as it
  // is now.
  bool FullScan(int32_t index, const RoundQuery& rq, LineOutcome* out) {
    ++stats.fullScans;
    const Segment& line = drawing.lines[static_cast<size_t>(index)];
    EndNearest first{line.x1, line.y1, {}}, second{line.x2, line.y2, {}};
    auto offer = [&](int32_t kind, int32_t i, double px, double py) {
      first.Offer(kind, i, px, py);
      second.Offer(kind, i, px, py);
    };
    const LineShape q = LineShape::Of(line);
    const int32_t n = static_cast<int32_t>(drawing.lines.size());
    for (int32_t i = 0; i < n; ++i) {
      const Segment& s = drawing.lines[static_cast<size_t>(i)];
      if (i == index || !s.partner) continue;
      double px, py;
      if (CrossLines(q, LineShape::Of(s), px, py)) offer(0, i, px, py);
    }
    round.OfferAll(rq, offer, main.round);
    stats.examined += drawing.lines.size() + round.Size();

    return Decide(index, first.best, second.best, out);
  }

  bool LineCorner(int32_t index, LineOutcome* out) {
    ++stats.calls;
    if (timing.on) Time();
    const Speculation* ahead_ = ahead ? ahead->Take(index) : nullptr;
    const Segment& line = drawing.lines[static_cast<size_t>(index)];
    // A line beyond the proven range is searched by the full scan.
    if (!indexed || !SafeLine(line)) {
      const RoundQuery rq{line.x1, line.y1, line.x2, line.y2, ++main.serial};
      return FullScan(index, rq, out);
    }
    EndBest a, b;
    bool unmoved = false;
    if (ahead_ && Confirm(*ahead_, index, line)) {
      ++stats.aheadTaken;
      a = ahead_->a, b = ahead_->b;
      unmoved = ahead_->kind == Speculation::Kind::Unmoved;
    } else {
      if (ahead_ && ahead_->kind != Speculation::Kind::None) ++stats.aheadInvalid;
      if (!SearchLine(main, index, line, true, a, b, unmoved)) {
        const RoundQuery rq{line.x1, line.y1, line.x2, line.y2, ++main.serial};
        return FullScan(index, rq, out);
      }
    }
    if (unmoved) {
      if (out) UnmovedOutcome(line, ResultOf(a), ResultOf(b), *out);
      return false;
    }
    return Decide(index, ResultOf(a), ResultOf(b), out);
  }

  const LiteralStats& Merged() const {
    stats.examined = main.examined + workerExamined.load(std::memory_order_relaxed);
    stats.widened = main.widened + workerWidened.load(std::memory_order_relaxed);
    stats.bucketsTested = main.lines.bucketsTested + workerBuckets.load(std::memory_order_relaxed);
    stats.aheadSearched = workerSearched.load(std::memory_order_relaxed);
    return stats;
  }
};

LiteralSearch::LiteralSearch(Drawing& drawing, double ll, const LiteralOptions& options)
    : impl_(std::make_unique<Impl>(drawing, ll, options)) {}

LiteralSearch::~LiteralSearch() = default;

bool LiteralSearch::LineCorner(int32_t index, LineOutcome* outcome) {
  return impl_->LineCorner(index, outcome);
}

const LiteralStats& LiteralSearch::Stats() const { return impl_->Merged(); }

size_t LiteralSearch::MemoryBytes() const {
  return impl_->lines.MemoryBytes() + impl_->round.MemoryBytes() +
         impl_->log.MemoryBytes() + impl_->stale.capacity();
}

bool LiteralSearch::Indexed() const { return impl_->indexed; }

LookAheadMode LiteralSearch::LookAhead() const { return impl_->mode; }

}  // namespace corner
