// The corner search of one line, kept free of any window so that tests and
// benchmarks can drive it. TForm1::LineCorner calls it.
#pragma once

#include <cstdint>
#include <memory>

class TJGdata;

// One batch of corner searches over the lines of a store. It may prepare
// per-batch data when it is constructed; between calls of LineCorner only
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

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
