/*
 * Decides lines against the drawing as given: it stays const, and moves come back as outcomes. One
 * corner::LocalRule serves up to two passes over the ends. The first runs only for a negative
 * closedWithin and derives that threshold from measured distances; the second gathers each end's
 * best partners, so the threshold must be set before it.
 */
#include "tests/reference/local_reference.h"

#include <algorithm>
#include <cstddef>
#include <limits>

std::vector<corner::LineOutcome> LocalReference(const corner::Drawing& drawing, double length,
                                                const corner::LocalOptions& options,
                                                int32_t count) {
  corner::LocalRule rule(drawing, length, options);
  const int32_t n = static_cast<int32_t>(drawing.lines.size());
  if (options.closedWithin < 0) {
    // Every end's distance to the nearest partner as drawn.
    std::vector<double> touches;
    // Measures all n lines even when count asks for fewer outcomes, so the threshold does not
    // depend on count.
    for (int32_t line = 0; line < n; ++line) {
      for (int8_t end = 0; end < 2; ++end) {
        corner::LocalQuery q;
        if (!rule.MakeQuery(line, end, q)) continue;
        double t = std::numeric_limits<double>::infinity();
        for (int32_t i = 0; i < n; ++i) t = std::min(t, rule.TouchLine(q, i));
        for (int32_t i = 0; i < static_cast<int32_t>(drawing.circles.size()); ++i) {
          t = std::min(t, rule.TouchCircle(q, i));
        }
        for (int32_t i = 0; i < static_cast<int32_t>(drawing.arcs.size()); ++i) t = std::min(t, rule.TouchArc(q, i));
        touches.push_back(t);
      }
    }
    rule.SetClosedWithin(corner::DeriveClosedWithin(std::move(touches), length, rule.size()));
  }
  const int32_t lines = count < 0 ? n : std::min(count, n);
  std::vector<corner::LineOutcome> out;
  out.reserve(static_cast<size_t>(lines));
  for (int32_t line = 0; line < lines; ++line) {
    corner::LocalBest best[2];
    for (int8_t end = 0; end < 2; ++end) {
      corner::LocalQuery q;
      // An end without a query keeps its default best; Finish still runs, so out[i] belongs to
      // line i.
      if (!rule.MakeQuery(line, end, q)) continue;
      for (int32_t i = 0; i < n; ++i) rule.OfferLine(q, i, best[end]);
      for (int32_t i = 0; i < static_cast<int32_t>(drawing.circles.size()); ++i) {
        rule.OfferCircle(q, i, best[end]);
      }
      for (int32_t i = 0; i < static_cast<int32_t>(drawing.arcs.size()); ++i) {
        rule.OfferArc(q, i, best[end]);
      }
    }
    out.push_back(rule.Finish(line, best));
  }
  return out;
}
