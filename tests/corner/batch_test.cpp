// The engine's one batch call: for either rule its moves are exactly the
// differences between the drawing before and after, in line order, and its
// drawing is the plain reference's; a line the literal rule may not move
// (only one end free) stays as it was.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "corner/batch.h"
#include "tests/reference/drawing_gen.h"
#include "tests/reference/local_reference.h"
#include "tests/reference/reference_corner.h"
#include "tools/rooms.h"

namespace {

bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Empty when the moves take `before` to `after` and every other end stayed.
std::string MovesExplain(const corner::Drawing& before, const corner::Drawing& after,
                         const corner::BatchResult& r) {
  corner::Drawing replay = before;
  int32_t last = -1, lastEnd = 1;
  for (const corner::Move& m : r.moves) {
    if (m.line < last || (m.line == last && m.end <= lastEnd)) {
      return "moves out of order at line " + std::to_string(m.line);
    }
    last = m.line, lastEnd = m.end;
    corner::Segment& s = replay.lines[static_cast<size_t>(m.line)];
    double& x = m.end == 0 ? s.x1 : s.x2;
    double& y = m.end == 0 ? s.y1 : s.y2;
    if (!SameBits(x, m.oldX) || !SameBits(y, m.oldY)) return "old point of line " + std::to_string(m.line);
    x = m.newX, y = m.newY;
  }
  int32_t changed = 0;
  for (size_t i = 0; i < after.lines.size(); ++i) {
    const corner::Segment &a = replay.lines[i], &b = after.lines[i];
    if (!SameBits(a.x1, b.x1) || !SameBits(a.y1, b.y1) || !SameBits(a.x2, b.x2) || !SameBits(a.y2, b.y2)) {
      return "line " + std::to_string(i) + " differs from its moves";
    }
    changed += r.outcomes[i].changed ? 1 : 0;
  }
  return changed == r.changed ? "" : "changed count " + std::to_string(r.changed);
}

bool SameLines(const corner::Drawing& a, const corner::Drawing& b) {
  for (size_t i = 0; i < a.lines.size(); ++i) {
    const corner::Segment &p = a.lines[i], &q = b.lines[i];
    if (!SameBits(p.x1, q.x1) || !SameBits(p.y1, q.y1) || !SameBits(p.x2, q.x2) || !SameBits(p.y2, q.y2)) return false;
  }
  return a.lines.size() == b.lines.size();
}

TEST(Batch, MovesAreTheDrawingsChangesForEitherRule) {
  for (uint64_t seed = 0; seed < 40; ++seed) {
    const GenDrawing g = RandomDrawing(seed, 60 + static_cast<int32_t>(seed % 7) * 30);
    const corner::Drawing before = EngineDrawing(g);

    corner::Drawing literal = before, reference = before;
    const corner::BatchResult lr = corner::RunBatch(literal, g.ll);
    ReferenceBatch(reference, g.ll);
    ASSERT_TRUE(SameLines(literal, reference)) << "literal, seed " << seed;
    ASSERT_EQ(MovesExplain(before, literal, lr), "") << "literal, seed " << seed;

    corner::Drawing local = before;
    corner::BatchOptions o;
    o.rule = corner::RuleKind::Local;
    const corner::BatchResult r = corner::RunBatch(local, g.ll, o);
    ASSERT_EQ(MovesExplain(before, local, r), "") << "local, seed " << seed;
    corner::Drawing plain = before;
    corner::ApplyOutcomes(plain, LocalReference(before, g.ll));
    ASSERT_TRUE(SameLines(local, plain)) << "local, seed " << seed;
  }
}

bool SameMove(const corner::Move& a, const corner::Move& b) {
  return a.line == b.line && a.end == b.end && SameBits(a.oldX, b.oldX) && SameBits(a.oldY, b.oldY) &&
         SameBits(a.newX, b.newX) && SameBits(a.newY, b.newY) && SameBits(a.dist, b.dist) &&
         a.partnerKind == b.partnerKind && a.partnerIndex == b.partnerIndex;
}

bool SameOutcome(const corner::LineOutcome& a, const corner::LineOutcome& b) {
  for (int k = 0; k < 2; ++k) {
    const corner::EndOutcome &p = a.end[k], &q = b.end[k];
    if (p.kind != q.kind || p.index != q.index || !SameBits(p.dist, q.dist) || !SameBits(p.x, q.x) ||
        !SameBits(p.y, q.y) || p.verdict != q.verdict) {
      return false;
    }
  }
  return a.changed == b.changed && SameLines(corner::Drawing{{a.before}, {}, {}}, corner::Drawing{{b.before}, {}, {}});
}

// Sparse outcomes are the full ones of the lines with a stayed end, the
// moves and the drawing the same bits, for either rule; the room drawing
// spans several of the blocks the local rule decides at a time.
TEST(Batch, SparseOutcomesAreTheStayedEndsOfTheFullOnes) {
  struct Case {
    corner::Drawing drawing;
    double length;
    corner::RuleKind rule;
  };
  std::vector<Case> cases;
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    const GenDrawing g = RandomDrawing(seed, 300);
    cases.push_back({EngineDrawing(g), g.ll, seed % 2 ? corner::RuleKind::Literal : corner::RuleKind::Local});
  }
  rooms::RoomOptions ro;
  ro.lines = 150000;
  cases.push_back({rooms::GenerateRooms(ro).drawing, rooms::kRoomLength, corner::RuleKind::Local});
  size_t stayed = 0;
  for (size_t c = 0; c < cases.size(); ++c) {
    corner::Drawing full = cases[c].drawing, sparse = full;
    corner::BatchOptions o;
    o.rule = cases[c].rule;
    const corner::BatchResult a = corner::RunBatch(full, cases[c].length, o);
    o.sparseOutcomes = true;
    const corner::BatchResult b = corner::RunBatch(sparse, cases[c].length, o);
    ASSERT_TRUE(SameLines(full, sparse)) << "case " << c;
    ASSERT_EQ(a.changed, b.changed) << "case " << c;
    ASSERT_EQ(a.moves.size(), b.moves.size()) << "case " << c;
    for (size_t k = 0; k < a.moves.size(); ++k) ASSERT_TRUE(SameMove(a.moves[k], b.moves[k])) << "case " << c;
    ASSERT_EQ(b.outcomes.size(), b.outcomeLines.size());
    size_t k = 0;
    for (size_t i = 0; i < a.outcomes.size(); ++i) {
      if (!corner::HasStayedEnd(a.outcomes[i])) continue;
      ASSERT_LT(k, b.outcomes.size()) << "case " << c;
      ASSERT_EQ(b.outcomeLines[k], static_cast<int32_t>(i)) << "case " << c;
      ASSERT_TRUE(SameOutcome(a.outcomes[i], b.outcomes[k])) << "case " << c << " line " << i;
      ++k;
    }
    EXPECT_EQ(k, b.outcomes.size()) << "case " << c;
    stayed += k;
  }
  EXPECT_GT(stayed, 0u);  // the cases show some
}

