#include "corner/local_search.h"

#include <algorithm>
#include <atomic>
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
      // Nothing is nearer than touching: the search of this end stops there.
      index_->ForEachNearFrom(q.ex, q.ey, q.line, [&](const LocalIndex::Item& item) {
        switch (item.kind) {
          case PartnerKind::Line: {
            const int32_t line = index_->LineFor(item.index, q.line);
            if (line >= 0) t = std::min(t, rule_.TouchLine(q, line));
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
    // A closed end stays whatever else is offered: its search stops at the
    // first partner it touches.
    index_->ForEachNearFrom(q.ex, q.ey, q.line, [&](const LocalIndex::Item& item) {
      switch (item.kind) {
        case PartnerKind::Line: {
          const int32_t line = index_->LineFor(item.index, q.line);
          if (line >= 0) rule_.OfferLine(q, line, best[end]);
          break;
        }
        case PartnerKind::Circle: rule_.OfferCircle(q, item.index, best[end]); break;
        case PartnerKind::Arc: rule_.OfferArc(q, item.index, best[end]); break;
        case PartnerKind::None: break;
      }
      return best[end].touch <= q.closed;
    });
  }
  return rule_.Finish(line, best);
}

std::vector<LineOutcome> LocalSearch::DecideAll(
    const std::function<void(int64_t, int64_t)>& progress) const {
  const int32_t n = static_cast<int32_t>(rule_.drawing().lines.size());
  std::vector<LineOutcome> out(static_cast<size_t>(n));
  ForEachLine(n, rule_.options().threads, progress,
              [&](int32_t i) { out[static_cast<size_t>(i)] = Decide(i); });
  if (progress) progress(n, n);
  return out;
}

}  // namespace corner
