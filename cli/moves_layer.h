// --moves-layer: the moves of a run as a GIS layer (lines from each moved
// end's old to its new point, points at the ends left open near a partner),
// with the fields of moves.csv, in the input's CRS.
#pragma once

#include <string>

#include "cli/options.h"
#include "formats/input.h"
#include "view/move_report.h"

namespace cli {

// Writes the layer when asked; false with `error` when it cannot be written.
bool WriteMovesLayer(const Options& o, const formats::CornerInput& input, const view::MoveReport& report,
                     std::string& error);

}  // namespace cli
