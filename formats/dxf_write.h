// A new ASCII DXF (R12: header, line type and layer tables, entities) from
// the engine's arrays: lines as LINE, circles as CIRCLE, arcs as ARC (or
// ELLIPSE when flattened), each with a handle. For generated drawings.
#pragma once

#include <string>

#include "corner/corner.h"

namespace formats {

std::string WriteNewDxf(const corner::Drawing& drawing, const std::string& layer);

}  // namespace formats
