// Plane distances and angles as the local rule computes them, shared by the
// rule, the classification of moves (view/) and the benches, so that each
// reads a distance or an angle the same way, bit for bit.
#pragma once

#include <algorithm>
#include <cmath>

#include "corner/corner.h"

namespace corner {

// Distance between two points: sqrt(dx * dx + dy * dy) as written.
inline double Dist(double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  return std::sqrt(dx * dx + dy * dy);
}

// Distance from a point to a segment as drawn (a segment of length 0: to its
// first end).
inline double SegmentDistance(const Segment& s, double px, double py) {
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - s.x1) * dx + (py - s.y1) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return Dist(px, py, s.x1 + t * dx, s.y1 + t * dy);
}

// Degrees into [0, 360), exactly (fmod is exact; unlike NormDeg of common/, no
// value near 0 or 360 is snapped).
inline double NormalDegrees(double a) {
  double r = std::fmod(a, 360.0);
  if (r < 0) r += 360.0;
  if (r >= 360.0) r -= 360.0;
  return r;
}

}  // namespace corner
