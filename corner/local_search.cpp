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

// The threads ForEachLine runs n lines on (`threads` 0: one per core).
int32_t WorkersFor(int32_t n, int32_t threads) {
  if (threads <= 0) threads = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  return std::max(1, std::min(threads, (n + kChunkLines - 1) / kChunkLines));
}

// Calls f(line, worker) for every line, on WorkersFor(n, threads) threads in
// chunks (`worker` the thread's number, 0 the calling thread);
// `progress(done, total)` from the calling thread after each of its chunks.
template <class F>
void ForEachLine(int32_t n, int32_t threads, const std::function<void(int64_t, int64_t)>& progress, F&& f) {
  threads = WorkersFor(n, threads);
  std::atomic<int32_t> next{0};
  std::atomic<int64_t> done{0};
  auto work = [&](int32_t worker) {
    for (;;) {
      const int32_t begin = next.fetch_add(kChunkLines);
      if (begin >= n) return;
      const int32_t end = std::min(n, begin + kChunkLines);
      for (int32_t i = begin; i < end; ++i) f(i, worker);
      const int64_t now = done.fetch_add(end - begin) + (end - begin);
      if (worker == 0 && progress) progress(now, n);
    }
  };
  // Running out of memory in any thread stops them all and reaches the
  // caller as the first exception thrown; a thread that cannot be started
  // (no memory for its stack) leaves its share to the others.
  std::exception_ptr failure;
  std::mutex failureMu;
  auto guarded = [&](int32_t worker) {
    try {
      work(worker);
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
      helpers.emplace_back(guarded, t);
    } catch (const std::system_error&) {
      break;
    }
  }
  guarded(0);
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
  // A run that cannot answer sends the end to the full grid: known from the
  // cell's runs alone, before its other partners are walked.
  bool ok = true;
  index.ForEachRunNear(q.ex, q.ey, [&](int32_t run) {
    const LocalIndex::Run& r = index.RunAt(run);
    const int32_t slot = r.exactOnly ? -1 : index.Spanning(run, r.horizontal ? q.ex : q.ey);
    const double square = CarrierSquare(r, q);
    ok = slot >= 0 && square >= kRunSquareMin && square <= kRunSquareMax &&
         index.Span(slot).bound2 < square * kBelowHalfUlp;
    return !ok;
  });
  if (!ok) return false;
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

// Offers an end a partner the index listed: a line (through the index's
// choice among identical lines), a circle or an arc. False for a run, which
// the caller answers.
bool OfferItem(const LocalRule& rule, const LocalIndex& index, const LocalQuery& q, const LocalIndex::Item& item,
               LocalBest& best) {
  switch (item.kind) {
    case PartnerKind::Line: {
      const int32_t line = index.LineFor(item.index, q.line);
      if (line >= 0) rule.OfferLine(q, line, best);
      return true;
    }
    case PartnerKind::Circle: rule.OfferCircle(q, item.index, best); return true;
    case PartnerKind::Arc: rule.OfferArc(q, item.index, best); return true;
    case PartnerKind::None: break;
  }
  return false;
}

// Decision through the grid with runs, for an end whose line is vertical or
// horizontal: each run across it (farther from the end than the closing
// tolerance) offers its earliest member that surely reaches the common point
// and every member the rule must decide itself. False when a run cannot
// answer: then the end is searched in the full grid.
bool OfferWithRuns(const LocalRule& rule, const LocalIndex& index, const LocalQuery& q, bool vertical,
                   bool horizontal, LocalBest& best) {
  // A run that cannot answer sends the end to the full grid: known from the
  // cell's runs alone, before its other partners are walked.
  bool ok = true;
  int count = 0;
  index.ForEachRunNear(q.ex, q.ey, [&](int32_t run) {
    const LocalIndex::Run& r = index.RunAt(run);
    ok = !r.exactOnly && (r.horizontal ? vertical : horizontal) && std::sqrt(CarrierSquare(r, q)) > q.closed &&
         count++ < kRunsPerQuery;
    return !ok;
  });
  if (!ok) return false;
  LocalBest b;
  bool closed = false;
  int32_t met[kRunsPerQuery];
  count = 0;
  index.ForEachNearFromWithRuns(q.ex, q.ey, q.line, [&](const LocalIndex::Item& item) {
    if (!OfferItem(rule, index, q, item, b)) {
      const LocalIndex::Run& r = index.RunAt(item.index);
      if (r.exactOnly || (r.horizontal ? !vertical : !horizontal) || !(std::sqrt(CarrierSquare(r, q)) > q.closed) ||
          count == kRunsPerQuery) {
        ok = false;
        return true;
      }
      met[count++] = item.index;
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

// What the search before the derivation found for an end: the partner that
// offers its nearest point (its kind above kFoundIndexBits, its index below),
// or one of these. Kinds take two bits, as in the index, so kind 3 is free.
constexpr int kFoundIndexBits = 30;
constexpr uint32_t kFoundIndexMask = (1u << kFoundIndexBits) - 1;
// Nothing to go to, and not closed whatever the tolerance.
constexpr uint32_t kFoundNothing = UINT32_MAX;
// Closed whatever the tolerance.
constexpr uint32_t kFoundClosed = UINT32_MAX - 1;
// Closed or not by the derived tolerance: its distance is in near_.
constexpr uint32_t kFoundNear = UINT32_MAX - 2;

uint32_t FoundCode(const LocalBest& best) {
  if (!best.found) return kFoundNothing;
  return (static_cast<uint32_t>(best.kind) << kFoundIndexBits) | static_cast<uint32_t>(best.index);
}

// Offers an end the one partner its search found (the same point, at the
// same distance, as among all the others).
void OfferFound(const LocalRule& rule, const LocalQuery& q, uint32_t code, LocalBest& best) {
  const auto i = static_cast<int32_t>(code & kFoundIndexMask);
  switch (static_cast<PartnerKind>(code >> kFoundIndexBits)) {
    case PartnerKind::Line: rule.OfferLine(q, i, best); break;
    case PartnerKind::Circle: rule.OfferCircle(q, i, best); break;
    case PartnerKind::Arc: rule.OfferArc(q, i, best); break;
    case PartnerKind::None: break;
  }
}

// Whether line `line` is vertical or horizontal, within the lengths for which
// a run's arithmetic is exact.
void AxisOf(const LocalRule& rule, int32_t line, bool& vertical, bool& horizontal) {
  const Segment& s = rule.drawing().lines[static_cast<size_t>(line)];
  const double len = rule.lines()[static_cast<size_t>(line)].len;
  const bool plain = len >= kRunLengthMin && len <= kRunLengthMax;
  vertical = plain && s.x1 == s.x2;
  horizontal = plain && s.y1 == s.y2;
}

// The distance and the offers of an end square to the axes in one walk of
// the grid with runs (TouchWithRuns and OfferWithRuns together, q.closed the
// largest tolerance the derivation can give): t its distance to what is
// drawn, `best` its point when t > q.closed. False when a run of the cell
// cannot answer for one of the two: then nothing is done.
bool TouchAndOfferWithRuns(const LocalRule& rule, const LocalIndex& index, const LocalQuery& q, bool vertical,
                           bool horizontal, double& t, LocalBest& best) {
  bool ok = true;
  int32_t met[kRunsPerQuery], spanning[kRunsPerQuery];
  int count = 0;
  index.ForEachRunNear(q.ex, q.ey, [&](int32_t run) {
    const LocalIndex::Run& r = index.RunAt(run);
    const int32_t slot = r.exactOnly ? -1 : index.Spanning(run, r.horizontal ? q.ex : q.ey);
    const double square = CarrierSquare(r, q);
    ok = slot >= 0 && square >= kRunSquareMin && square <= kRunSquareMax &&
         index.Span(slot).bound2 < square * kBelowHalfUlp && (r.horizontal ? vertical : horizontal) &&
         std::sqrt(square) > q.closed && count < kRunsPerQuery;
    if (ok) met[count] = run, spanning[count++] = slot;
    return !ok;
  });
  if (!ok) return false;
  LocalBest b;
  double m = std::numeric_limits<double>::infinity();
  index.ForEachNearFromWithRuns(q.ex, q.ey, q.line, [&](const LocalIndex::Item& item) {
    if (!OfferItem(rule, index, q, item, b)) {
      for (int k = 0; k < count; ++k) {
        if (met[k] == item.index) m = std::min(m, rule.TouchLine(q, index.LineAt(spanning[k])));
      }
    }
    // Nothing is nearer than touching.
    return std::min(m, b.touch) == 0;
  });
  t = std::min(m, b.touch);
  if (t > q.closed) {
    for (int k = 0; k < count; ++k) {
      const LocalIndex::Run& r = index.RunAt(met[k]);
      const double along = r.horizontal ? q.ex : q.ey;
      const int32_t slot = index.Reaching(met[k], along);
      if (slot >= 0) rule.OfferLine(q, index.LineAt(slot), b);
      index.ForEachUndecided(met[k], along, [&](int32_t undecided) { rule.OfferLine(q, index.LineAt(undecided), b); });
    }
  }
  best = b;
  return true;
}

}  // namespace

LocalSearch::LocalSearch(const Drawing& drawing, double length, const LocalOptions& options)
    : rule_(drawing, length, options), index_(std::make_unique<LocalIndex>(rule_)) {
  if (options.closedWithin >= 0) return;
  // Every end searched once, before the closing tolerance is known: its
  // distance to the nearest partner as drawn, for the tolerance, and the
  // point it would go to unless it is closed. The point does not depend on
  // the tolerance; only whether the end is closed does, and for most ends
  // not even that (they are farther from everything drawn than any tolerance
  // the derivation can give, or nearer than the least one).
  const int32_t n = static_cast<int32_t>(drawing.lines.size());
  found_.assign(static_cast<size_t>(n) * 2, kFoundNothing);
  // A drawing without runs: the distance and the point in one walk.
  const bool plain = !index_->HasRuns();
  const double bound = ClosedDecidingBound(length, rule_.size());
  // Per thread: the distances that can decide the tolerance (up to `bound`,
  // and the first beyond it), and the ends it may close.
  struct Share {
    std::vector<double> deciding;
    double beyond = std::numeric_limits<double>::infinity();
    ClosedCounts counts;
    std::vector<std::pair<int64_t, double>> near;
  };
  std::vector<Share> shares(static_cast<size_t>(WorkersFor(n, options.threads)));
  ForEachLine(n, options.threads, {}, [&](int32_t line, int32_t worker) {
    Share& share = shares[static_cast<size_t>(worker)];
    for (int8_t end = 0; end < 2; ++end) {
      LocalQuery q;
      if (!rule_.MakeQuery(line, end, q)) continue;
      LocalBest best;
      double t;
      // The tolerance is 0 while it is derived: q.closed is the least any
      // derived one gives, `most` the largest.
      const double most = rule_.ClosedAtMost(q.ex, q.ey, rule_.lines()[static_cast<size_t>(line)].len);
      if (plain) {
        // Nothing is nearer than touching: the walk stops there.
        index_->ForEachNearFrom(q.ex, q.ey, q.line, [&](const LocalIndex::Item& item) {
          OfferItem(rule_, *index_, q, item, best);
          return best.touch == 0;
        });
        t = best.touch;
      } else {
        // With runs: in one walk where the runs can answer for both.
        LocalQuery far = q;
        far.closed = most;
        bool vertical, horizontal;
        AxisOf(rule_, line, vertical, horizontal);
        if (!((vertical || horizontal) && index_->HasRunGrid() &&
              TouchAndOfferWithRuns(rule_, *index_, far, vertical, horizontal, t, best))) {
          t = Touch(q);
          if (t > most) Search(far, best);
        }
      }
      const size_t at = static_cast<size_t>(line) * 2 + static_cast<size_t>(end);
      if (t > most) {
        found_[at] = FoundCode(best);
      } else if (t <= q.closed) {
        found_[at] = kFoundClosed;
      } else {
        found_[at] = kFoundNear;
        share.near.emplace_back(static_cast<int64_t>(at), t);
      }
      if (t <= length) ++share.counts.inReach;
      if (t == 0) ++share.counts.exact;
      if (t > 0 && t <= bound) {
        share.deciding.push_back(t);
      } else if (t > bound) {
        share.beyond = std::min(share.beyond, t);
      }
    }
  });
  std::vector<double> deciding;
  size_t count = 0, nearCount = 0;
  ClosedCounts counts;
  for (const Share& share : shares) {
    count += share.deciding.size() + 1, nearCount += share.near.size();
    counts.inReach += share.counts.inReach, counts.exact += share.counts.exact;
  }
  deciding.reserve(count);
  near_.reserve(nearCount);
  for (Share& share : shares) {
    deciding.insert(deciding.end(), share.deciding.begin(), share.deciding.end());
    deciding.push_back(share.beyond);
    near_.insert(near_.end(), share.near.begin(), share.near.end());
    share = Share{};
  }
  std::sort(near_.begin(), near_.end());
  rule_.SetClosedWithin(DeriveClosedWithin(std::move(deciding), length, rule_.size(), counts));
}

// Defined here because unique_ptr needs the complete LocalIndex to delete it.
LocalSearch::~LocalSearch() = default;

double LocalSearch::Touch(const LocalQuery& q) const {
  double t = std::numeric_limits<double>::infinity();
  if (index_->HasRunGrid() && TouchWithRuns(rule_, *index_, q, t)) return t;
  RunsMet runs;
  // Nothing is nearer than touching: the search of this end stops there.
  index_->ForEachNearFrom(q.ex, q.ey, q.line, [&](const LocalIndex::Item& item) {
    switch (item.kind) {
      case PartnerKind::Line: {
        const int32_t line = index_->LineFor(item.index, q.line);
        if (line >= 0 && !TouchThroughRun(rule_, *index_, q, line, runs, t)) t = std::min(t, rule_.TouchLine(q, line));
        break;
      }
      case PartnerKind::Circle: t = std::min(t, rule_.TouchCircle(q, item.index)); break;
      case PartnerKind::Arc: t = std::min(t, rule_.TouchArc(q, item.index)); break;
      case PartnerKind::None: break;
    }
    return t == 0;
  });
  return t;
}

void LocalSearch::Search(const LocalQuery& q, LocalBest& best) const {
  // An end's line square to the axes may leave runs of lines on one
  // carrier across it to one offer each.
  bool vertical, horizontal;
  AxisOf(rule_, q.line, vertical, horizontal);
  if ((vertical || horizontal) && index_->HasRunGrid() && OfferWithRuns(rule_, *index_, q, vertical, horizontal, best)) {
    return;
  }
  RunsMet runs;
  // A closed end stays whatever else is offered: its search stops at the
  // first partner it touches.
  bool closed = false;
  index_->ForEachNearFrom(q.ex, q.ey, q.line, [&](const LocalIndex::Item& item) {
    switch (item.kind) {
      case PartnerKind::Line: {
        const int32_t partner = index_->LineFor(item.index, q.line);
        if (partner >= 0 &&
            !((vertical || horizontal) && OfferThroughRun(*index_, q, vertical, horizontal, partner, runs))) {
          rule_.OfferLine(q, partner, best);
        }
        break;
      }
      case PartnerKind::Circle: rule_.OfferCircle(q, item.index, best); break;
      case PartnerKind::Arc: rule_.OfferArc(q, item.index, best); break;
      case PartnerKind::None: break;
    }
    closed = best.touch <= q.closed;
    return closed;
  });
  if (closed) return;
  for (int k = 0; k < runs.count; ++k) {
    if (runs.met[k].best >= 0) rule_.OfferLine(q, index_->LineAt(runs.met[k].best), best);
  }
}

LineOutcome LocalSearch::Decide(int32_t line) const {
  LocalBest best[2];
  for (int8_t end = 0; end < 2; ++end) {
    LocalQuery q;
    if (!rule_.MakeQuery(line, end, q)) continue;
    if (!found_.empty()) {
      const size_t at = static_cast<size_t>(line) * 2 + static_cast<size_t>(end);
      const uint32_t code = found_[at];
      if (code == kFoundClosed) {
        best[end].touch = 0;
        continue;
      }
      if (code != kFoundNear) {
        // Farther from everything drawn than the tolerance: the point the
        // search found.
        OfferFound(rule_, q, code, best[end]);
        continue;
      }
      const auto it = std::lower_bound(near_.begin(), near_.end(), static_cast<int64_t>(at),
                                       [](const std::pair<int64_t, double>& e, int64_t v) { return e.first < v; });
      if (it->second <= q.closed) {
        best[end].touch = it->second;
        continue;
      }
    }
    Search(q, best[end]);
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
              [&](int32_t i, int32_t) { out[static_cast<size_t>(i)] = Decide(begin + i); });
  return out;
}

}  // namespace corner
