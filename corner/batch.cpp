// One batch by either rule; see batch.h.
#include "corner/batch.h"

#include <algorithm>
#include <vector>

#include "corner/local_search.h"

namespace corner {
namespace {

// Lines of the literal rule between two progress calls.
constexpr int32_t kProgressEvery = 1024;
// Lines the local rule decides at once when the outcomes are kept sparse:
// their full outcomes (128 bytes each) are held only that many at a time.
constexpr int32_t kSparseBlockLines = 1 << 14;

// The moves of one line's outcome, appended.
void AppendMoves(const LineOutcome& o, int32_t line, std::vector<Move>& moves) {
  if (!o.changed) return;
  for (int8_t k = 0; k < 2; ++k) {
    const EndOutcome& e = o.end[k];
    if (e.verdict != EndVerdict::Moved) continue;
    Move m;
    m.line = line;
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

void MoveLines(Drawing& drawing, const std::vector<Move>& moves) {
  for (const Move& m : moves) {
    Segment& s = drawing.lines[static_cast<size_t>(m.line)];
    (m.end == 0 ? s.x1 : s.x2) = m.newX;
    (m.end == 0 ? s.y1 : s.y2) = m.newY;
  }
}

// Leaves of the outcomes only those HasStayedEnd keeps, with their lines.
void MakeSparse(BatchResult& r) {
  size_t kept = 0;
  for (size_t i = 0; i < r.outcomes.size(); ++i) {
    if (!HasStayedEnd(r.outcomes[i])) continue;
    r.outcomes[kept++] = r.outcomes[i];
    r.outcomeLines.push_back(static_cast<int32_t>(i));
  }
  r.outcomes.resize(kept);
  r.outcomes.shrink_to_fit();
}

// A moved end as the search leaves it, held until the index is gone: its
// old point is the drawing's own (the local rule decides from it).
// Its line is held as the offset in its block (32 bytes in all).
struct MovedEnd {
  double x, y, dist;
  int32_t index;
  uint16_t offset;
  int8_t end;
  PartnerKind kind;
};
static_assert(kSparseBlockLines <= 1 << 16, "a moved end's line is a 16-bit offset in its block");

// The local rule's batch keeping sparse outcomes: the lines are decided a
// block at a time, each block's moved ends and stayed ends kept, the rest of
// its outcomes dropped; the moves are made of the moved ends once the
// search's index is gone, a block at a time.
BatchResult SparseLocalBatch(Drawing& drawing, double length, const BatchOptions& o) {
  BatchResult r;
  const int32_t n = static_cast<int32_t>(drawing.lines.size());
  std::vector<std::vector<MovedEnd>> moved;
  {
    const LocalSearch search(drawing, length, o.local);
    for (int32_t begin = 0; begin < n; begin += kSparseBlockLines) {
      const int32_t end = std::min(n, begin + kSparseBlockLines);
      const std::vector<LineOutcome> block = search.DecideRange(begin, end, o.progress);
      std::vector<MovedEnd>& ends = moved.emplace_back();
      for (int32_t i = begin; i < end; ++i) {
        const LineOutcome& lo = block[static_cast<size_t>(i - begin)];
        r.changed += lo.changed ? 1 : 0;
        for (int8_t k = 0; k < 2 && lo.changed; ++k) {
          const EndOutcome& e = lo.end[k];
          if (e.verdict == EndVerdict::Moved) {
            ends.push_back({e.x, e.y, e.dist, e.index, static_cast<uint16_t>(i - begin), k, e.kind});
          }
        }
        if (!HasStayedEnd(lo)) continue;
        r.outcomes.push_back(lo);
        r.outcomeLines.push_back(i);
      }
      ends.shrink_to_fit();
    }
    if (o.progress) o.progress(n, n);
  }
  if (o.searched) o.searched();
  size_t count = 0;
  for (const std::vector<MovedEnd>& ends : moved) count += ends.size();
  r.moves.reserve(count);
  for (size_t b = 0; b < moved.size(); ++b) {
    std::vector<MovedEnd>& ends = moved[b];
    for (const MovedEnd& e : ends) {
      const int32_t line = static_cast<int32_t>(b) * kSparseBlockLines + e.offset;
      const Segment& s = drawing.lines[static_cast<size_t>(line)];
      Move m;
      m.line = line;
      m.end = e.end;
      m.oldX = e.end == 0 ? s.x1 : s.x2;
      m.oldY = e.end == 0 ? s.y1 : s.y2;
      m.newX = e.x;
      m.newY = e.y;
      m.dist = e.dist;
      m.partnerKind = e.kind;
      m.partnerIndex = e.index;
      r.moves.push_back(m);
    }
    std::vector<MovedEnd>().swap(ends);
    if (o.released) o.released();
  }
  MoveLines(drawing, r.moves);
  return r;
}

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
  if (o.sparseOutcomes) MakeSparse(r);
  return r;
}

}  // namespace

bool HasStayedEnd(const LineOutcome& o) {
  for (const EndOutcome& e : o.end) {
    switch (e.verdict) {
      case EndVerdict::NoPartner:
      case EndVerdict::Moved:
      case EndVerdict::AlreadyThere:
        break;
      default:
        return true;
    }
  }
  return false;
}

std::vector<Move> MovesOf(const std::vector<LineOutcome>& outcomes) {
  std::vector<Move> moves;
  size_t count = 0;
  for (const LineOutcome& o : outcomes) {
    count += o.changed ? (o.end[0].verdict == EndVerdict::Moved) + (o.end[1].verdict == EndVerdict::Moved) : 0;
  }
  moves.reserve(count);
  for (size_t i = 0; i < outcomes.size(); ++i) AppendMoves(outcomes[i], static_cast<int32_t>(i), moves);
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
  if (options.sparseOutcomes) return SparseLocalBatch(drawing, length, options);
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
