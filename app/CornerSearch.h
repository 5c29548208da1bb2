// The host tool's batch on the corner engine: the store taken as the engine's
// arrays and each line the engine moves written back (bridge/store_drawing.h).
// Kept free of any window so that tests can drive it; TForm1::LineCorner
// calls it.
#pragma once

#include <cstdint>
#include <memory>

#include "corner/corner.h"
#include "corner/literal.h"

class TJGdata;

// One batch of corner searches over the lines of a store. It prepares the
// engine when it is constructed; between calls of LineCorner only
// LineCorner itself may change the store's lines, circles and arcs.
class TCornerSearch {
 public:
  TCornerSearch(TJGdata& jg, double ll);
  ~TCornerSearch();
  TCornerSearch(const TCornerSearch&) = delete;
  TCornerSearch& operator=(const TCornerSearch&) = delete;

  // Moves the end points of EntLine[index] to their nearest intersections
  // within ll; true when an end moved and the line was written back.
  bool LineCorner(int32_t index);
  // The engine's counters and memory (benchmarks).
  const corner::LiteralStats& Stats() const;
  size_t MemoryBytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
