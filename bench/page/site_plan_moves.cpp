/*
 * Builds the report's input directly, without running a corner search. Each rectangle is four
 * consecutive lines whose lower left corner is left open by a random gap, and the remainders of
 * its number k decide which moves, open outcome, circle or arc go with it. Line numbers tie the
 * parts together: line k * 4 + side is the index into before.lines and outcomes and the number
 * used in the moves, so the four lines must be added in that order.
 */
#include "bench/page/site_plan_moves.h"

#include <cmath>
#include <random>
#include <string>

namespace pagebench {
namespace {

// Sheet layout: rectangles of this side, this far apart; the length.
constexpr double kSide = 8, kPitch = 10, kLength = 1;

// End 0 is the line's first point and end 1 its second; the partner is always a line, given by its
// number.
corner::Move MoveOf(int32_t line, int8_t end, double ox, double oy, double nx, double ny,
                    int32_t partner) {
  corner::Move m;
  m.line = line;
  m.end = end;
  m.oldX = ox;
  m.oldY = oy;
  m.newX = nx;
  m.newY = ny;
  m.partnerKind = corner::PartnerKind::Line;
  m.partnerIndex = partner;
  return m;
}

}  // namespace

view::MoveReportInput SitePlanMoves(int64_t lines) {
  // A remainder is dropped: 10 lines give 2 rectangles, so 8 lines. The grid is about square:
  // 25,000 rectangles stand 159 to a row.
  const auto rects = static_cast<int32_t>(lines / 4);
  const auto perRow = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(rects))));
  std::mt19937_64 rng(418);
  // The gap stays below kLength, so closing it is always within reach.
  std::uniform_real_distribution<double> gap(0.1, 0.9);
  view::MoveReportInput in;
  in.length = kLength;
  in.drawingName = "site plan of " + std::to_string(rects * 4) + " lines";
  in.before.lines.reserve(static_cast<size_t>(rects) * 4);
  // One outcome per line, because they are found by line number; those not filled below keep their
  // defaults.
  in.outcomes.resize(static_cast<size_t>(rects) * 4);
  for (int32_t k = 0; k < rects; ++k) {
    const double x0 = (k % perRow) * kPitch, y0 = (k / perRow) * kPitch, g = gap(rng);
    const int32_t b = k * 4;  // bottom, right, top, left
    // The bottom line starts g to the right of (x0, y0) and the left line ends g above it; the
    // other three corners already meet.
    in.before.lines.push_back({x0 + g, y0, x0 + kSide, y0});
    in.before.lines.push_back({x0 + kSide, y0, x0 + kSide, y0 + kSide});
    in.before.lines.push_back({x0 + kSide, y0 + kSide, x0, y0 + kSide});
    in.before.lines.push_back({x0, y0 + kSide, x0, y0 + g});
    if (k % 10 == 3) {
      // A move by the last digit of a recomputed crossing.
      in.moves.push_back(MoveOf(b + 1, 0, x0 + kSide, y0, x0 + kSide + 1e-11, y0, b));
    } else if (k % 97 == 5 && k % perRow + 5 < perRow) {
      // To the extension of a line five rectangles along the row.
      in.moves.push_back(MoveOf(b, 0, x0 + g, y0, x0 - 0.05, y0, b + 20));
    } else if (k % 50 == 7) {
      // Both ends' crossings on one line: left open.
      corner::LineOutcome& o = in.outcomes[static_cast<size_t>(b)];
      o.before = in.before.lines[static_cast<size_t>(b)];
      // Both ends of the bottom line cross the left line at (x0, y0), g away from the first end
      // and kSide from the second.
      o.end[0] = {corner::PartnerKind::Line, b + 3, g, x0, y0, corner::EndVerdict::SamePartner};
      o.end[1] = {corner::PartnerKind::Line, b + 3, kSide, x0, y0, corner::EndVerdict::SamePartner};
    }
    // The partner b + 20 is five rectangles of four lines further on; the column test keeps it in
    // the same row, where the bottom lines share y0.
    const bool far = k % 97 == 5 && k % perRow + 5 < perRow;
    // The usual case closes the corner from both sides, each line being the other's partner. A
    // rectangle with a last-digit move, such as k = 3, gets these two as well.
    if (k % 50 != 7 && !far) in.moves.push_back(MoveOf(b, 0, x0 + g, y0, x0, y0, b + 3));
    if (k % 50 != 7) in.moves.push_back(MoveOf(b + 3, 1, x0, y0 + g, x0, y0, b));
    // The centre is 4 from every side, so a circle of radius 2 touches none of the rectangle's
    // lines.
    if (k % 40 == 11) in.before.circles.push_back({x0 + kSide / 2, y0 + kSide / 2, 2});
    if (k % 40 == 31) in.before.arcs.push_back({x0 + kSide / 2, y0 + kSide / 2, 3, 30, 240, 0.6, 20});
  }
  return in;
}

}  // namespace pagebench
