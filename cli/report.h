// What k418-corner tells about a run, through view/: every moved end (and
// every end left open near a partner) classified, for moves.csv (--report),
// the page (--page) and the counts under the summary line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corner/corner.h"
#include "formats/input.h"
#include "view/move_report.h"

namespace cli {

// The run's rows, from what `in` holds (the drawing as the search took it,
// the moves, the outcomes, the run's length, rule and name); entities are
// named as the file names them (formats::EntityLabel), so `input` must
// outlive the report.
std::unique_ptr<view::MoveReport> ClassifyMoves(const formats::CornerInput& input, view::MoveReportInput in);

}  // namespace cli
