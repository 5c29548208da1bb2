// One batch of corners over a whole drawing by either rule: every line's
// outcome and the moves, the drawing's lines left with their new ends. The
// host tool's own batch (app/CornerSearch.h) calls the literal search line by
// line instead, to keep its window alive between lines, and takes the local
// rule from here; k418-corner, the substitute host, the page and the tests
// take their moves from here.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "corner/corner.h"
#include "corner/literal.h"
#include "corner/local_rule.h"

namespace corner {

enum class RuleKind : uint8_t {
  // Line by line in index order, each line seeing the ends already moved.
  // It moves both ends of a line: a line of which only one end may move (a
  // GIS part's end segment) is not processed, like one whose ends may not
  // move; both stay partners.
  Literal,
  // Every end decided from the original drawing (local_rule.h).
  Local,
};

struct BatchOptions {
  RuleKind rule = RuleKind::Literal;
  LiteralOptions literal;
  LocalOptions local;
  // Called now and then from the calling thread while the lines are decided.
  std::function<void(int64_t done, int64_t total)> progress;
  // Keep only the outcomes of lines with an end that stayed for a reason
  // (left open near a partner, or closed), with their lines in
  // BatchResult::outcomeLines: what a report needs of a million lines.
  bool sparseOutcomes = false;
  // Called once the search's index is gone, before the moves are made of
  // the sparse outcomes' moved ends (to hand its memory back to the system).
  std::function<void()> searched;
  // Called as the moved ends are let go, a block at a time, while the moves
  // are made of them (to hand their memory back as the moves grow).
  std::function<void()> released;
};

struct BatchResult {
  // Per line; a line the rule does not process keeps a default outcome.
  // With BatchOptions::sparseOutcomes only those of the lines in
  // `outcomeLines` (ascending).
  std::vector<LineOutcome> outcomes;
  std::vector<int32_t> outcomeLines;
  // In line order, the first end before the second.
  std::vector<Move> moves;
  int32_t changed = 0;  // lines changed
};

// Whether an outcome has an end that stayed for a reason a report tells
// (left open near a partner, refused, or closed).
bool HasStayedEnd(const LineOutcome& o);

BatchResult RunBatch(Drawing& drawing, double length, const BatchOptions& options = {});

}  // namespace corner
