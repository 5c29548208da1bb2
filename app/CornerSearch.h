// The host tool's batch on the corner engine: the store taken as the engine's
// arrays and each line the engine moves written back (bridge/store_drawing.h).
// Kept free of any window so that tests can drive it; TForm1::LineCorner
// calls it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "corner/corner.h"
#include "corner/literal.h"

class TJGdata;

// One batch of corner searches over the lines of a store. It prepares the
// engine when it is constructed; between calls of LineCorner only
// LineCorner itself may change the store's lines, circles and arcs. On a
// large selection the engine searches ahead on a second thread, which only
// reads the engine's own copy of the lines: the store is written by
// LineCorner alone, on the caller's thread.
class TCornerSearch {
 public:
  TCornerSearch(TJGdata& jg, double ll, const corner::LiteralOptions& options = {});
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

// The local rule over the store (corner/local_search.h): every line decided
// at once from the selection as the host delivered it, with the engine's
// default options and ties by the host's order, as k418-corner's local rule
// decides an exchange file. LineCorner then writes the lines back one by one,
// so that the batch loop, its status line and its stop work as for the
// literal rule.
class TLocalCorners {
 public:
  TLocalCorners(TJGdata& jg, double ll);
  ~TLocalCorners();
  TLocalCorners(const TLocalCorners&) = delete;
  TLocalCorners& operator=(const TLocalCorners&) = delete;

  // Decides every line (on several threads); `progress(done, total)` is
  // called now and then on the calling thread.
  void DecideAll(const std::function<void(int64_t done, int64_t total)>& progress = {});
  // Writes EntLine[index] back when the rule moved one of its ends; true then.
  bool LineCorner(int32_t index);
  // The moves made, in line order (first end before second).
  const std::vector<corner::Move>& Moves() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
