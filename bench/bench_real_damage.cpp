// Both corner rules on the real DXF drawings of ../shared/realdata/dxf with a
// known damage. Each drawing is read with the project's DXF reader; the
// length is 2 % of the median LINE; of the LINE ends that sat on a corner
// (within kOnCornerShare of the length of another entity as drawn that makes
// a corner with it), about 30 % are moved along their own line by 0.05 .. 0.6
// of the length, as gaps or overshoots, to a point where nothing is drawn
// (before or after the other damages). Then each rule corners
// the damaged drawing and is scored against the drawing as it was:
//   put_back_pct   damaged ends back within kRightShare of the length of
//                  where they were;
//   closed_moved   undamaged ends that touched something drawn and moved;
//   small_moves    moves shorter than kRightShare of the length;
//   lines_right_pct lines with a damaged end whose two ends are both right;
//   twin_pct       damaged ends that have, from the damaged point, a second
//                  candidate on a line parallel to the true partner and
//                  closer to it than the length (a double wall line):
//                  twin_wrong of them were put on the twin instead;
//   rule_ms        the rule's time (index and decisions, one thread).
// BM_RealDamage/RULE/all sums every drawing. The damage is seeded
// (kDamageSeed); other seeds give other ends, not other figures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "corner/batch.h"
#include "corner/plane.h"
#include "formats/dxf_input.h"
#include "math/exact_math.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;
using corner::Dist;
using corner::NormalDegrees;
using corner::SegmentDistance;

// The damage scheme.
constexpr double kLengthOfMedian = 0.02;   // the length: this share of the median LINE
constexpr double kDamagedShare = 0.3;      // share of the ends on a corner that are damaged
constexpr double kShiftMin = 0.05, kShiftMax = 0.6;  // a damaged end's shift, in lengths
constexpr double kGapKeepsShare = 0.5;     // a gap leaves at least this share of the line
constexpr int kDamageTries = 8;            // draws until the damaged point touches nothing
constexpr uint64_t kDamageSeed = 0x6b343138;
// An end sits on something drawn when it is this share of the length from it.
constexpr double kOnCornerShare = 1e-3;
// An end is right when it is within this share of the length of where it was.
constexpr double kRightShare = 1e-3;
// A LINE end sits on a corner when what it touches makes at least this sine
// with it (a collinear or tangent continuation is no corner: no rule joins
// those).
constexpr double kCornerSine = 0.01;
// Points of an elliptic arc sampled for the distance to it, and the steps of
// the golden-section search that refines the nearest (each keeps this share).
constexpr int kEllipseSamples = 512;
constexpr int kEllipseRefineSteps = 60;
constexpr double kGoldenShare = 0.6180339887498949;
constexpr double kRadPerDegree = 3.14159265358979323846 / 180.0;

// A small portable generator (the same damage on every standard library).
struct SplitMix {
  uint64_t s;
  uint64_t Next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
};

void ArcPoint(const corner::Arc& a, double deg, double& x, double& y) {
  const double c = math::ExactCos(a.ka * kRadPerDegree), s = math::ExactSin(a.ka * kRadPerDegree);
  const double u = a.r * math::ExactCos(deg * kRadPerDegree);
  const double v = a.r * a.he * math::ExactSin(deg * kRadPerDegree);
  x = a.cx + u * c - v * s;
  y = a.cy + u * s + v * c;
}

double ArcDistance(const corner::Arc& a, double px, double py) {
  const double start = NormalDegrees(a.sa);
  double span = NormalDegrees(a.ea) - start;
  if (span <= 0) span += 360.0;
  if (a.he == 1) {
    const double angle = std::atan2(py - a.cy, px - a.cx) / kRadPerDegree - a.ka;
    if (NormalDegrees(angle - start) <= span) return std::fabs(Dist(px, py, a.cx, a.cy) - a.r);
    double x1, y1, x2, y2;
    ArcPoint(a, start, x1, y1);
    ArcPoint(a, start + span, x2, y2);
    return std::min(Dist(px, py, x1, y1), Dist(px, py, x2, y2));
  }
  // The nearest of the samples, then the nearest point between its two
  // neighbours by a golden-section search on the angle (the chords alone are
  // off by their sagitta, more than kOnCornerShare of a small length).
  auto at = [&](double deg) {
    double x, y;
    ArcPoint(a, deg, x, y);
    return Dist(px, py, x, y);
  };
  int bestK = 0;
  double best = INFINITY;
  for (int k = 0; k <= kEllipseSamples; ++k) {
    const double dist = at(start + span * k / kEllipseSamples);
    if (dist < best) best = dist, bestK = k;
  }
  const double step = span / kEllipseSamples;
  double lo = start + step * std::max(0, bestK - 1), hi = start + step * std::min(kEllipseSamples, bestK + 1);
  for (int i = 0; i < kEllipseRefineSteps; ++i) {
    const double m1 = hi - kGoldenShare * (hi - lo), m2 = lo + kGoldenShare * (hi - lo);
    if (at(m1) < at(m2)) {
      hi = m2;
    } else {
      lo = m1;
    }
  }
  return std::min(best, at((lo + hi) / 2));
}