TEST(Batch, LiteralRuleLeavesLinesWithOneFreeEnd) {
  // A wall between two others, each short of it by 0.5; the wall at x = 10
  // may move only its first end, so the literal rule leaves it (it still is
  // a partner), while the local rule moves that end.
  corner::Drawing d;
  d.lines = {{0, 0, 9.5, 0}, {10, 0.5, 10, 10}, {-0.5, -10, -0.5, 10}};
  d.lines[1].moveEnds = 1;
  corner::Drawing local = d;
  const corner::BatchResult r = corner::RunBatch(d, 1);
  ASSERT_EQ(r.changed, 1);
  ASSERT_EQ(r.moves.size(), 2u);
  EXPECT_EQ(r.moves[0].line, 0);
  EXPECT_EQ(d.lines[0].x1, -0.5);
  EXPECT_EQ(d.lines[0].x2, 10);
  EXPECT_EQ(d.lines[1].y1, 0.5);
  EXPECT_FALSE(r.outcomes[1].changed);
  EXPECT_EQ(r.outcomes[1].end[0].verdict, corner::EndVerdict::NoPartner);

  corner::BatchOptions o;
  o.rule = corner::RuleKind::Local;
  corner::RunBatch(local, 1, o);
  EXPECT_EQ(local.lines[1].y1, 0);
}

}  // namespace
