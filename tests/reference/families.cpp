// The drawing families; see families.h.
#include "tests/reference/families.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/MyFunc.h"
#include "math/exact_math.h"

namespace {

// Rooms of AddRectGrid: 4 lines each, on a pitch of 10.
constexpr int32_t kLinesPerRoom = 4;
// Blocks of the plans: 10 x 10 rooms, one block every 110 units.
constexpr int32_t kBlockRooms = 10;
constexpr double kBlockPitch = 110;

int32_t Side(double count) { return std::max(1, static_cast<int32_t>(std::lround(std::sqrt(count)))); }

GenDrawing Rooms(int32_t lines, uint64_t seed) {
  GenRng rng(seed);
  GenDrawing d;
  GridOptions g;
  g.rows = g.cols = Side(lines / static_cast<double>(kLinesPerRoom));
  AddRectGrid(d, rng, g);
  return d;
}

// Rooms with one circle or arc per 20 lines over them, of radius 0.5 up to
// 300 (or a third of the drawing), a third of the arcs elliptic and some of
// those flat: large round entities cross many ends' neighbourhoods.
GenDrawing RoundRooms(int32_t lines, uint64_t seed) {
  GenDrawing d = Rooms(lines, seed);
  GenRng rng(seed + 1);
  const double ext = Side(lines / static_cast<double>(kLinesPerRoom)) * 10.0;
  const double rmax = std::min(300.0, ext / 3);
  const int32_t round = std::max(1, lines / 20);
  AddCircles(d, rng, round / 2, 0, 0, ext, ext, 0.5, rmax);
  AddArcs(d, rng, round - round / 2, 0, 0, ext, ext, 0.5, rmax, 0.33);
  for (size_t i = 0; i < d.arcs.size(); i += 4) {
    if (d.arcs[i].he != 1) d.arcs[i].he = 0.1;  // flat
  }
  return d;
}

// Blocks of 10 x 10 rooms; rotatedShare of them turned by a random angle
// about their corner, a quarter of the rest with aligned rows; then the
// lines in random order.
GenDrawing Plan(int32_t lines, uint64_t seed, double rotatedShare) {
  GenRng rng(seed);
  GenDrawing d;
  const int32_t blocks = std::max(1, lines / (kLinesPerRoom * kBlockRooms * kBlockRooms));
  const int32_t perSide = static_cast<int32_t>(std::ceil(std::sqrt(blocks)));
  for (int32_t b = 0; b < blocks; ++b) {
    GridOptions g;
    g.rows = g.cols = kBlockRooms;
    g.x0 = (b % perSide) * kBlockPitch, g.y0 = (b / perSide) * kBlockPitch;
    if (rng.Chance(rotatedShare)) {
      g.angleDeg = rng.Uniform(-60, 60);
    } else {
      g.alignedRows = rng.Chance(0.25);
    }
    AddRectGrid(d, rng, g);
  }
  ShuffleLines(d, rng);
  return d;
}

GenDrawing RandomSegments(int32_t lines, uint64_t seed) {
  GenRng rng(seed);
  GenDrawing d;
  const double ext = 10 * std::sqrt(static_cast<double>(lines));
  AddRandomLines(d, rng, lines, 0, 0, ext, ext, 15, 0.1, 0.02);
  return d;
}

// Rows of short lines of slope 0.3 (1 + u 1e-6), and every tenth line a
// steep one crossing them, at the density of the rooms.
GenDrawing NearParallel(int32_t lines, uint64_t seed) {
  GenRng rng(seed);
  GenDrawing d;
  const double ext = 10 * std::sqrt(static_cast<double>(lines));
  for (int32_t i = 0; i < lines; ++i) {
    const double x = rng.Uniform(0, ext), y = rng.Uniform(0, ext);
    if (i % 10 == 9) {
      d.lines.push_back({x, y, x + rng.Uniform(-1, 1), y + 8});
    } else {
      const double m = 0.3 * (1 + rng.Uniform(-1e-6, 1e-6));
      const double len = rng.Uniform(2, 10);
      d.lines.push_back({x, y, x + len, y + m * len});
    }
  }
  return d;
}

// Pieces of the line y = x from node k to node k + 1, ending short of or
// beyond the nodes, and at each node a perpendicular (slope exactly -1)
// ending short of the chain.
GenDrawing Chain(int32_t lines, uint64_t seed) {
  GenRng rng(seed);
  GenDrawing d;
  const int32_t pieces = std::max(1, lines / 2);
  for (int32_t k = 0; k < pieces; ++k) {
    const double a = k + rng.Uniform(-0.3, 0.3), b = k + 1 - rng.Uniform(-0.3, 0.3);
    d.lines.push_back({a, a, b, b});
  }
  for (int32_t k = 0; k < pieces; ++k) {
    const double g = rng.Uniform(0.1, 0.4), len = rng.Uniform(1, 3);
    d.lines.push_back({k - g, k + g, k - len, k + len});
  }
  return d;
}

GenDrawing Star(int32_t lines, uint64_t seed) {
  GenRng rng(seed);
  GenDrawing d;
  AddStar(d, rng, lines, 3, 2, 6);
  return d;
}

// Ribs from radius 50 to 100 over 120 degrees, each end a little short of
// or beyond its arc; both arcs in the drawing.
GenDrawing Fan(int32_t lines, uint64_t seed) {
  GenRng rng(seed);
  GenDrawing d;
  const double cx = 20, cy = -30, r1 = 50, r2 = 100, a0 = 30, span = 120;
  for (int32_t i = 0; i < lines; ++i) {
    const double a = (a0 + span * (i + 0.5) / lines) * kPi / 180;
    // The exact sin and cos (math/), the same on every target.
    const double c = math::ExactCos(a), s = math::ExactSin(a);
    const double g1 = r1 + rng.Uniform(-0.5, 0.5), g2 = r2 + rng.Uniform(-0.5, 0.5);
    d.lines.push_back({cx + c * g1, cy + s * g1, cx + c * g2, cy + s * g2});
  }
  d.arcs.push_back({cx, cy, r1, a0, a0 + span, 1, 0});
  d.arcs.push_back({cx, cy, r2, a0, a0 + span, 1, 0});
  return d;
}

void Number(std::string& out, double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

const char* FamilyName(Family f) {
  switch (f) {
    case Family::Rooms: return "rooms";
    case Family::AxisPlan: return "axis_plan";
    case Family::Plan: return "plan";
    case Family::Random: return "random";
    case Family::NearParallel: return "near_parallel";
    case Family::FarLine: return "far_line";
    case Family::Chain: return "chain";
    case Family::Length1000: return "length_1000";
    case Family::Star: return "star";
    case Family::Fan: return "fan";
    case Family::RoundRooms: return "round_rooms";
  }
  return "?";
}

GenDrawing FamilyDrawing(Family f, int32_t lines, uint64_t seed) {
  GenDrawing d;
  switch (f) {
    case Family::Rooms: d = Rooms(lines, seed); break;
    case Family::AxisPlan: d = Plan(lines, seed, 0); break;
    case Family::Plan: d = Plan(lines, seed, 0.2); break;
    case Family::Random: d = RandomSegments(lines, seed); break;
    case Family::NearParallel: d = NearParallel(lines, seed); break;
    case Family::FarLine:
      d = Rooms(lines, seed);
      d.lines.insert(d.lines.begin() + static_cast<std::ptrdiff_t>(d.lines.size() / 2),
                     GenLine{10.3, 20.7, 1e50, 3e49});
      break;
    case Family::Chain: d = Chain(lines, seed); break;
    case Family::Length1000:
      d = Rooms(lines, seed);
      d.ll = 1000;
      break;
    case Family::Star: d = Star(lines, seed); break;
    case Family::Fan: d = Fan(lines, seed); break;
    case Family::RoundRooms: d = RoundRooms(lines, seed); break;
  }
  d.name = FamilyName(f);
  return d;
}

std::string ExchangeText(const GenDrawing& d) {
  std::string out;
  out.reserve(d.lines.size() * 80 + 64);
  out += "hq\r\nlg0\r\nly0\r\nlc1\r\nlt1\r\n";
  for (const GenLine& l : d.lines) {
    Number(out, l.x1), out += ' ', Number(out, l.y1), out += ' ';
    Number(out, l.x2), out += ' ', Number(out, l.y2), out += "\r\n";
  }
  for (const GenCircle& c : d.circles) {
    out += "ci ", Number(out, c.cx), out += ' ', Number(out, c.cy), out += ' ', Number(out, c.cr);
    out += "\r\n";
  }
  for (const GenArc& a : d.arcs) {
    out += "ci ", Number(out, a.cx), out += ' ', Number(out, a.cy), out += ' ', Number(out, a.cr);
    out += ' ', Number(out, a.sa), out += ' ', Number(out, a.ea), out += ' ', Number(out, a.he);
    out += ' ', Number(out, a.ka), out += "\r\n";
  }
  return out;
}