// The drawing's entities in a plain grid, for "what is drawn near this
// point" (the benchmark's own, independent of the rules' indexes): each
// entity is sampled at steps of half a cell and listed in its samples' cells;
// a point within a cell of an entity then finds it in the 5 x 5 cells around.
class Near {
 public:
  explicit Near(const corner::Drawing& d) : d_(d) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const corner::Segment& s : d.lines) {
      x0 = std::min({x0, s.x1, s.x2}), x1 = std::max({x1, s.x1, s.x2});
      y0 = std::min({y0, s.y1, s.y2}), y1 = std::max({y1, s.y1, s.y2});
    }
    const double n = static_cast<double>(d.lines.size() + d.arcs.size()) + 1;
    cell_ = std::max(std::sqrt(std::max(x1 - x0, 1e-9) * std::max(y1 - y0, 1e-9) / n), 1e-9);
    for (size_t i = 0; i < d.lines.size(); ++i) {
      const corner::Segment& s = d.lines[i];
      const double len = Dist(s.x1, s.y1, s.x2, s.y2);
      const int64_t steps = static_cast<int64_t>(std::ceil(len / (cell_ / 2)));
      for (int64_t k = 0; k <= steps; ++k) {
        const double t = steps ? static_cast<double>(k) / static_cast<double>(steps) : 0;
        Add(-1 - static_cast<int64_t>(i), s.x1 + (s.x2 - s.x1) * t, s.y1 + (s.y2 - s.y1) * t);
      }
    }
    for (size_t i = 0; i < d.arcs.size(); ++i) {
      const corner::Arc& a = d.arcs[i];
      const double start = NormalDegrees(a.sa);
      double span = NormalDegrees(a.ea) - start;
      if (span <= 0) span += 360.0;
      const double r = std::max(a.r, a.r * a.he);
      const int64_t steps =
          std::max<int64_t>(4, static_cast<int64_t>(std::ceil(r * span * kRadPerDegree / (cell_ / 2))));
      for (int64_t k = 0; k <= steps; ++k) {
        double x, y;
        ArcPoint(a, start + span * static_cast<double>(k) / static_cast<double>(steps), x, y);
        Add(static_cast<int64_t>(i), x, y);
      }
    }
  }

  double cell() const { return cell_; }

  // Distance from the point to the nearest entity (at most a cell away;
  // infinity when none), leaving line `own` out; with a direction (ux, uy),
  // only entities that make a corner with it there (not parallel, not
  // tangent: a collinear or tangent continuation is no corner).
  double Nearest(double x, double y, int64_t own, double ux = 0, double uy = 0) const {
    const bool corners = ux != 0 || uy != 0;
    double best = INFINITY;
    const int64_t cx = Key(x), cy = Key(y);
    for (int64_t ix = cx - 2; ix <= cx + 2; ++ix)
      for (int64_t iy = cy - 2; iy <= cy + 2; ++iy) {
        const auto it = cells_.find(Pack(ix, iy));
        if (it == cells_.end()) continue;
        for (int64_t code : it->second) {
          if (code < 0) {
            const size_t i = static_cast<size_t>(-1 - code);
            if (static_cast<int64_t>(i) == own) continue;
            const corner::Segment& s = d_.lines[i];
            const double dx = s.x2 - s.x1, dy = s.y2 - s.y1, len = std::sqrt(dx * dx + dy * dy);
            if (corners && !(std::fabs(ux * dy - uy * dx) > kCornerSine * len)) continue;
            best = std::min(best, SegmentDistance(s, x, y));
          } else {
            const corner::Arc& a = d_.arcs[static_cast<size_t>(code)];
            const double rx = x - a.cx, ry = y - a.cy, r = std::sqrt(rx * rx + ry * ry);
            if (corners && !(std::fabs(ux * rx + uy * ry) > kCornerSine * r)) continue;
            best = std::min(best, ArcDistance(a, x, y));
          }
        }
      }
    return best;
  }

 private:
  int64_t Key(double v) const { return static_cast<int64_t>(std::floor(v / cell_)); }
  static uint64_t Pack(int64_t ix, int64_t iy) {
    return (static_cast<uint64_t>(ix) << 32) ^ (static_cast<uint64_t>(iy) & 0xffffffffull);
  }
  void Add(int64_t code, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    std::vector<int64_t>& v = cells_[Pack(Key(x), Key(y))];
    if (v.empty() || v.back() != code) v.push_back(code);
  }
  const corner::Drawing& d_;
  double cell_ = 1;
  std::unordered_map<uint64_t, std::vector<int64_t>> cells_;
};

