#include "corner/local_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <limits>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "common/portable.h"
#include "corner/local_rule.h"
#include "math/exact_math.h"

namespace corner {
namespace {

constexpr double kRadPerDegree = 3.14159265358979323846 / 180.0;
// The growth of a piece's box beyond the rule's reach: a share of the length,
// of the partner's size and of the coordinates' magnitude, far above the
// rounding of the rule's arithmetic and of the pieces' own corners.
constexpr double kReachMargin = 1e-3;
constexpr double kSizeMargin = 1e-9;
// Degrees added at both ends of an arc's range (above the rule's angle slack).
constexpr double kAngleMargin = 1e-6;
// Longest piece of a curve, in degrees (the apex bound needs less than 180).
constexpr double kMaxPieceDegrees = 90;
// Cell size limits: at least this many lengths (an end's reach stays within
// a few cells' pieces); pieces at most this many per partner on average; at
// most this many cells per partner (plus a fixed allowance).
constexpr double kMinCellLengths = 4;
constexpr double kMaxPiecesPerPartner = 8;
constexpr double kMaxCellsPerPartner = 4;
constexpr double kCellAllowance = 4096;
// Runs of lines on one axis-parallel carrier are kept from this many members
// on (fewer cost the rule little).
constexpr size_t kMinRunLines = 16;
// ... of which at least this many reach over one place.
constexpr int kMinRunDepth = 8;
// The margins of a run member's intervals, in units of the doubles'
// precision times the magnitudes involved (the rule's arithmetic along a
// member errs by a few such units); members whose numbers leave this range
// keep empty intervals, so the rule decides for them.
constexpr double kRunMarginUnits = 128;
constexpr double kRunNumberMax = 1e150;
constexpr double kRunNumberMin = 1e-150;

struct Box {
  double x0, y0, x1, y1;
  void Add(double x, double y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
};

bool Finite(double v) { return std::isfinite(v); }

// A partner's shape for the index: a straight run or a curve's angle range.
struct Shape {
  uint32_t code;
  bool curve;
  // Straight: from (ax, ay) along the unit (ux, uy) for `total`.
  double ax, ay, ux, uy, total;
  // Curve: centre, axes, frame, angle range in degrees.
  double cx, cy, rx, ry, c, s, from, range;
  double grow;  // how far beyond the shape the box must reach
};

// Calls f(shape) for every usable partner, in listing order (lines, circles,
// arcs); the shapes are made on the fly, so the index keeps none of them.
// `copy[i]` true: line i is a later copy of an identical line (not listed).
template <class F>
void ForEachShape(const LocalRule& rule, const std::vector<bool>& copy, F&& f) {
  const Drawing& d = rule.drawing();
  const double length = rule.length();
  for (size_t i = 0; i < d.lines.size(); ++i) {
    const Segment& s = d.lines[i];
    const LocalRule::PreparedLine& p = rule.lines()[i];
    if (!s.partner || !(p.len > 0) || !Finite(s.x1) || !Finite(s.y1) || !Finite(s.x2) ||
        !Finite(s.y2) || (i < copy.size() && copy[i])) {
      continue;
    }
    Shape sh{};
    sh.code = (static_cast<uint32_t>(PartnerKind::Line) << 30) | static_cast<uint32_t>(i);
    const double ux = (s.x2 - s.x1) / p.len, uy = (s.y2 - s.y1) / p.len;
    sh.ax = s.x1 - ux * p.back;
    sh.ay = s.y1 - uy * p.back;
    sh.ux = ux, sh.uy = uy;
    sh.total = p.back + p.len + p.ahead;
    const double magnitude = std::fabs(s.x1) + std::fabs(s.y1) + std::fabs(s.x2) + std::fabs(s.y2);
    sh.grow = length * (1 + kReachMargin) + kLocalTouchSlack * (p.len + length) * 2 +
              kSizeMargin * (magnitude + sh.total);
    f(sh);
  }
  auto curve = [&](PartnerKind kind, size_t i, double cx, double cy, const LocalRule::PreparedCurve& p) {
    if (!p.usable || !Finite(cx) || !Finite(cy) || !Finite(p.rx) || !Finite(p.ry)) return;
    Shape sh{};
    sh.code = (static_cast<uint32_t>(kind) << 30) | static_cast<uint32_t>(i);
    sh.curve = true;
    sh.cx = cx, sh.cy = cy, sh.rx = p.rx, sh.ry = p.ry, sh.c = p.c, sh.s = p.s;
    if (p.span >= 360.0) {
      sh.from = 0, sh.range = 360.0;
    } else {
      sh.from = p.start - kAngleMargin, sh.range = p.span + 2 * kAngleMargin;
    }
    const double magnitude = std::fabs(cx) + std::fabs(cy) + std::max(p.rx, p.ry);
    sh.grow = length * (1 + kReachMargin) + kSizeMargin * magnitude * 4;
    f(sh);
  };
  for (size_t i = 0; i < d.circles.size(); ++i) {
    if (d.circles[i].partner) curve(PartnerKind::Circle, i, d.circles[i].cx, d.circles[i].cy, rule.circles()[i]);
  }
  for (size_t i = 0; i < d.arcs.size(); ++i) {
    if (d.arcs[i].partner) curve(PartnerKind::Arc, i, d.arcs[i].cx, d.arcs[i].cy, rule.arcs()[i]);
  }
}

// Rough size of a shape: its length (a curve's perimeter over its range).
double ShapeLength(const Shape& sh) {
  if (!sh.curve) return sh.total;
  return std::max(sh.rx, sh.ry) * sh.range * kRadPerDegree;
}

// Calls f(box) for each piece of a shape, pieces about `cell` long.
template <class F>
void ForEachPiece(const Shape& sh, double cell, F&& f) {
  if (!sh.curve && (sh.ux == 0 || sh.uy == 0)) {
    // An axis-parallel line's pieces' boxes (below) join into its own box,
    // with the same ends: the cells they touch are the cells it touches.
    Box b{sh.ax, sh.ay, sh.ax, sh.ay};
    b.Add(sh.ax + sh.ux * sh.total, sh.ay + sh.uy * sh.total);
    f(Box{b.x0 - sh.grow, b.y0 - sh.grow, b.x1 + sh.grow, b.y1 + sh.grow});
    return;
  }
  if (!sh.curve) {
    const double n = std::max(1.0, std::ceil(sh.total / cell));
    const int64_t pieces = static_cast<int64_t>(n);
    for (int64_t k = 0; k < pieces; ++k) {
      const double t0 = sh.total * static_cast<double>(k) / n;
      const double t1 = k + 1 == pieces ? sh.total : sh.total * static_cast<double>(k + 1) / n;
      Box b{sh.ax + sh.ux * t0, sh.ay + sh.uy * t0, sh.ax + sh.ux * t0, sh.ay + sh.uy * t0};
      b.Add(sh.ax + sh.ux * t1, sh.ay + sh.uy * t1);
      f(Box{b.x0 - sh.grow, b.y0 - sh.grow, b.x1 + sh.grow, b.y1 + sh.grow});
    }
    return;
  }
  const double maxStep =
      std::min(kMaxPieceDegrees, cell / std::max(sh.rx, sh.ry) / kRadPerDegree);
  const double n = std::max(1.0, std::ceil(sh.range / maxStep));
  const int64_t pieces = static_cast<int64_t>(n);
  const double step = sh.range / n;
  // A point of the curve at angle a (degrees), scaled from the centre by k.
  auto at = [&](double a, double k, double& x, double& y) {
    const double ca = math::ExactCos(a * kRadPerDegree) * sh.rx * k;
    const double sa = math::ExactSin(a * kRadPerDegree) * sh.ry * k;
    x = sh.cx + ca * sh.c - sa * sh.s;
    y = sh.cy + ca * sh.s + sa * sh.c;
  };
  const double apex = 1 / math::ExactCos(step / 2 * kRadPerDegree);
  for (int64_t k = 0; k < pieces; ++k) {
    const double a0 = sh.from + step * static_cast<double>(k), a1 = a0 + step;
    double x, y;
    at(a0, 1, x, y);
    Box b{x, y, x, y};
    at(a1, 1, x, y);
    b.Add(x, y);
    // The arc between two points lies in the triangle of the two points and
    // its tangents' crossing (an affine image of a circle's, so also for an
    // ellipse).
    at((a0 + a1) / 2, apex, x, y);
    b.Add(x, y);
    f(Box{b.x0 - sh.grow, b.y0 - sh.grow, b.x1 + sh.grow, b.y1 + sh.grow});
  }
}

// A 32-bit hash of a line's key (its ends' and reaches' bits): equal keys,
// equal hashes.
uint32_t KeyHash(std::initializer_list<uint64_t> words) {
  uint64_t h = 0x9e3779b97f4a7c15u;
  for (uint64_t w : words) {
    h ^= w + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2);
    h *= 0xbf58476d1ce4e5b9u;
    h ^= h >> 31;
  }
  return static_cast<uint32_t>(h >> 32);
}

// Sorts v by key(element), a 64-bit number, keeping the order of equal keys:
// a radix sort in passes of 11 bits (a pass in which every key has the same
// digit is skipped); a short vector by a stable sort.
template <class T, class Key>
void RadixSort(std::vector<T>& v, Key key) {
  constexpr int kBits = 11;
  constexpr size_t kBuckets = size_t{1} << kBits, kShort = 256;
  if (v.size() < kShort) {
    std::stable_sort(v.begin(), v.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
    return;
  }
  std::vector<T> other(v.size());
  std::vector<size_t> count(kBuckets);
  for (int shift = 0; shift < 64; shift += kBits) {
    std::fill(count.begin(), count.end(), 0);
    for (const T& x : v) ++count[(key(x) >> shift) & (kBuckets - 1)];
    if (count[(key(v[0]) >> shift) & (kBuckets - 1)] == v.size()) continue;
    size_t sum = 0;
    for (size_t& c : count) sum += std::exchange(c, sum);
    for (const T& x : v) other[count[(key(x) >> shift) & (kBuckets - 1)]++] = x;
    v.swap(other);
  }
}

// A double's bits as a number in the doubles' order (-0 just below +0).
uint64_t OrderedBits(double d) {
  const uint64_t u = k418::BitCast<uint64_t>(d);
  return u >> 63 ? ~u : u | (uint64_t{1} << 63);
}

void SortDoubles(std::vector<double>& v) { RadixSort(v, [](double d) { return OrderedBits(d); }); }

// Runs a() and b(), b on a second thread when `beside` and one can be
// started, else one after the other; the first exception thrown reaches the
// caller once both are done.
template <class A, class B>
void SideBySide(bool beside, A&& a, B&& b) {
  std::exception_ptr failure;
  std::thread other;
  if (beside) {
    try {
      other = std::thread([&] {
        try {
          b();
        } catch (...) {
          failure = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
    }
  }
  try {
    a();
  } catch (...) {
    if (other.joinable()) other.join();
    throw;
  }
  if (!other.joinable()) {
    b();
    return;
  }
  other.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

LocalIndex::LocalIndex(const LocalRule& rule) {
  // Runs of identical partner lines, each in order: the first is listed, the
  // others are reached through nextCopy_.
  std::vector<bool> copy;
  {
    const Drawing& d = rule.drawing();
    std::vector<int32_t> usable;
    for (size_t i = 0; i < d.lines.size(); ++i)
      if (d.lines[i].partner && rule.lines()[i].len > 0) usable.push_back(static_cast<int32_t>(i));
    auto key = [&](int32_t i) {
      const Segment& s = d.lines[static_cast<size_t>(i)];
      const LocalRule::PreparedLine& p = rule.lines()[static_cast<size_t>(i)];
      return std::make_tuple(k418::BitCast<uint64_t>(s.x1), k418::BitCast<uint64_t>(s.y1),
                             k418::BitCast<uint64_t>(s.x2), k418::BitCast<uint64_t>(s.y2),
                             k418::BitCast<uint64_t>(p.back), k418::BitCast<uint64_t>(p.ahead));
    };
    // Identical lines have equal hashes of their keys: the lines are
    // grouped by the hash (a radix sort of numbers in one array), and only a
    // group of several is sorted by the keys themselves, then by order.
    std::vector<uint64_t> hashed(usable.size());
    for (size_t k = 0; k < usable.size(); ++k) {
      const auto [a, b, c, e, f, g] = key(usable[k]);
      hashed[k] = static_cast<uint64_t>(KeyHash({a, b, c, e, f, g})) << 32 | static_cast<uint32_t>(usable[k]);
    }
    usable = {};
    RadixSort(hashed, [](uint64_t x) { return x >> 32; });
    std::vector<int32_t> group;
    for (size_t g = 0; g < hashed.size();) {
      size_t h = g + 1;
      while (h < hashed.size() && hashed[h] >> 32 == hashed[g] >> 32) ++h;
      if (h - g > 1) {
        group.clear();
        for (size_t k = g; k < h; ++k) group.push_back(static_cast<int32_t>(hashed[k] & 0xffffffffu));
        std::sort(group.begin(), group.end(), [&](int32_t a, int32_t b) {
          const auto ka = key(a), kb = key(b);
          if (ka != kb) return ka < kb;
          const uint64_t oa = rule.lines()[static_cast<size_t>(a)].order;
          const uint64_t ob = rule.lines()[static_cast<size_t>(b)].order;
          return oa != ob ? oa < ob : a < b;
        });
        for (size_t k = 1; k < group.size(); ++k) {
          if (key(group[k]) != key(group[k - 1])) continue;
          if (nextCopy_.empty()) nextCopy_.assign(d.lines.size(), -1), copy.assign(d.lines.size(), false);
          nextCopy_[static_cast<size_t>(group[k - 1])] = group[k];
          copy[static_cast<size_t>(group[k])] = true;
        }
      }
      g = h;
    }
  }

  // The cells a box touches, clamped to the grid.
  auto range = [&](const Box& b, int64_t& ix0, int64_t& iy0, int64_t& ix1, int64_t& iy1) {
    auto clampX = [&](double v) {
      return std::clamp<int64_t>(static_cast<int64_t>(std::floor((v - x0_) * inverse_)), 0, nx_ - 1);
    };
    auto clampY = [&](double v) {
      return std::clamp<int64_t>(static_cast<int64_t>(std::floor((v - y0_) * inverse_)), 0, ny_ - 1);
    };
    ix0 = clampX(b.x0), ix1 = clampX(b.x1), iy0 = clampY(b.y0), iy1 = clampY(b.y1);
  };

  // The grid of every partner; false when it is one cell, or none.
  auto makeGrid = [&]() -> bool {
    // The drawing's extent (each shape's box with its growth) and total length.
    Box all{INFINITY, INFINITY, -INFINITY, -INFINITY};
    double totalLength = 0, maxGrow = 0, partners = 0;
    ForEachShape(rule, copy, [&](const Shape& sh) {
      ++partners;
      if (!sh.curve) {
        all.Add(sh.ax - sh.grow, sh.ay - sh.grow);
        all.Add(sh.ax + sh.grow, sh.ay + sh.grow);
        const double ex = sh.ax + sh.ux * sh.total, ey = sh.ay + sh.uy * sh.total;
        all.Add(ex - sh.grow, ey - sh.grow);
        all.Add(ex + sh.grow, ey + sh.grow);
      } else {
        const double r = std::max(sh.rx, sh.ry) * (1 + kReachMargin) + sh.grow;
        all.Add(sh.cx - r, sh.cy - r);
        all.Add(sh.cx + r, sh.cy + r);
      }
      totalLength += ShapeLength(sh);
      maxGrow = std::max(maxGrow, sh.grow);
    });
    if (partners == 0) return false;
    const double w = all.x1 - all.x0, h = all.y1 - all.y0;
    if (!Finite(w) || !Finite(h)) {
      // A length so large that the grown boxes leave the doubles: one cell
      // that lists every partner once and answers every finite point (the
      // grid would be one cell anyway, its cells at least the length).
      nx_ = ny_ = 1;
      x0_ = y0_ = 0;
      cell_ = INFINITY;
      inverse_ = 0;
      ForEachShape(rule, copy, [&](const Shape& sh) { items_.push_back(sh.code); });
      start_ = {0, items_.size()};
      return false;
    }

    double cell = std::max({kMinCellLengths * rule.length(), 2 * maxGrow,
                            std::sqrt(w) * std::sqrt(h / partners), totalLength / (kMaxPiecesPerPartner * partners)});
    if (!(cell > 0)) cell = std::max({w, h, 1.0});
    const double maxCells = kMaxCellsPerPartner * partners + kCellAllowance;
    for (;;) {
      const double cells = (std::floor(w / cell) + 1) * (std::floor(h / cell) + 1);
      if (cells <= maxCells) break;
      cell *= std::sqrt(cells / maxCells) * 1.01;
    }
    cell_ = cell;
    inverse_ = 1 / cell;
    x0_ = all.x0, y0_ = all.y0;
    nx_ = static_cast<int64_t>(std::floor(w * inverse_)) + 1;
    ny_ = static_cast<int64_t>(std::floor(h * inverse_)) + 1;

    start_.assign(static_cast<size_t>(nx_ * ny_) + 1, 0);
    ForEachShape(rule, copy, [&](const Shape& sh) {
      ForEachPiece(sh, cell_, [&](const Box& b) {
        int64_t ix0, iy0, ix1, iy1;
        range(b, ix0, iy0, ix1, iy1);
        for (int64_t iy = iy0; iy <= iy1; ++iy)
          for (int64_t ix = ix0; ix <= ix1; ++ix) ++start_[static_cast<size_t>(iy * nx_ + ix) + 1];
      });
    });
    for (size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
    items_.resize(start_.back());
    std::vector<size_t> fill(start_.begin(), start_.end() - 1);
    ForEachShape(rule, copy, [&](const Shape& sh) {
      ForEachPiece(sh, cell_, [&](const Box& b) {
        int64_t ix0, iy0, ix1, iy1;
        range(b, ix0, iy0, ix1, iy1);
        for (int64_t iy = iy0; iy <= iy1; ++iy)
          for (int64_t ix = ix0; ix <= ix1; ++ix) items_[fill[static_cast<size_t>(iy * nx_ + ix)]++] = sh.code;
      });
    });
    return true;
  };

  MakeRuns(rule, copy);
  if (!makeGrid() || runs_.empty()) return;

  // The grid with runs: the partners that are in no run, then each run once
  // in every cell that one of its members' pieces touches. It does not
  // depend on the runs' tables: the two are made side by side (a drawing
  // without runs starts no thread).
  SideBySide(rule.options().threads != 1, [&] { MakeTables(); }, [&] {
    std::vector<int32_t> lastRun;
    auto eachCode = [&](auto&& put) {
      ForEachShape(rule, copy, [&](const Shape& sh) {
        if (!sh.curve && MemberOf(static_cast<int32_t>(sh.code & kIndexMask)) >= 0) return;
        ForEachPiece(sh, cell_, [&](const Box& b) {
          int64_t ix0, iy0, ix1, iy1;
          range(b, ix0, iy0, ix1, iy1);
          for (int64_t iy = iy0; iy <= iy1; ++iy)
            for (int64_t ix = ix0; ix <= ix1; ++ix) put(static_cast<size_t>(iy * nx_ + ix), sh.code);
        });
      });
      lastRun.assign(static_cast<size_t>(nx_ * ny_), -1);
      ForEachShape(rule, copy, [&](const Shape& sh) {
        if (sh.curve) return;
        const int32_t slot = MemberOf(static_cast<int32_t>(sh.code & kIndexMask));
        if (slot < 0) return;
        const int32_t run = members_[static_cast<size_t>(slot)].run;
        const uint32_t code = (kRunKind << kIndexBits) | static_cast<uint32_t>(run);
        ForEachPiece(sh, cell_, [&](const Box& b) {
          int64_t ix0, iy0, ix1, iy1;
          range(b, ix0, iy0, ix1, iy1);
          for (int64_t iy = iy0; iy <= iy1; ++iy) {
            for (int64_t ix = ix0; ix <= ix1; ++ix) {
              const size_t cell = static_cast<size_t>(iy * nx_ + ix);
              if (lastRun[cell] == run) continue;
              lastRun[cell] = run;
              put(cell, code);
            }
          }
        });
      });
    };
    runStart_.assign(static_cast<size_t>(nx_ * ny_) + 1, 0);
    eachCode([&](size_t cell, uint32_t) { ++runStart_[cell + 1]; });
    for (size_t k = 1; k < runStart_.size(); ++k) runStart_[k] += runStart_[k - 1];
    runItems_.resize(runStart_.back());
    std::vector<size_t> put(runStart_.begin(), runStart_.end() - 1);
    eachCode([&](size_t cell, uint32_t code) { runItems_[put[cell]++] = code; });
  });
}

void LocalIndex::MakeTables() {
  tables_.resize(runs_.size());
  // The earliest member (lowest place) over each stretch between the
  // intervals' ends, swept with a heap of the members met (lazily emptied).
  struct Interval {
    double lo, hi;
    int32_t slot;
  };
  auto sweep = [](std::vector<Interval> v, Sweep& s) {
    v.erase(std::remove_if(v.begin(), v.end(), [](const Interval& i) { return !(i.lo <= i.hi); }), v.end());
    for (const Interval& i : v) s.ends.push_back(i.lo), s.ends.push_back(i.hi);
    SortDoubles(s.ends);
    s.ends.erase(std::unique(s.ends.begin(), s.ends.end()), s.ends.end());
    RadixSort(v, [](const Interval& i) { return OrderedBits(i.lo); });
    auto later = [](const Interval& a, const Interval& b) { return a.slot > b.slot; };
    std::vector<Interval> heap;
    size_t next = 0;
    s.at.resize(s.ends.size());
    s.after.resize(s.ends.size());
    for (size_t k = 0; k < s.ends.size(); ++k) {
      const double e = s.ends[k];
      for (; next < v.size() && v[next].lo <= e; ++next) heap.push_back(v[next]), std::push_heap(heap.begin(), heap.end(), later);
      while (!heap.empty() && heap.front().hi < e) std::pop_heap(heap.begin(), heap.end(), later), heap.pop_back();
      s.at[k] = heap.empty() ? -1 : heap.front().slot;
      while (!heap.empty() && heap.front().hi <= e) std::pop_heap(heap.begin(), heap.end(), later), heap.pop_back();
      s.after[k] = heap.empty() ? -1 : heap.front().slot;
    }
  };
  for (size_t r = 0; r < runs_.size(); ++r) {
    const Run& run = runs_[r];
    RunTable& t = tables_[r];
    std::vector<Interval> pass, in;
    for (int32_t slot = run.first; slot < run.last; ++slot) {
      const RunMember& m = members_[static_cast<size_t>(slot)];
      const RunSpan& sp = spans_[static_cast<size_t>(slot)];
      pass.push_back({m.passLo, m.passHi, slot});
      in.push_back({sp.inLo, sp.inHi, slot});
      if (m.passLo <= m.passHi) {
        t.zones.push_back({m.failLo, m.passLo, slot});
        t.zones.push_back({m.passHi, m.failHi, slot});
      } else {
        t.zones.push_back({m.failLo, m.failHi, slot});
      }
    }
    sweep(std::move(pass), t.pass);
    sweep(std::move(in), t.in);
    RadixSort(t.zones, [](const Zone& z) { return OrderedBits(z.lo); });
    for (const Zone& z : t.zones) t.zoneWidth = std::max(t.zoneWidth, z.hi - z.lo);
  }
}

void LocalIndex::MakeRuns(const LocalRule& rule, const std::vector<bool>& copy) {
  const Drawing& d = rule.drawing();
  // (the carrier's bits, line), horizontal lines and vertical ones.
  std::vector<std::pair<uint64_t, int32_t>> keys[2];
  for (size_t i = 0; i < d.lines.size(); ++i) {
    const Segment& s = d.lines[i];
    if (!s.partner || !(rule.lines()[i].len > 0) || (i < copy.size() && copy[i])) continue;
    if (!Finite(s.x1) || !Finite(s.y1) || !Finite(s.x2) || !Finite(s.y2)) continue;
    const uint64_t y1 = k418::BitCast<uint64_t>(s.y1), x1 = k418::BitCast<uint64_t>(s.x1);
    if (y1 == k418::BitCast<uint64_t>(s.y2)) {
      keys[0].emplace_back(y1, static_cast<int32_t>(i));
    } else if (x1 == k418::BitCast<uint64_t>(s.x2)) {
      keys[1].emplace_back(x1, static_cast<int32_t>(i));
    }
  }
  for (int axis = 0; axis < 2; ++axis) {
    std::vector<std::pair<uint64_t, int32_t>>& k = keys[axis];
    if (k.size() < kMinRunLines) continue;
    // By the carrier's bits, then by line (they were added in line order).
    RadixSort(k, [](const std::pair<uint64_t, int32_t>& e) { return e.first; });
    for (size_t from = 0; from < k.size();) {
      size_t to = from + 1;
      while (to < k.size() && k[to].first == k[from].first) ++to;
      if (to - from >= kMinRunLines) AddRuns(rule, axis == 0, k, from, to);
      from = to;
    }
  }
}

void LocalIndex::AddRuns(const LocalRule& rule, bool horizontal,
                         const std::vector<std::pair<uint64_t, int32_t>>& keys, size_t from,
                         size_t to) {
  const Drawing& d = rule.drawing();
  const double c = k418::BitCast<double>(keys[from].first);
  // The carrier's lines in groups whose reaches overlap (sorted by where
  // each reach starts); a group becomes a run when many of its lines reach
  // over one place (rooms' walls in one row rarely overlap: a run would only
  // cost them).
  struct Reach {
    double lo, hi;
    uint64_t order;
    int32_t line;
  };
  std::vector<Reach> reach;
  for (size_t k = from; k < to; ++k) {
    const int32_t i = keys[k].second;
    const Segment& s = d.lines[static_cast<size_t>(i)];
    const LocalRule::PreparedLine& p = rule.lines()[static_cast<size_t>(i)];
    const double a1 = horizontal ? s.x1 : s.y1, a2 = horizontal ? s.x2 : s.y2;
    const double grow = p.back + p.ahead + rule.length();
    reach.push_back(Reach{std::min(a1, a2) - grow, std::max(a1, a2) + grow, p.order, i});
  }
  RadixSort(reach, [](const Reach& r) { return OrderedBits(r.lo); });
  const double eps = std::numeric_limits<double>::epsilon();
  std::vector<double> his;
  for (size_t g = 0; g < reach.size();) {
    size_t h = g + 1;
    double end = reach[g].hi;
    while (h < reach.size() && reach[h].lo <= end) end = std::max(end, reach[h++].hi);
    // The most reaches over one place: the starts (in order) and the ends
    // (sorted) merged, a start before an end at the same place.
    int depth = 0, deepest = 0;
    if (h - g >= kMinRunLines) {
      his.clear();
      for (size_t k = g; k < h; ++k) his.push_back(reach[k].hi);
      SortDoubles(his);
      for (size_t a = g, b = 0; a < h;) {
        if (reach[a].lo <= his[b]) {
          deepest = std::max(deepest, ++depth), ++a;
        } else {
          --depth, ++b;
        }
      }
    }
    if (h - g < kMinRunLines || deepest < kMinRunDepth) {
      g = h;
      continue;
    }
    // The run's members in order (the partners' order, then index): the
    // earliest that reaches a point is the lowest place.
    std::sort(reach.begin() + static_cast<std::ptrdiff_t>(g), reach.begin() + static_cast<std::ptrdiff_t>(h),
              [](const Reach& x, const Reach& y) { return x.order != y.order ? x.order < y.order : x.line < y.line; });
    if (memberOf_.empty()) memberOf_.assign(d.lines.size(), -1);
    const int32_t run = static_cast<int32_t>(runs_.size());
    const int32_t first = static_cast<int32_t>(members_.size());
    runs_.push_back(Run{c, horizontal, false, first, first + static_cast<int32_t>(h - g)});
    for (size_t k = g; k < h; ++k) {
      const int32_t i = reach[k].line;
      const Segment& s = d.lines[static_cast<size_t>(i)];
      const LocalRule::PreparedLine& p = rule.lines()[static_cast<size_t>(i)];
      const double a1 = horizontal ? s.x1 : s.y1, a2 = horizontal ? s.x2 : s.y2;
      const double slack = kLocalTouchSlack * (p.len + rule.length());
      // Where the rule's point may lie along the carrier: from the first
      // end back by `back`, past the second by `ahead`, each with `slack`.
      const double lo = a2 > a1 ? a1 - p.back : a2 - p.ahead;
      const double hi = a2 > a1 ? a2 + p.ahead : a1 + p.back;
      const double magnitude = std::fabs(a1) + std::fabs(a2) + p.len + p.back + p.ahead + slack;
      const double margin = kRunMarginUnits * eps * magnitude;
      const double bound = kRunMarginUnits * eps * (std::fabs(a1) + std::fabs(a2));
      RunMember m{run, INFINITY, -INFINITY, -INFINITY, INFINITY};
      RunSpan in{INFINITY, -INFINITY, INFINITY};
      const double span = std::fabs(a2 - a1);
      if (span >= kRunNumberMin && magnitude <= kRunNumberMax && Finite(magnitude)) {
        m.passLo = lo - slack + margin, m.passHi = hi + slack - margin;
        m.failLo = lo - slack - margin, m.failHi = hi + slack + margin;
        in = RunSpan{std::min(a1, a2) + bound, std::max(a1, a2) - bound, bound * bound};
      } else {
        runs_.back().exactOnly = true;
      }
      memberOf_[static_cast<size_t>(i)] = static_cast<int32_t>(members_.size());
      members_.push_back(m);
      spans_.push_back(in);
      memberLines_.push_back(i);
    }
    g = h;
  }
}

bool LocalIndex::CellOf(double x, double y, size_t& cell) const {
  if (start_.empty()) return false;
  const double fx = (x - x0_) * inverse_, fy = (y - y0_) * inverse_;
  if (!(fx >= 0) || !(fy >= 0) || !(fx < static_cast<double>(nx_)) ||
      !(fy < static_cast<double>(ny_))) {
    return false;
  }
  const int64_t ix = std::min<int64_t>(static_cast<int64_t>(fx), nx_ - 1);
  const int64_t iy = std::min<int64_t>(static_cast<int64_t>(fy), ny_ - 1);
  cell = static_cast<size_t>(iy * nx_ + ix);
  return true;
}

}  // namespace corner
