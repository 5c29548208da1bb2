// Generated drawings for the corner tests and benchmarks: grids of
// rectangles with gaps and overshoots (axis-aligned and rotated), random
// lines (steep and near-vertical ones among them), circles, circular and
// tilted elliptic arcs, z-marked partners, and adversarial layouts. The same
// seed gives the same drawing on every platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corner/corner.h"

class TJGdata;

struct GenLine {
  double x1, y1, x2, y2;
  int32_t attr = 0;
};
struct GenCircle {
  double cx, cy, cr;
  int32_t attr = 0;
};
struct GenArc {
  double cx, cy, cr, sa, ea, he, ka;
  int32_t attr = 0;
};

struct GenDrawing {
  std::string name;
  double ll = 1;  // maximum corner length for this drawing
  std::vector<GenLine> lines;
  std::vector<GenCircle> circles;
  std::vector<GenArc> arcs;
};

// A small deterministic generator (splitmix64), independent of the standard
// library's distributions so drawings are the same everywhere.
class GenRng {
 public:
  explicit GenRng(uint64_t seed) : s_(seed) {}
  uint64_t Next();
  double Uniform(double lo, double hi);  // [lo, hi)
  int32_t Int(int32_t n);                // [0, n)
  bool Chance(double p);

 private:
  uint64_t s_;
};

// Copies the drawing into the store's lists (counts and capacities as the
// reader leaves them).
void FillStore(TJGdata& jg, const GenDrawing& d);
// The engine's drawing of it: an entity marked z1 or z3 is no partner, as
// the host tool's adapter has it.
corner::Drawing EngineDrawing(const GenDrawing& d);

struct GridOptions {
  int32_t rows = 10, cols = 10;
  double pitch = 10;        // distance between rectangle origins
  double x0 = 0, y0 = 0;    // origin of the grid
  double angleDeg = 0;      // rotation of the whole grid about its origin
  double maxGap = 0.6;      // ends stop short or overshoot by up to this
  bool alignedRows = false; // rectangles of a row share their edges' lines
  double exactShare = 0.1;  // share of ends that sit exactly on the corner
};
void AddRectGrid(GenDrawing& d, GenRng& rng, const GridOptions& o);

// Random lines in the box [x0, x0 + w] x [y0, y0 + h] with lengths up to
// maxLen; a share of them steep (within 5 degrees of vertical) and a share
// near-vertical (|dx| around the vertical test's tolerance).
void AddRandomLines(GenDrawing& d, GenRng& rng, int32_t n, double x0, double y0, double w, double h,
                    double maxLen, double steepShare, double nearVerticalShare);
void AddCircles(GenDrawing& d, GenRng& rng, int32_t n, double x0, double y0, double w, double h,
                double rmin, double rmax);
// Arcs: a share elliptic (flatness in (0.2, 0.95), any tilt), the rest
// circular; some full (sa = ea), some with a tilt on a circular arc.
void AddArcs(GenDrawing& d, GenRng& rng, int32_t n, double x0, double y0, double w, double h,
             double rmin, double rmax, double ellipticShare);
// Sets z marks (1, 2, 4, 5, 8 or 16) on a share of the lines, circles and arcs.
void MarkSome(GenDrawing& d, GenRng& rng, double share);

// Adversarial layouts.
void AddNearParallelSteep(GenDrawing& d, GenRng& rng, int32_t n, double cx, double cy);
void AddStar(GenDrawing& d, GenRng& rng, int32_t n, double cx, double cy, double len);
// A lattice with integer coordinates: many equal distances and ends exactly
// ll (ll must be 0.5 for the gaps to be exact) and just beyond it.
void AddTieLattice(GenDrawing& d, GenRng& rng, int32_t n, double x0, double y0);
// Lines whose |dx| sits on both sides of the vertical test's tolerance.
void AddNearVertical(GenDrawing& d, GenRng& rng, int32_t n, double x0, double y0);
// Lines tangent to and through circles and arcs already in the drawing.
void AddTangents(GenDrawing& d, GenRng& rng, int32_t n);

// Moves every coordinate: x' = x * scale + dx, y' = y * scale + dy (ll too).
void Transform(GenDrawing& d, double scale, double dx, double dy);
// Shuffles the order of the lines.
void ShuffleLines(GenDrawing& d, GenRng& rng);

// One generated drawing of a random kind with about `lines` lines; the kind
// is chosen by the seed (grids, rotated grids, random lines, arcs, marks,
// adversarial layouts, huge and tiny coordinates).
GenDrawing RandomDrawing(uint64_t seed, int32_t lines);

// The benchmark drawing: mostly grids of rectangles (aligned rows,
// jittered and rotated blocks), a few random and steep lines, circles,
// circular and elliptic arcs, about 2 % z-marked; the density stays the same
// whatever the size, like a site plan growing in area.
GenDrawing BenchDrawing(int32_t lines, uint64_t seed);
