// The local rule decided plainly: every end is offered every line, circle and
// arc of the drawing in turn (no index, one thread). Slow (ends x partners),
// obviously complete: the yardstick of the indexed local search.
#pragma once

#include <vector>

#include "corner/corner.h"
#include "corner/local_rule.h"

std::vector<corner::LineOutcome> LocalReference(const corner::Drawing& drawing, double length,
                                                const corner::LocalOptions& options = {},
                                                int32_t count = -1);
