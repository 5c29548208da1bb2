#include "tools/rooms.h"

#include <algorithm>
#include <cmath>

#include "math/exact_math.h"

namespace rooms {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Every room sits in a cell of this pitch, at least kMargin inside it, so two
// rooms are at least 2 x kMargin apart: far more than the length plus the
// wall errors, so no end of one room is within reach of another room.
constexpr double kPitch = 20;
constexpr double kMargin = 2.5;
// Room sides; turned rooms stay a little smaller so their box fits the cell.
constexpr double kMinSide = 5, kMaxSide = 11, kMaxTurnedSide = 10;
// A partition keeps this far from the walls it runs beside, so its crossing
// with a wall is out of reach of that wall's ends.
constexpr double kPartitionClearance = 2.2;

// splitmix64: small, fast and the same everywhere.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(Next() >> 11) * 0x1p-53);
  }
  bool Chance(double p) { return Uniform(0, 1) < p; }

 private:
  uint64_t s_;
};

// One wall from corner a to corner b, each end off by its own error along the
// wall (positive: past the corner), stored in either direction.
void AddWall(RoomDrawing& out, Rng& rng, const RoomOptions& o, Point a, Point b) {
  auto error = [&] { return rng.Chance(o.exactShare) ? 0.0 : rng.Uniform(-o.maxError, o.maxError); };
  const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
  const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
  const double ea = error(), eb = error();
  corner::Segment s;
  // An axis-parallel wall keeps its constant coordinate exactly.
  s.x1 = ux == 0 ? a.x : a.x - ux * ea;
  s.y1 = uy == 0 ? a.y : a.y - uy * ea;
  s.x2 = ux == 0 ? b.x : b.x + ux * eb;
  s.y2 = uy == 0 ? b.y : b.y + uy * eb;
  std::array<Point, 2> truth{a, b};
  if (rng.Chance(0.5)) {
    std::swap(s.x1, s.x2);
    std::swap(s.y1, s.y2);
    std::swap(truth[0], truth[1]);
  }
  out.drawing.lines.push_back(s);
  out.truth.push_back(truth);
}

}  // namespace

RoomDrawing GenerateRooms(const RoomOptions& o) {
  RoomDrawing out;
  Rng rng(o.seed);
  const int32_t target = std::max(o.lines, 4);
  const int32_t cols = std::max(1, static_cast<int32_t>(std::ceil(std::sqrt(target / 4.3))));
  for (int32_t cell = 0; static_cast<int32_t>(out.drawing.lines.size()) < target; ++cell) {
    const bool turned = rng.Chance(o.rotatedShare);
    const double maxSide = turned ? kMaxTurnedSide : kMaxSide;
    const double w = rng.Uniform(kMinSide, maxSide), h = rng.Uniform(kMinSide, maxSide);
    const double angle = turned ? rng.Uniform(0, kPi / 2) : 0;
    const double c = turned ? math::ExactCos(angle) : 1, s = turned ? math::ExactSin(angle) : 0;
    // The turned room's box: corners at 0, w e, w e + h n, h n.
    const double bx0 = std::min({0.0, w * c, w * c - h * s, -h * s});
    const double bx1 = std::max({0.0, w * c, w * c - h * s, -h * s});
    const double by0 = std::min({0.0, w * s, w * s + h * c, h * c});
    const double by1 = std::max({0.0, w * s, w * s + h * c, h * c});
    const double cellX = (cell % cols) * kPitch, cellY = (cell / cols) * kPitch;
    const double ox = cellX + kMargin - bx0 + rng.Uniform(0, kPitch - 2 * kMargin - (bx1 - bx0));
    const double oy = cellY + kMargin - by0 + rng.Uniform(0, kPitch - 2 * kMargin - (by1 - by0));
    auto at = [&](double u, double v) {
      return turned ? Point{ox + u * c - v * s, oy + u * s + v * c} : Point{ox + u, oy + v};
    };
    const Point k0 = at(0, 0), k1 = at(w, 0), k2 = at(w, h), k3 = at(0, h);
    AddWall(out, rng, o, k0, k1);
    AddWall(out, rng, o, k1, k2);
    AddWall(out, rng, o, k2, k3);
    AddWall(out, rng, o, k3, k0);
    if (rng.Chance(o.partitionShare)) {
      if (rng.Chance(0.5)) {
        const double p = rng.Uniform(kPartitionClearance, w - kPartitionClearance);
        AddWall(out, rng, o, at(p, 0), at(p, h));
      } else {
        const double p = rng.Uniform(kPartitionClearance, h - kPartitionClearance);
        AddWall(out, rng, o, at(0, p), at(w, p));
      }
    }
    ++out.rooms;
  }
  return out;
}

TruthScore Score(const RoomDrawing& rooms, const std::vector<corner::Segment>& result) {
  TruthScore score;
  const size_t n = std::min(result.size(), rooms.truth.size());
  for (size_t i = 0; i < n; ++i) {
    const corner::Segment& s = result[i];
    int right = 0;
    for (int k = 0; k < 2; ++k) {
      const Point& t = rooms.truth[i][static_cast<size_t>(k)];
      const double x = k == 0 ? s.x1 : s.x2, y = k == 0 ? s.y1 : s.y2;
      const double tol = kTrueCornerTolerance * std::max(1.0, std::fabs(t.x) + std::fabs(t.y));
      if (std::fabs(x - t.x) <= tol && std::fabs(y - t.y) <= tol) ++right;
    }
    score.ends += 2;
    score.endsRight += right;
    score.lines += 1;
    score.linesRight += right == 2;
  }
  return score;
}

}  // namespace rooms
