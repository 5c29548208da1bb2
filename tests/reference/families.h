// The drawing families of the corner benchmarks and of their differential
// tests: each family at any size, the same seed giving the same drawing
// everywhere. Sizes are line counts (about; a family rounds to whole rooms,
// ribs or chain pieces).
#pragma once

#include <cstdint>
#include <string>

#include "tests/reference/drawing_gen.h"

enum class Family : uint8_t {
  Rooms,          // axis-aligned rooms with gaps and overshoots, drawn room by room
  AxisPlan,       // blocks of rooms, all axis-aligned, lines shuffled
  Plan,           // blocks of rooms, 20 % of the blocks rotated, lines shuffled
  Random,         // random segments of every slope
  NearParallel,   // lines whose slopes lie within 1e-6 of each other, and a few crossing them
  FarLine,        // rooms and one line out to x = 1e50
  Chain,          // a collinear chain (slope exactly 1) with a perpendicular at each node
  Length1000,     // rooms, searched with ll = 1000 instead of 1
  Star,           // lines through one point
  Fan,            // ribs between two arcs, all of their lines through the fan's centre
  RoundRooms,     // rooms under circles and arcs (a third elliptic, flat ones too) of radius up to 300
};

inline constexpr Family kAllFamilies[] = {Family::Rooms,  Family::AxisPlan,     Family::Plan,
                                          Family::Random, Family::NearParallel, Family::FarLine,
                                          Family::Chain,  Family::Length1000,   Family::Star,
                                          Family::Fan,    Family::RoundRooms};

const char* FamilyName(Family f);
GenDrawing FamilyDrawing(Family f, int32_t lines, uint64_t seed = 418);

// The drawing in the host's exchange format (layer and colour lines, then
// "x1 y1 x2 y2", "ci cx cy r" and "ci cx cy r sa ea he ka" lines), every
// number written so that it reads back to the same double; z marks are not
// written (the families have none).
std::string ExchangeText(const GenDrawing& d);
