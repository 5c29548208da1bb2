// The corner search read literally: a loop over the literal rule
// (corner/literal_rule.h). Every line (through CrossLineLine with its
// segment test), every circle and every arc is offered in the fixed order,
// each end keeps its strictly nearest point, and the rule's decision (same
// entity, same point, within the length, collapse) writes the line back.
// Slow (lines x entities), obviously right.
#pragma once

#include <cstdint>

#include "corner/corner.h"

// One call of the search for d.lines[index]; true when an end moved.
bool ReferenceLineCorner(corner::Drawing& d, double ll, int32_t index);

// The batch over lines 0 .. count-1 in index order (count < 0: all lines);
// returns the number of changed lines.
int32_t ReferenceBatch(corner::Drawing& d, double ll, int32_t count = -1);
