// Geometry the host needs to place entities: the sweep of an arc, points of a
// tilted ellipse, and where a text stands.
#pragma once

#include <array>

#include "exchange/JwwGaibu.h"

namespace host {

// The counter-clockwise sweep of an arc from its start and end angles in
// degrees, as the tool reads them: equal angles make a full turn. Radians.
struct ArcSweep {
  double start = 0;  // radians, in [0, 2 pi)
  double span = 0;   // radians, in (0, 2 pi]
  bool full = false;
};
ArcSweep ArcSweepOf(double saDeg, double eaDeg);

// A tilted ellipse: radius r along the tilt direction ka (degrees), r * he
// across it. Parameter t in radians, in the ellipse's own frame.
struct Ellipse {
  double cx, cy, r, he, ka;
  void At(double t, double& x, double& y) const;
  // The four parameters at which x or y is extreme.
  std::array<double, 4> ExtremeParams() const;
};

// Where a text stands: its base line from (x, y) along the unit vector
// (ux, uy) over `length`, its character height `height`, all in drawing units.
struct TextPlacement {
  double x = 0, y = 0, ux = 1, uy = 0, length = 0, height = 0;
};
// A text's vector (x2, y2) runs along its base line. When it is a unit vector
// the height is the text kind's height in paper units, scaled by the layer
// group's scale unless the drawing is in paper units; otherwise the height is
// taken in proportion to the text's length on paper (full-width characters
// mw wide, half-width ones mw / 2, plus the spacing md between characters).
TextPlacement PlaceText(const TJGdata& d, const TJwwEntText& t);

}  // namespace host
