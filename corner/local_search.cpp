#include "corner/local_search.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "corner/local_index.h"

namespace corner {
namespace {

// Lines decided per claim of a thread: large enough that claiming costs
// nothing, small enough that the threads finish together.
constexpr int32_t kChunkLines = 2048;
// An end's line of a length in this range meets a run's members with exact
// products (see LocalIndex::Run).
constexpr double kRunLengthMin = 1e-150;
constexpr double kRunLengthMax = 1e150;

// Calls f(line) for every line, on `threads` threads (0: one per core) in
// chunks; `progress(done, total)` from the calling thread after each of its
// chunks.
template <class F>
void ForEachLine(int32_t n, int32_t threads, const std::function<void(int64_t, int64_t)>& progress, F&& f) {
  if (threads <= 0) threads = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::max(1, std::min(threads, (n + kChunkLines - 1) / kChunkLines));
  std::atomic<int32_t> next{0};
  std::atomic<int64_t> done{0};
  auto work = [&](bool reports) {
    for (;;) {
      const int32_t begin = next.fetch_add(kChunkLines);
      if (begin >= n) return;
      const int32_t end = std::min(n, begin + kChunkLines);
      for (int32_t i = begin; i < end; ++i) f(i);
      const int64_t now = done.fetch_add(end - begin) + (end - begin);
      if (reports && progress) progress(now, n);
    }
  };
  // Running out of memory in any thread stops them all and reaches the
  // caller as the first exception thrown; a thread that cannot be started
  // (no memory for its stack) leaves its share to the others.
  std::exception_ptr failure;
  std::mutex failureMu;
  auto guarded = [&](bool reports) {
    try {
      work(reports);
    } catch (...) {
      next.store(n);
      const std::lock_guard<std::mutex> lock(failureMu);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<size_t>(threads - 1));
  for (int32_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(guarded, false);
    } catch (const std::system_error&) {
      break;
    }
  }
  guarded(true);
  for (std::thread& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);
}

// Runs met by one end's search at most (an end meets few carriers; members of
// further runs are offered one by one).
constexpr int kRunsPerQuery = 8;
// A square of an end's distance to a carrier at least this (normal, and its
// rounding far above that of the members' coordinates) lets the run answer
// for its members.
constexpr double kRunSquareMin = 1e-290;
constexpr double kRunSquareMax = 1e290;
// Below a square's unit in the last place by this factor: adding it changes
// nothing.
constexpr double kBelowHalfUlp = 0x1p-54;

// The distance square of the end to a run's carrier, as the rule computes it
// for a member: (c - the end's coordinate across the carrier)^2.
double CarrierSquare(const LocalIndex::Run& r, const LocalQuery& q) {
  const double d = r.c - (r.horizontal ? q.ey : q.ex);
  return d * d;
}

// The runs one end's search has met. Closing pass: a run is done once a
// member that surely spans the end was offered (every member is at least as
// far, by the same arithmetic). Decision, for an end square to the carrier and
// farther from it than the closing tolerance: the earliest member (order,
// index) that surely reaches the common point stands for all that do, the
// later ones cannot win against it, and those that surely do not reach it
// offer nothing.
struct RunsMet {
  struct State {
    int32_t first, last;  // the run's members' places
    const LocalIndex::Run* run;
    bool done;   // closing pass: the run's nearest distance is in
    bool exact;  // decision: its members are offered one by one
    int32_t best;  // decision: the earliest member's place that surely reaches the point
  };
  State met[kRunsPerQuery];
  int count = 0;

