// Writes drawings that stress sin, cos and atan2: near-radial lines from near
// the centre of one circle or one tilted ellipse at the origin, their outer
// ends stopping short of the curve or overshooting it, so that each outer
// end's nearest intersection is with the curve, computed through angles (the
// inner end's is with another line, so both ends never pick the curve). Coordinates near the origin keep every digit of
// those angles in the reply (large centre coordinates would absorb them).
//   trig_drawings COUNT DIR   writes DIR/0000.txt ... and DIR/length (1)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "math/exact_math.h"
#include "tests/reference/drawing_gen.h"

namespace {

using math::ExactCos;
using math::ExactSin;

constexpr double kPiDeg = 3.14159265358979323846 / 180;

// A value as a drawing file writes it: `digits` decimals.
std::string Num(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

std::string TrigDrawing(uint64_t seed) {
  GenRng rng(seed);
  const double r = std::stod(Num(rng.Uniform(0.5, 2) * (rng.Chance(0.5) ? 1 : rng.Uniform(1, 2000)), 3));
  const bool ellipse = rng.Chance(0.5);
  const double he = ellipse ? std::stod(Num(rng.Uniform(0.2, 0.95), 4)) : 1;
  const double ka = ellipse ? std::stod(Num(rng.Uniform(0, 180), 2)) : 0;
  std::string s = "lg0\r\nly0\r\nlc1\r\nlt1\r\n";
  s += ellipse ? "ci 0 0 " + Num(r, 3) + " 0 0 " + Num(he, 4) + " " + Num(ka, 2) + "\r\n"
               : "ci 0 0 " + Num(r, 3) + "\r\n";
  const int lines = 8 + rng.Int(17);
  for (int i = 0; i < lines; ++i) {
    // A point of the curve, the direction from the centre through it turned
    // a little, an outer end 0.05 to 0.9 before or beyond the curve, an inner
    // end 5 % to 30 % of the way out from the centre.
    const double t = rng.Uniform(0, 360) * kPiDeg, k = ka * kPiDeg;
    const double ex = r * ExactCos(t), ey = r * he * ExactSin(t);
    const double bx = ex * ExactCos(k) - ey * ExactSin(k), by = ex * ExactSin(k) + ey * ExactCos(k);
    const double dist = std::sqrt(bx * bx + by * by);
    const double turn = rng.Uniform(-3, 3) * kPiDeg;
    const double ux = (bx * ExactCos(turn) - by * ExactSin(turn)) / dist;
    const double uy = (bx * ExactSin(turn) + by * ExactCos(turn)) / dist;
    const double gap = rng.Uniform(0.05, 0.9) * (rng.Chance(0.5) ? 1 : -1);
    const double len = gap + dist * rng.Uniform(0.7, 0.95);
    const double x1 = bx + ux * gap, y1 = by + uy * gap;
    const double x2 = x1 - ux * len, y2 = y1 - uy * len;
    s += Num(x2, 6) + " " + Num(y2, 6) + " " + Num(x1, 6) + " " + Num(y1, 6) + "\r\n";
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: trig_drawings COUNT DIR\n");
    return 2;
  }
  const int count = std::atoi(argv[1]);
  const std::string dir = argv[2];
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%04d.txt", i);
    FILE* f = std::fopen((dir + name).c_str(), "wb");
    if (f == nullptr) {
      std::perror((dir + name).c_str());
      return 1;
    }
    const std::string s = TrigDrawing(static_cast<uint64_t>(i) + 1);
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
  }
  return 0;
}
