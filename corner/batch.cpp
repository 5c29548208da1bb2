// One batch by either rule; see batch.h.
#include "corner/batch.h"

#include <vector>

#include "corner/local_search.h"

namespace corner {
namespace {

// Lines of the literal rule between two progress calls.
constexpr int32_t kProgressEvery = 1024;

// The literal rule's batch: the search moves each line in place as it goes.
BatchResult LiteralBatch(Drawing& drawing, double length, const BatchOptions& o) {
  BatchResult r;
  const int32_t n = static_cast<int32_t>(drawing.lines.size());
  r.outcomes.assign(drawing.lines.size(), LineOutcome{});
  LiteralSearch search(drawing, length, o.literal);
  for (int32_t i = 0; i < n; ++i) {
    if (o.progress && i % kProgressEvery == 0) o.progress(i, n);
    if (drawing.lines[static_cast<size_t>(i)].moveEnds != 3) continue;
    if (search.LineCorner(i, &r.outcomes[static_cast<size_t>(i)])) ++r.changed;
  }
  if (o.progress) o.progress(n, n);
  r.moves = MovesOf(r.outcomes);
  return r;
}

}  // namespace

std::vector<Move> MovesOf(const std::vector<LineOutcome>& outcomes) {
  std::vector<Move> moves;
  size_t count = 0;
  for (const LineOutcome& o : outcomes) {
    count += o.changed ? (o.end[0].verdict == EndVerdict::Moved) + (o.end[1].verdict == EndVerdict::Moved) : 0;
  }
  moves.reserve(count);
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const LineOutcome& o = outcomes[i];
    if (!o.changed) continue;
    for (int8_t k = 0; k < 2; ++k) {
      const EndOutcome& e = o.end[k];
      if (e.verdict != EndVerdict::Moved) continue;
      Move m;
      m.line = static_cast<int32_t>(i);
      m.end = k;
      m.oldX = k == 0 ? o.before.x1 : o.before.x2;
      m.oldY = k == 0 ? o.before.y1 : o.before.y2;
      m.newX = e.x;
      m.newY = e.y;
      m.dist = e.dist;
      m.partnerKind = e.kind;
      m.partnerIndex = e.index;
      moves.push_back(m);
    }
  }
  return moves;
}

std::vector<Move> ApplyOutcomes(Drawing& drawing, const std::vector<LineOutcome>& outcomes) {
  std::vector<Move> moves = MovesOf(outcomes);
  std::erase_if(moves, [&](const Move& m) { return static_cast<size_t>(m.line) >= drawing.lines.size(); });
  for (const Move& m : moves) {
    Segment& s = drawing.lines[static_cast<size_t>(m.line)];
    (m.end == 0 ? s.x1 : s.x2) = m.newX;
    (m.end == 0 ? s.y1 : s.y2) = m.newY;
  }
  return moves;
}

BatchResult RunBatch(Drawing& drawing, double length, const BatchOptions& options) {
  if (options.rule == RuleKind::Literal) return LiteralBatch(drawing, length, options);
  BatchResult r;
  {
    const LocalSearch search(drawing, length, options.local);
    r.outcomes = search.DecideAll(options.progress);
  }
  for (const LineOutcome& o : r.outcomes) r.changed += o.changed ? 1 : 0;
  r.moves = ApplyOutcomes(drawing, r.outcomes);
  return r;
}

}  // namespace corner