struct End {
  int32_t line;
  int8_t end;
  double x, y;       // where it was (on its corner)
  bool damaged = false;
  int32_t twin = -1;  // a parallel line near the true partner that also offers itself
  int32_t partner = -1;  // the line it sat on, when a line
};

struct Case {
  std::string name;
  std::unique_ptr<formats::CornerInput> input;
  corner::Drawing damaged;
  double length = 0;
  std::vector<End> ends;  // the ends that sat on a corner
};

std::vector<double> MovingLengths(const corner::Drawing& d) {
  std::vector<double> out;
  for (const corner::Segment& s : d.lines)
    if (s.moveEnds == 3) out.push_back(Dist(s.x1, s.y1, s.x2, s.y2));
  return out;
}

// The nearest line other than `own` within `reach` of the point, or -1.
int32_t NearestLine(const corner::Drawing& d, double x, double y, double reach, int32_t own) {
  int32_t best = -1;
  double bestDist = reach;
  for (size_t i = 0; i < d.lines.size(); ++i) {
    if (static_cast<int32_t>(i) == own) continue;
    const double dist = SegmentDistance(d.lines[i], x, y);
    if (dist <= bestDist) best = static_cast<int32_t>(i), bestDist = dist;
  }
  return best;
}

bool Parallel(const corner::Segment& a, const corner::Segment& b) {
  const double ax = a.x2 - a.x1, ay = a.y2 - a.y1, bx = b.x2 - b.x1, by = b.y2 - b.y1;
  const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
  return la > 0 && lb > 0 && std::fabs(ax * by - ay * bx) <= 1e-6 * la * lb;
}

// Distance between the infinite lines of two parallel segments.
double LineGap(const corner::Segment& a, const corner::Segment& b) {
  const double ax = a.x2 - a.x1, ay = a.y2 - a.y1;
  const double la = std::sqrt(ax * ax + ay * ay);
  return std::fabs((b.x1 - a.x1) * ay - (b.y1 - a.y1) * ax) / la;
}

