// moves.csv: one row per moved end, in the order the moves were made.
#pragma once

#include <string>
#include <vector>

#include "corner/corner.h"
#include "formats/input.h"

namespace cli {

// Columns: entity_kind, entity_handle, entity_line, end (1 the first, 2 the
// last point), old_x, old_y, new_x, new_y, distance, partner_kind,
// partner_handle, partner_line. A line number is where the entity begins in
// a DXF file, or its number among the lines (or circles, arcs) of an exchange
// file.
std::string MovesCsv(const formats::CornerInput& input, const std::vector<corner::Move>& moves);

}  // namespace cli
