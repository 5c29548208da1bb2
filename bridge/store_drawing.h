// The store as the corner engine takes it: the store's lines, circles and
// arcs (in their list order) become the engine's plain arrays, and the ends
// the engine moved are written back into the store's line records. The host
// tool, k418-corner's exchange-file input and the substitute host all go
// through here.
#pragma once

#include <cstdint>
#include <vector>

#include "corner/corner.h"
#include "corner/local_rule.h"

class TJGdata;

namespace bridge {

// The engine's drawing of the store; an entity marked z1 or z3 is no partner.
corner::Drawing StoreDrawing(const TJGdata& store);

// The entities' order in the exchange file (their place in the store's
// index), for the local rule's ties: fills lineOrder, circleOrder, arcOrder.
void StoreOrder(const TJGdata& store, corner::LocalOptions& options);

// A line of the engine written back into the store's line record `line`.
void WriteBackLine(TJGdata& store, int32_t line, const corner::Segment& s);

// Every moved end written back into its line record.
void WriteBackMoves(TJGdata& store, const std::vector<corner::Move>& moves);

}  // namespace bridge