Case MakeCase(const std::filesystem::path& path, std::string& error) {
  Case c;
  c.name = path.stem().string();
  std::string bytes;
  const std::string p = path.string();
  if (!platform::ReadFileBytes(std::u16string(p.begin(), p.end()), bytes)) {
    error = "cannot read " + p;
    return c;
  }
  c.input = formats::ReadDxf(bytes, formats::ReadOptions{}, error);
  if (!c.input) return c;
  const corner::Drawing& d = c.input->drawing;
  std::vector<double> lengths = MovingLengths(d);
  lengths.erase(std::remove(lengths.begin(), lengths.end(), 0.0), lengths.end());
  if (lengths.empty()) {
    error = "no LINE";
    return c;
  }
  std::nth_element(lengths.begin(), lengths.begin() + static_cast<ptrdiff_t>(lengths.size() / 2), lengths.end());
  c.length = kLengthOfMedian * lengths[lengths.size() / 2];
  const double on = kOnCornerShare * c.length;
  const Near near(d);
  c.damaged = d;
  SplitMix rng{kDamageSeed ^ std::hash<std::string>{}(c.name)};
  for (size_t i = 0; i < d.lines.size(); ++i) {
    const corner::Segment& s = d.lines[i];
    if (s.moveEnds != 3) continue;
    const double len = Dist(s.x1, s.y1, s.x2, s.y2);
    if (!(len > 0)) continue;
    for (int8_t k = 0; k < 2; ++k) {
      const double ex = k == 0 ? s.x1 : s.x2, ey = k == 0 ? s.y1 : s.y2;
      if (!(near.Nearest(ex, ey, static_cast<int64_t>(i)) <= on)) continue;
      End e{static_cast<int32_t>(i), k, ex, ey};
      const double ux = (ex - (k == 0 ? s.x2 : s.x1)) / len, uy = (ey - (k == 0 ? s.y2 : s.y1)) / len;
      const bool corner = near.Nearest(ex, ey, static_cast<int64_t>(i), ux, uy) <= on;
      if (corner && rng.Unit() < kDamagedShare) {
        for (int t = 0; t < kDamageTries && !e.damaged; ++t) {
          double shift = (kShiftMin + (kShiftMax - kShiftMin) * rng.Unit()) * c.length;
          const bool gap = rng.Unit() < 0.5;
          if (gap && shift > (1 - kGapKeepsShare) * len) continue;
          if (gap) shift = -shift;
          const double nx = ex + ux * shift, ny = ey + uy * shift;
          if (near.Nearest(nx, ny, static_cast<int64_t>(i)) <= on) continue;
          corner::Segment& m = c.damaged.lines[i];
          (k == 0 ? m.x1 : m.x2) = nx;
          (k == 0 ? m.y1 : m.y2) = ny;
          e.damaged = true;
        }
      }
      c.ends.push_back(e);
    }
  }
  // A damaged point that another damage covered (an overshoot along a
  // collinear line that overlaps it) touches something drawn after all: that
  // end is put back and counts as undamaged.
  {
    const Near damagedNear(c.damaged);
    std::vector<End*> covered;
    for (End& e : c.ends) {
      if (!e.damaged) continue;
      const corner::Segment& m = c.damaged.lines[static_cast<size_t>(e.line)];
      const double x = e.end == 0 ? m.x1 : m.x2, y = e.end == 0 ? m.y1 : m.y2;
      if (damagedNear.Nearest(x, y, e.line) <= on) covered.push_back(&e);
    }
    for (End* e : covered) {
      corner::Segment& m = c.damaged.lines[static_cast<size_t>(e->line)];
      (e->end == 0 ? m.x1 : m.x2) = e->x;
      (e->end == 0 ? m.y1 : m.y2) = e->y;
      e->damaged = false;
    }
  }
  // The true partner of each damaged end, and a parallel twin closer than the
  // length that the damaged end's line also crosses within the length.
  for (End& e : c.ends) {
    if (!e.damaged) continue;
    e.partner = NearestLine(d, e.x, e.y, on, e.line);
    if (e.partner < 0) continue;
    const corner::Segment& s = c.damaged.lines[static_cast<size_t>(e.line)];
    const corner::Segment& p = d.lines[static_cast<size_t>(e.partner)];
    const double dx = e.end == 0 ? s.x1 : s.x2, dy = e.end == 0 ? s.y1 : s.y2;
    for (size_t j = 0; j < d.lines.size(); ++j) {
      const corner::Segment& q = d.lines[j];
      if (static_cast<int32_t>(j) == e.partner || static_cast<int32_t>(j) == e.line) continue;
      if (!Parallel(p, q) || !(LineGap(p, q) > on) || !(LineGap(p, q) < c.length)) continue;
      if (SegmentDistance(q, dx, dy) <= c.length * 1.5) {
        e.twin = static_cast<int32_t>(j);
        break;
      }
    }
  }
  return c;
}

struct Score {
  int64_t damaged = 0, putBack = 0, closed = 0, closedMoved = 0, moves = 0, smallMoves = 0;
  int64_t damagedLines = 0, linesRight = 0, twins = 0, twinWrong = 0;
  double seconds = 0;
  void Add(const Score& o) {
    damaged += o.damaged, putBack += o.putBack, closed += o.closed, closedMoved += o.closedMoved;
    moves += o.moves, smallMoves += o.smallMoves, damagedLines += o.damagedLines;
    linesRight += o.linesRight, twins += o.twins, twinWrong += o.twinWrong, seconds += o.seconds;
  }
};