  // The state of the run of the member at `slot`; null when too many runs
  // were met.
  State* Find(const LocalIndex& index, int32_t slot, bool& fresh) {
    fresh = false;
    for (int k = count; k-- > 0;)
      if (slot >= met[k].first && slot < met[k].last) return &met[k];
    if (count == kRunsPerQuery) return nullptr;
    fresh = true;
    const LocalIndex::Run& r = index.RunAt(index.Member(slot).run);
    met[count] = State{r.first, r.last, &r, false, false, -1};
    return &met[count++];
  }
};

// Closing pass: true when line `line`'s distance to the end is already
// accounted for by its run (t updated).
bool TouchThroughRun(const LocalRule& rule, const LocalIndex& index, const LocalQuery& q, int32_t line,
                     RunsMet& runs, double& t) {
  const int32_t slot = index.MemberOf(line);
  if (slot < 0) return false;
  bool fresh;
  RunsMet::State* st = runs.Find(index, slot, fresh);
  if (st == nullptr) return false;
  if (st->done) return true;
  const LocalIndex::RunSpan& in = index.Span(slot);
  const LocalIndex::Run& r = *st->run;
  const double along = r.horizontal ? q.ex : q.ey;
  if (!(along >= in.inLo && along <= in.inHi)) return false;
  const double square = CarrierSquare(r, q);
  if (!(square >= kRunSquareMin && square <= kRunSquareMax && in.bound2 < square * kBelowHalfUlp)) return false;
  t = std::min(t, rule.TouchLine(q, line));
  st->done = true;
  return true;
}

// Decision: true when line `line`'s offer is left to its run (or surely
// offers nothing). `vertical`, `horizontal`: the end's line is so, within the
// numbers the arithmetic is exact for.
bool OfferThroughRun(const LocalIndex& index, const LocalQuery& q, bool vertical, bool horizontal,
                     int32_t line, RunsMet& runs) {
  const int32_t slot = index.MemberOf(line);
  if (slot < 0) return false;
  bool fresh;
  RunsMet::State* st = runs.Find(index, slot, fresh);
  if (st == nullptr) return false;
  const LocalIndex::Run& r = *st->run;
  if (r.horizontal ? !vertical : !horizontal) return false;
  // An end within the closing tolerance of the carrier may touch a member:
  // then every member is offered.
  if (fresh) st->exact = !(std::sqrt(CarrierSquare(r, q)) > q.closed);
  if (st->exact) return false;
  if (st->best >= 0 && slot > st->best) return true;
  const LocalIndex::RunMember& m = index.Member(slot);
  const double along = r.horizontal ? q.ex : q.ey;
  if (along >= m.passLo && along <= m.passHi) {
    st->best = slot;
    return true;
  }
  return along < m.failLo || along > m.failHi;
}

// Closing pass through the grid with runs: each run met answers with one
// member that surely spans the end (every member is at least as far). False
// when a run cannot answer (the end on or near its carrier, no member spans
// it): then the end is measured in the full grid.
bool TouchWithRuns(const LocalRule& rule, const LocalIndex& index, const LocalQuery& q, double& t) {
  bool ok = true;
  double m = std::numeric_limits<double>::infinity();
  index.ForEachNearFromWithRuns(q.ex, q.ey, q.line, [&](const LocalIndex::Item& item) {
    switch (item.kind) {
      case PartnerKind::Line: {
        const int32_t line = index.LineFor(item.index, q.line);
        if (line >= 0) m = std::min(m, rule.TouchLine(q, line));
        break;
      }
      case PartnerKind::Circle: m = std::min(m, rule.TouchCircle(q, item.index)); break;
      case PartnerKind::Arc: m = std::min(m, rule.TouchArc(q, item.index)); break;
      case PartnerKind::None: {
        const LocalIndex::Run& r = index.RunAt(item.index);
        const int32_t slot = r.exactOnly ? -1 : index.Spanning(item.index, r.horizontal ? q.ex : q.ey);
        const double square = CarrierSquare(r, q);
        if (slot < 0 || !(square >= kRunSquareMin && square <= kRunSquareMax &&
                          index.Span(slot).bound2 < square * kBelowHalfUlp)) {
          ok = false;
          return true;
        }
        m = std::min(m, rule.TouchLine(q, index.LineAt(slot)));
        break;
      }
    }
    return m == 0;
  });
  if (ok) t = std::min(t, m);
  return ok;
}

// Decision through the grid with runs, for an end whose line is vertical or
// horizontal: each run across it (farther from the end than the closing
// tolerance) offers its earliest member that surely reaches the common point
// and every member the rule must decide itself. False when a run cannot
// answer: then the end is searched in the full grid.
bool OfferWithRuns(const LocalRule& rule, const LocalIndex& index, const LocalQuery& q, bool vertical,
                   bool horizontal, LocalBest& best) {
  LocalBest b;
  bool ok = true, closed = false;
  int32_t met[kRunsPerQuery];
  int count = 0;
  index.ForEachNearFromWithRuns(q.ex, q.ey, q.line, [&](const LocalIndex::Item& item) {
    switch (item.kind) {
      case PartnerKind::Line: {
        const int32_t line = index.LineFor(item.index, q.line);
        if (line >= 0) rule.OfferLine(q, line, b);
        break;
      }
      case PartnerKind::Circle: rule.OfferCircle(q, item.index, b); break;
      case PartnerKind::Arc: rule.OfferArc(q, item.index, b); break;
      case PartnerKind::None: {
        const LocalIndex::Run& r = index.RunAt(item.index);
        if (r.exactOnly || (r.horizontal ? !vertical : !horizontal) || !(std::sqrt(CarrierSquare(r, q)) > q.closed) ||
            count == kRunsPerQuery) {
          ok = false;
          return true;
        }
        met[count++] = item.index;
        break;
      }
    }
    closed = b.touch <= q.closed;
    return closed;
  });
  if (!ok) return false;
  for (int k = 0; k < count && !closed; ++k) {
    const LocalIndex::Run& r = index.RunAt(met[k]);
    const double along = r.horizontal ? q.ex : q.ey;
    const int32_t slot = index.Reaching(met[k], along);
    if (slot >= 0) rule.OfferLine(q, index.LineAt(slot), b);
    index.ForEachUndecided(met[k], along, [&](int32_t undecided) { rule.OfferLine(q, index.LineAt(undecided), b); });
  }
  best = b;
  return true;
}

}  // namespace

LocalSearch::LocalSearch(const Drawing& drawing, double length, const LocalOptions& options)
    : rule_(drawing, length, options), index_(std::make_unique<LocalIndex>(rule_)) {
  if (options.closedWithin >= 0) return;
  // Every end's distance to the nearest partner as drawn, for the closing
  // tolerance.
  const int32_t n = static_cast<int32_t>(drawing.lines.size());
  // Kept: an end found closed here is not searched again.
  std::vector<double> touches(static_cast<size_t>(n) * 2, std::numeric_limits<double>::infinity());
  ForEachLine(n, options.threads, {}, [&](int32_t line) {
    for (int8_t end = 0; end < 2; ++end) {
      LocalQuery q;
      if (!rule_.MakeQuery(line, end, q)) continue;
      double& t = touches[static_cast<size_t>(line) * 2 + static_cast<size_t>(end)];
      if (index_->HasRunGrid() && TouchWithRuns(rule_, *index_, q, t)) continue;
      RunsMet runs;
      // Nothing is nearer than touching: the search of this end stops there.
      index_->ForEachNearFrom(q.ex, q.ey, q.line, [&](const LocalIndex::Item& item) {
        switch (item.kind) {
          case PartnerKind::Line: {
            const int32_t line = index_->LineFor(item.index, q.line);
            if (line >= 0 && !TouchThroughRun(rule_, *index_, q, line, runs, t)) {
              t = std::min(t, rule_.TouchLine(q, line));
            }
            break;
          }
          case PartnerKind::Circle: t = std::min(t, rule_.TouchCircle(q, item.index)); break;
          case PartnerKind::Arc: t = std::min(t, rule_.TouchArc(q, item.index)); break;
          case PartnerKind::None: break;
        }
        return t == 0;
      });
    }
  });
  rule_.SetClosedWithin(DeriveClosedWithin(touches, length, rule_.size()));
  touches_ = std::move(touches);
}

LocalSearch::~LocalSearch() = default;

LineOutcome LocalSearch::Decide(int32_t line) const {
  LocalBest best[2];
  for (int8_t end = 0; end < 2; ++end) {
    LocalQuery q;
    if (!rule_.MakeQuery(line, end, q)) continue;
    if (!touches_.empty()) {
      const double t = touches_[static_cast<size_t>(line) * 2 + static_cast<size_t>(end)];
      if (t <= q.closed) {
        best[end].touch = t;
        continue;
      }
    }
    // An end's line square to the axes may leave runs of lines on one
    // carrier across it to one offer each.
    const Segment& s = rule_.drawing().lines[static_cast<size_t>(line)];
    const double len = rule_.lines()[static_cast<size_t>(line)].len;
    const bool plain = len >= kRunLengthMin && len <= kRunLengthMax;
    const bool vertical = plain && s.x1 == s.x2, horizontal = plain && s.y1 == s.y2;
    if ((vertical || horizontal) && index_->HasRunGrid() &&
        OfferWithRuns(rule_, *index_, q, vertical, horizontal, best[end])) {
      continue;
    }
    RunsMet runs;
    // A closed end stays whatever else is offered: its search stops at the
    // first partner it touches.
    bool closed = false;
    index_->ForEachNearFrom(q.ex, q.ey, q.line, [&](const LocalIndex::Item& item) {
      switch (item.kind) {
        case PartnerKind::Line: {
          const int32_t partner = index_->LineFor(item.index, q.line);
          if (partner >= 0 && !((vertical || horizontal) &&
                                OfferThroughRun(*index_, q, vertical, horizontal, partner, runs))) {
            rule_.OfferLine(q, partner, best[end]);
          }
          break;
        }
        case PartnerKind::Circle: rule_.OfferCircle(q, item.index, best[end]); break;
        case PartnerKind::Arc: rule_.OfferArc(q, item.index, best[end]); break;
        case PartnerKind::None: break;
      }
      closed = best[end].touch <= q.closed;
      return closed;
    });
    if (closed) continue;
    for (int k = 0; k < runs.count; ++k) {
      if (runs.met[k].best >= 0) rule_.OfferLine(q, index_->LineAt(runs.met[k].best), best[end]);
    }
  }
  return rule_.Finish(line, best);
}

std::vector<LineOutcome> LocalSearch::DecideAll(
    const std::function<void(int64_t, int64_t)>& progress) const {
  const int32_t n = static_cast<int32_t>(rule_.drawing().lines.size());
  std::vector<LineOutcome> out = DecideRange(0, n, progress);
  if (progress) progress(n, n);
  return out;
}

std::vector<LineOutcome> LocalSearch::DecideRange(
    int32_t begin, int32_t end, const std::function<void(int64_t, int64_t)>& progress) const {
  const int64_t n = static_cast<int64_t>(rule_.drawing().lines.size());
  std::vector<LineOutcome> out(static_cast<size_t>(std::max(0, end - begin)));
  std::function<void(int64_t, int64_t)> counted;
  if (progress) counted = [&](int64_t done, int64_t) { progress(begin + done, n); };
  ForEachLine(static_cast<int32_t>(out.size()), rule_.options().threads, counted,
              [&](int32_t i) { out[static_cast<size_t>(i)] = Decide(begin + i); });
  return out;
}

}  // namespace corner
