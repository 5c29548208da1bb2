// A generated site plan of N lines with its moves, for the page's
// measurements: rows of rectangles, one corner of each closed by up to the
// length, a tenth moved by a last digit instead, one in about a hundred to a
// far line's extension, one in fifty left open (both ends' crossings on one
// line). The same N gives the same drawing everywhere.
#pragma once

#include <cstdint>

#include "view/move_report.h"

namespace pagebench {

view::MoveReportInput SitePlanMoves(int64_t lines);

}  // namespace pagebench