Score RunRule(const Case& c, bool local) {
  Score sc;
  corner::Drawing d = c.damaged;
  std::vector<corner::Move> moves;
  const auto t0 = Clock::now();
  corner::BatchOptions bo;
  bo.rule = local ? corner::RuleKind::Local : corner::RuleKind::Literal;
  bo.local = c.input->hints;
  bo.local.threads = 1;
  moves = corner::RunBatch(d, c.length, bo).moves;
  sc.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double right = kRightShare * c.length;
  sc.moves = static_cast<int64_t>(moves.size());
  for (const corner::Move& m : moves) sc.smallMoves += m.dist < right;
  std::map<int32_t, bool> lineRight;
  for (const End& e : c.ends) {
    const corner::Segment& s = d.lines[static_cast<size_t>(e.line)];
    const double x = e.end == 0 ? s.x1 : s.x2, y = e.end == 0 ? s.y1 : s.y2;
    const double off = Dist(x, y, e.x, e.y);
    if (e.damaged) {
      ++sc.damaged;
      sc.putBack += off <= right;
      sc.twins += e.twin >= 0;
      if (e.twin >= 0 && off > right &&
          SegmentDistance(c.input->drawing.lines[static_cast<size_t>(e.twin)], x, y) <= right) {
        ++sc.twinWrong;
      }
      lineRight.emplace(e.line, true);
    } else {
      ++sc.closed;
      const corner::Segment& b = c.damaged.lines[static_cast<size_t>(e.line)];
      sc.closedMoved += x != (e.end == 0 ? b.x1 : b.x2) || y != (e.end == 0 ? b.y1 : b.y2);
    }
  }
  for (auto& [line, ok] : lineRight) {
    const corner::Segment& now = d.lines[static_cast<size_t>(line)];
    const corner::Segment& was = c.input->drawing.lines[static_cast<size_t>(line)];
    ok = Dist(now.x1, now.y1, was.x1, was.y1) <= right && Dist(now.x2, now.y2, was.x2, was.y2) <= right;
    ++sc.damagedLines;
    sc.linesRight += ok;
  }
  return sc;
}

void Report(benchmark::State& state, const Score& s) {
  auto pct = [](int64_t a, int64_t b) { return b ? 100.0 * static_cast<double>(a) / static_cast<double>(b) : 100.0; };
  state.counters["damaged"] = static_cast<double>(s.damaged);
  state.counters["put_back_pct"] = pct(s.putBack, s.damaged);
  state.counters["closed"] = static_cast<double>(s.closed);
  state.counters["closed_moved"] = static_cast<double>(s.closedMoved);
  state.counters["moves"] = static_cast<double>(s.moves);
  state.counters["small_moves"] = static_cast<double>(s.smallMoves);
  state.counters["lines_right_pct"] = pct(s.linesRight, s.damagedLines);
  state.counters["twin_pct"] = pct(s.twins, s.damaged);
  state.counters["twin_wrong"] = static_cast<double>(s.twinWrong);
  state.counters["rule_ms"] = s.seconds * 1e3;
}

std::vector<std::filesystem::path> Files() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = std::filesystem::path(K418_REALDATA_DIR) / "dxf";
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".dxf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The damaged drawings, made on first use (so that other benchmarks of the
// program neither wait for them nor count their memory).
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = [] {
    std::vector<Case> out;
    for (const auto& f : Files()) {
      std::string error;
      Case c = MakeCase(f, error);
      out.push_back(std::move(c));
    }
    return out;
  }();
  return cases;
}

void BM_RealDamage(benchmark::State& state, int which, bool local) {
  Score total;
  if (which >= 0 && !Cases()[static_cast<size_t>(which)].input) {
    state.SkipWithError("the drawing cannot be read");
    return;
  }
  for (auto _ : state) {
    total = Score{};
    for (size_t i = 0; i < Cases().size(); ++i) {
      if ((which >= 0 && static_cast<size_t>(which) != i) || !Cases()[i].input) continue;
      total.Add(RunRule(Cases()[i], local));
    }
  }
  Report(state, total);
}

const bool kRegistered = [] {
  const std::vector<std::filesystem::path> files = Files();
  if (files.empty()) return false;
  for (bool local : {true, false}) {
    const std::string rule = local ? "local" : "literal";
    for (size_t i = 0; i < files.size(); ++i) {
      benchmark::RegisterBenchmark(("BM_RealDamage/" + rule + "/" + files[i].stem().string()).c_str(),
                                   BM_RealDamage, static_cast<int>(i), local)
          ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    }
    benchmark::RegisterBenchmark(("BM_RealDamage/" + rule + "/all").c_str(), BM_RealDamage, -1, local)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
  }
  return true;
}();

}  // namespace
