// Drawings of separate rooms whose true corners are known, for the corner
// rules' figures: rectangular rooms on a jittered grid (never overlapping,
// at least a few lengths apart), some turned by a random angle, some divided
// by a T partition; every wall end stops short of or runs past its corner
// by up to maxError (some exactly on it). Each wall is one line; its two
// ends' true corners are recorded beside it. The same seed gives the same
// drawing on every platform.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "corner/corner.h"

namespace rooms {

struct RoomOptions {
  int32_t lines = 1000;          // about this many walls
  uint64_t seed = 418;
  double maxError = 0.6;         // an end stops short or runs past by up to this
  double rotatedShare = 0.25;    // rooms turned by a random angle
  double partitionShare = 0.3;   // rooms divided by a T partition
  double exactShare = 0.1;       // ends exactly on their corner
};

// The length the rooms are made for: every wall end's true corner is the
// only point within it that a partner offers.
inline constexpr double kRoomLength = 1;

struct Point {
  double x = 0, y = 0;
};

struct RoomDrawing {
  corner::Drawing drawing;                  // the walls, every end free to move
  std::vector<std::array<Point, 2>> truth;  // per wall: its first and second end's corner
  int32_t rooms = 0;
};

RoomDrawing GenerateRooms(const RoomOptions& options);

// How many ends and lines of a result sit on their true corners.
struct TruthScore {
  int64_t ends = 0, endsRight = 0, lines = 0, linesRight = 0;
  double EndShare() const { return ends ? static_cast<double>(endsRight) / static_cast<double>(ends) : 1; }
  double LineShare() const { return lines ? static_cast<double>(linesRight) / static_cast<double>(lines) : 1; }
};

// An end is on its corner within this share of the corner's magnitude
// (|x| + |y|, at least 1): the corner of two turned walls is computed, not
// given, so it carries their rounding.
inline constexpr double kTrueCornerTolerance = 1e-9;

// `result` holds the walls after a rule moved them (same order as drawing.lines).
TruthScore Score(const RoomDrawing& rooms, const std::vector<corner::Segment>& result);

}  // namespace rooms
