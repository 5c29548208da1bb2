// A generated floor plan of any size, for trials and benchmarks: a grid of
// rooms whose wall ends stop short of or run past the grid's corners, with
// columns, doors, room names and a title. Deterministic for a given seed.
#pragma once

#include <cstdint>

#include "exchange/JwwGaibu.h"

namespace host {

struct GridPlan {
  int32_t cols = 12, rows = 8;  // rooms across and up
  uint32_t seed = 418;
};

// The number of rooms across and up that gives about `entities` entities.
GridPlan GridForEntities(int64_t entities, uint32_t seed);

// Adds the plan's entities to `d` (paper units; the store's Zusun is set).
void GenerateGridPlan(const GridPlan& plan, TJGdata& d);

}  // namespace host
