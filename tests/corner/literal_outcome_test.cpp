// What the literal search tells of each end: its nearest crossing (partner,
// distance, point) and the verdict, on small drawings with one case per
// verdict, by the index and by the full scan.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "corner/literal.h"
#include "tests/util/test_util.h"

namespace {

using corner::EndVerdict;
using corner::PartnerKind;

struct End {
  EndVerdict verdict;
  PartnerKind kind;
  int32_t index;
  double dist, x, y;
};

struct Case {
  const char* name;
  corner::Drawing drawing;  // line 0 is processed
  double ll;
  bool changed;
  End end[2];
  // The full scan finds every end's nearest crossing, also beyond ll when no
  // end moves; the index then reports no partner. Verdicts of the full scan
  // where they differ (else the same as above).
  bool fullScanDiffers = false;
  End fullScan[2] = {};
};

// The probe runs from (1, 0) to (9, 0), between walls at x = 0 and x = 10.
const corner::Segment kProbe{1, 0, 9, 0};
const corner::Segment kLeftWall{0, -5, 0, 5};
const corner::Segment kRightWall{10, -5, 10, 5};
// Just left and just right of x = 1: 1e-10 apart from each other, each
// within 1e-10 of the probe's first end.
const double kNearLeft = 1 - 0.99999e-10, kNearRight = 1 + 0.9e-12;

corner::Drawing D(std::vector<corner::Segment> lines, std::vector<corner::Circle> circles = {},
                  std::vector<corner::Arc> arcs = {}) {
  return {std::move(lines), std::move(circles), std::move(arcs)};
}

std::vector<Case> Cases() {
  const End leftWall{EndVerdict::Moved, PartnerKind::Line, 1, 1, 0, 0};
  const End rightWall{EndVerdict::Moved, PartnerKind::Line, 2, 1, 10, 0};
  const End none{EndVerdict::NoPartner, PartnerKind::None, -1, 0, 0, 0};
  return {
      {"both ends move", D({kProbe, kLeftWall, kRightWall}), 1, true, {leftWall, rightWall}},
      {"an end on its point stays", D({{0, 0, 9, 0}, kLeftWall, kRightWall}), 1, true,
       {{EndVerdict::AlreadyThere, PartnerKind::Line, 1, 0, 0, 0}, rightWall}},
      // The moving end's point is offered to the other end too, so its own
      // nearest crossing is found even beyond ll.
      {"an end beyond the length stays", D({{-1.5, 0, 9, 0}, kLeftWall, kRightWall}), 1, true,
       {{EndVerdict::BeyondLength, PartnerKind::Line, 1, 1.5, 0, 0}, rightWall}},
      {"nothing within the length", D({{-1, 0, 11, 0}, kLeftWall, kRightWall}), 0.5, false,
       {none, none}, true,
       {{EndVerdict::BeyondLength, PartnerKind::Line, 1, 1, 0, 0},
        {EndVerdict::BeyondLength, PartnerKind::Line, 2, 1, 10, 0}}},
      {"no partner at all", D({kProbe}), 1, false, {none, none}},
      {"both ends on one circle", D({{-10.5, 0, 10.5, 0}}, {{0, 0, 10}}), 1, false,
       {{EndVerdict::SamePartner, PartnerKind::Circle, 0, 0.5, -10, 0},
        {EndVerdict::SamePartner, PartnerKind::Circle, 0, 0.5, 10, 0}}},
      {"both ends on one arc", D({{-10.5, 0, 10.5, 0}}, {}, {{0, 0, 10, 0, 0, 1, 0}}), 1, false,
       {{EndVerdict::SamePartner, PartnerKind::Arc, 0, 0.5, -10, 0},
        {EndVerdict::SamePartner, PartnerKind::Arc, 0, 0.5, 10, 0}}},
      {"both ends' points coincide",
       D({{1, 0, 9.5, 0}, {5, -5, 5, 5}, {5 + 1e-11, -5, 5 + 1e-11, 5}}), 4.2, false,
       {{EndVerdict::SamePoint, PartnerKind::Line, 1, 4, 5, 0},
        {EndVerdict::SamePoint, PartnerKind::Line, 2, 4.5 - 1e-11, 5 + 1e-11, 0}}},
      // The first end's nearest crossing lies within 1e-10 of the second end,
      // which stays on its own point: the line would collapse.
      {"the moved ends would coincide",
       D({{0, 0, 1, 0}, {kNearLeft, -5, kNearLeft, 5}, {kNearRight, -5, kNearRight, 5}}), 2,
       false,
       {{EndVerdict::Collapsed, PartnerKind::Line, 1, kNearLeft, kNearLeft, 0},
        {EndVerdict::AlreadyThere, PartnerKind::Line, 2, kNearRight - 1, kNearRight, 0}}},
      {"a partner marked off is passed over",
       D({kProbe, {0.5, -5, 0.5, 5, false}, kLeftWall, kRightWall}), 1, true,
       {{EndVerdict::Moved, PartnerKind::Line, 2, 1, 0, 0},
        {EndVerdict::Moved, PartnerKind::Line, 3, 1, 10, 0}}},
  };
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void ExpectEnd(const corner::EndOutcome& got, const End& want, const std::string& what) {
  EXPECT_EQ(got.verdict, want.verdict) << what;
  EXPECT_EQ(got.kind, want.kind) << what;
  EXPECT_EQ(got.index, want.index) << what;
  if (want.kind == PartnerKind::None) return;
  EXPECT_DOUBLE_EQ(got.dist, want.dist) << what;
  EXPECT_DOUBLE_EQ(got.x, want.x) << what;
  EXPECT_DOUBLE_EQ(got.y, want.y) << what;
}

class LiteralOutcome : public testing::TestWithParam<Case> {};

TEST_P(LiteralOutcome, TellsEachEndsCrossingAndVerdict) {
  const Case& c = GetParam();
  for (const bool full : {false, true}) {
    corner::Drawing d = c.drawing;
    corner::LiteralOptions options;
    options.forceFullScan = full;
    corner::LiteralSearch search(d, c.ll, options);
    corner::LineOutcome out;
    const std::string how = full ? " (full scan)" : " (index)";
    EXPECT_EQ(search.LineCorner(0, &out), c.changed) << c.name << how;
    EXPECT_EQ(out.changed, c.changed) << c.name << how;
    EXPECT_EQ(out.before.x1, c.drawing.lines[0].x1);
    EXPECT_EQ(out.before.x2, c.drawing.lines[0].x2);
    const End* want = full && c.fullScanDiffers ? c.fullScan : c.end;
    for (int k = 0; k < 2; ++k) ExpectEnd(out.end[k], want[k], c.name + how + " end " + std::to_string(k));
  }
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return testutil::CaseName(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Verdicts, LiteralOutcome, testing::ValuesIn(Cases()), CaseName);

}  // namespace
