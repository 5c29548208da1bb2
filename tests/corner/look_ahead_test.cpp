// The look-ahead: a result searched ahead against the index as it stood is
// taken only when no line moved since could change it. The cases here move
// line 0 after line 1 was searched ahead (the deterministic inline mode
// searches a few lines ahead before it processes the first), so that line
// 1's result must be confirmed against line 0's old and new geometry; and a
// batch on a second thread that stops early, or skips lines, leaves the
// drawing exactly as the same calls without the look-ahead.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "corner/literal.h"
#include "tests/reference/drawing_gen.h"
#include "tests/reference/families.h"
#include "tests/reference/reference_corner.h"

namespace {

bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

bool SameLines(const corner::Drawing& a, const corner::Drawing& b) {
  if (a.lines.size() != b.lines.size()) return false;
  for (size_t i = 0; i < a.lines.size(); ++i) {
    const corner::Segment& p = a.lines[i];
    const corner::Segment& q = b.lines[i];
    if (!SameBits(p.x1, q.x1) || !SameBits(p.y1, q.y1) || !SameBits(p.x2, q.x2) || !SameBits(p.y2, q.y2)) {
      return false;
    }
  }
  return true;
}

// Line 0 runs steeply from (0, 0) to (1.25e-10, 2.5): not vertical by the
// 1e-10 test, so its infinite line crosses y = 5 at x = 2.5e-10. Its ends
// go to the lines y = 1 and y = 2, after which it spans only 5e-11 in x,
// is vertical, and crosses y = 5 at x = 5e-11. A vertical wall at
// x = 1e-10 lies between the two. Line 1, the probe on y = 5, is processed
// after that move, and has a wall 0.5 beyond its second end.
struct Case {
  const char* name;
  corner::Segment probe;
  double farWallX;
  int invalid;            // results the look-ahead must search again
  double firstX, secondX;  // the probe's ends after the batch (y stays 5)
};

corner::Drawing CaseDrawing(const Case& c) {
  corner::Drawing d;
  d.lines = {
      {0, 0, 1.25e-10, 2.5},               // 0: turns vertical when its ends move
      c.probe,                             // 1
      {-20, 1, 20, 1},                     // 2
      {-20, 2, 20, 2},                     // 3
      {1e-10, -20, 1e-10, 20},             // 4: the wall between line 0's old and new crossings
      {c.farWallX, 0, c.farWallX, 10},     // 5
  };
  return d;
}

constexpr double kLength = 1.5;

class LookAheadConfirms : public testing::TestWithParam<Case> {};

TEST_P(LookAheadConfirms, AgainstTheMovedLinesOldAndNewGeometry) {
  const Case& c = GetParam();
  corner::Drawing reference = CaseDrawing(c);
  ReferenceBatch(reference, kLength);
  EXPECT_TRUE(SameBits(reference.lines[1].x1, c.firstX)) << reference.lines[1].x1;
  EXPECT_TRUE(SameBits(reference.lines[1].x2, c.secondX)) << reference.lines[1].x2;
  for (const int32_t epoch : {1, 32}) {
    corner::Drawing d = CaseDrawing(c);
    corner::LiteralOptions o;
    o.lookAhead = corner::LookAheadMode::Inline;
    o.epochMoves = epoch;
    corner::LiteralSearch search(d, kLength, o);
    ASSERT_EQ(search.LookAhead(), corner::LookAheadMode::Inline);
    for (int32_t j = 0; j < static_cast<int32_t>(d.lines.size()); ++j) search.LineCorner(j);
    EXPECT_TRUE(SameLines(d, reference)) << c.name << " epoch " << epoch;
    const corner::LiteralStats& s = search.Stats();
    EXPECT_EQ(s.aheadInvalid, static_cast<uint64_t>(c.invalid)) << c.name << " epoch " << epoch;
    EXPECT_EQ(s.aheadTaken + s.aheadInvalid, d.lines.size()) << c.name << " epoch " << epoch;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookAheadConfirms,
    testing::Values(
        // From (-1, 5) the wall at 1 + 1e-10 was nearest when line 1 was
        // searched; line 0's new geometry offers 1 + 5e-11.
        Case{"a moved line offers a nearer point", {-1, 5, -9, 5}, -9.5, 1, 5e-11, -9.5},
        // From (1, 5) line 0 was nearest (1 - 2.5e-10); moved, it offers
        // 1 - 5e-11, and the wall (1 - 1e-10) is nearest now.
        Case{"the result's own line moved", {1, 5, 9, 5}, 9.5, 1, 1e-10, 9.5},
        // Far from line 0 the move changes nothing: every result is taken
        // (both of the probe's ends are nearest to the wall at 108.5, so the
        // probe stays).
        Case{"a move far away", {100, 5, 108, 5}, 108.5, 0, 100, 108}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string s;
      for (const char* p = info.param.name; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return s;
    });

// The same calls with and without a second thread; `call` says which lines
// the caller processes, `stopAt` where it gives up.
corner::Drawing Batch(const GenDrawing& g, corner::LookAheadMode mode, const std::vector<uint8_t>& call,
                      int32_t stopAt, corner::LiteralStats* stats = nullptr) {
  corner::Drawing d = EngineDrawing(g);
  corner::LiteralOptions o;
  o.lookAhead = mode;
  corner::LiteralSearch search(d, g.ll, o);
  for (int32_t j = 0; j < stopAt; ++j) {
    if (call[static_cast<size_t>(j)]) search.LineCorner(j);
  }
  if (stats) *stats = search.Stats();
  return d;
}

TEST(LookAhead, StoppingEarlyLeavesTheRestAsItWas) {
  const GenDrawing g = FamilyDrawing(Family::Plan, 8000, 5);
  const int32_t n = static_cast<int32_t>(g.lines.size());
  const std::vector<uint8_t> all(static_cast<size_t>(n), 1);
  for (const int32_t stop : {1, 700, n / 2}) {
    corner::LiteralStats s;
    const corner::Drawing threaded = Batch(g, corner::LookAheadMode::Thread, all, stop, &s);
    const corner::Drawing alone = Batch(g, corner::LookAheadMode::Off, all, stop);
    EXPECT_TRUE(SameLines(threaded, alone)) << "stopped at " << stop;
    EXPECT_EQ(s.calls, static_cast<uint64_t>(stop));
  }
}

TEST(LookAhead, CallersMaySkipLines) {
  // Lines whose ends may not move are not processed by some callers (and
  // are not searched ahead); every fifth line here, and a run of them.
  const GenDrawing g = FamilyDrawing(Family::Rooms, 6000, 9);
  const int32_t n = static_cast<int32_t>(g.lines.size());
  std::vector<uint8_t> call(static_cast<size_t>(n), 1);
  for (int32_t j = 0; j < n; ++j) call[static_cast<size_t>(j)] = j % 5 != 2 && (j < 3000 || j > 3300);
  for (const corner::LookAheadMode mode : {corner::LookAheadMode::Thread, corner::LookAheadMode::Inline}) {
    corner::LiteralStats s;
    const corner::Drawing ahead = Batch(g, mode, call, n, &s);
    EXPECT_TRUE(SameLines(ahead, Batch(g, corner::LookAheadMode::Off, call, n)));
    // (How much a thread does depends on the machine's load.)
    if (mode == corner::LookAheadMode::Inline) {
      EXPECT_GT(s.aheadTaken, 0u);
    }
  }
}

TEST(LookAhead, TimedWindowsTurnTheThreadOnAndOff) {
  // Auto times windows of calls with and without the second thread and goes
  // on the faster way; short windows switch many times.
  const GenDrawing g = FamilyDrawing(Family::Plan, 24000, 3);
  const int32_t n = static_cast<int32_t>(g.lines.size());
  corner::Drawing d = EngineDrawing(g);
  corner::LiteralOptions o;
  o.probeLines = 97;
  corner::LiteralSearch search(d, g.ll, o);
  if (search.LookAhead() != corner::LookAheadMode::Thread) GTEST_SKIP() << "one core";
  for (int32_t j = 0; j < n; ++j) search.LineCorner(j);
  EXPECT_GT(search.Stats().aloneWindows, 10u);
  EXPECT_GT(search.Stats().aheadWindows, 10u);
  const std::vector<uint8_t> all(static_cast<size_t>(n), 1);
  EXPECT_TRUE(SameLines(d, Batch(g, corner::LookAheadMode::Off, all, n)));
}

TEST(LookAhead, OnlyLargeDrawingsStartAThread) {
  corner::Drawing small = EngineDrawing(FamilyDrawing(Family::Rooms, 400));
  corner::LiteralSearch search(small, 1);
  EXPECT_EQ(search.LookAhead(), corner::LookAheadMode::Off);
  corner::LiteralOptions full;
  full.forceFullScan = true;
  full.lookAhead = corner::LookAheadMode::Thread;
  corner::LiteralSearch unindexed(small, 1, full);
  EXPECT_EQ(unindexed.LookAhead(), corner::LookAheadMode::Off);
}

}  // namespace
