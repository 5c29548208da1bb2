// The spatial index over circles and arcs; see literal_round.h.
//
// Where a computed point can lie: CrossLineCircle gives points at the
// distance sqrt(h^2 + d^2) from the centre, which is the radius up to a few
// rounding errors, except that a discriminant within 1.5e-10 of zero is
// taken as a tangency (h = 0) and the point then lies |d| =
// sqrt(r^2 - disc) from the centre, at most sqrt(1.5e-10) < 1.23e-5 off the
// radius. CrossLineEllipse does the same in the ellipse's own frame (centre
// at the origin) and maps the point back by scaling one axis by he and a
// rotation, so its points lie between min(1, |he|) and max(1, |he|) times
// that frame distance from the centre. Tighter for a flat ellipse: in its
// frame (rotated by -tilt, one axis divided by he) every computed point lies
// within the circle's slack of the radius, and a point within w of an end
// lies within w * max(1, 1/|he|) of the end's frame image, so a search
// evaluates it only for ends near that shell. A circle or arc larger than a
// few cells is held only in the cells its shell passes through.
#include "corner/literal_round.h"

#include <algorithm>
#include <cmath>

#include "common/MyFunc.h"
#include "corner/literal.h"
#include "corner/literal_box.h"

namespace corner {
namespace {

// Distance off the radius that the tangency grid can put a point (> sqrt(1.5e-10)).
constexpr double kTangencySlack = 2e-5;
// Relative bound on all rounding in the radius bounds (proven ones are a few ulps).
constexpr double kRoundRel = 0x1p-40;
// Flatness range in which the ellipse's frame stays far from overflow.
constexpr double kMinFlatness = 1e-6, kMaxFlatness = 1e6;
// An entity whose box covers more cells than this is scanned always.
constexpr int64_t kMaxCellsPerItem = 64;
// A circle or arc whose box covers more cells than this is scanned always
// (its shell's cells are found by testing each cell of the box).
constexpr int64_t kMaxShellBoxCells = 1 << 16;
// Cells of all shells together, beyond this many per item and per line
// plus a fixed part, are not kept: later circles and arcs are then scanned
// always (a large circle needs about 50 on a drawing's usual grid).
constexpr size_t kShellCellsPerItem = 64, kShellCellsPerLine = 4, kShellCellsFixed = 1 << 16;
// A cell's half diagonal with room for the rounding of a point's cell
// (sqrt(2) / 2 is 0.7071).
constexpr double kCellReach = 0.75;
// Items far from the bulk that may be offered to every search, besides
// 1/1024 of all items.
constexpr size_t kMaxFarItems = 64;
// Largest grid side, in cells.
constexpr int32_t kMaxGridSide = 2048;
// Relative slack of the centre-distance test (its rounding is a few ulps).
constexpr double kCentreRel = 0x1p-48;

bool Safe(double v) { return std::isfinite(v) && std::fabs(v) <= kSafeMagnitude; }

}  // namespace

void RoundIndex::Build(const Drawing& drawing) {
  items_.clear();
  const int32_t circles = static_cast<int32_t>(drawing.circles.size());
  for (int32_t i = 0; i < circles; ++i) {
    const Circle& c = drawing.circles[static_cast<size_t>(i)];
    if (!c.partner) continue;
    Item it;
    static_cast<PreparedRound&>(it) = PreparedRound::OfCircle(c);
    it.index = i;
    it.far = !Safe(c.cx) || !Safe(c.cy) || !Safe(c.r);
    items_.push_back(it);
  }
  const int32_t arcs = static_cast<int32_t>(drawing.arcs.size());
  for (int32_t i = 0; i < arcs; ++i) {
    const Arc& a = drawing.arcs[static_cast<size_t>(i)];
    if (!a.partner) continue;
    Item it;
    static_cast<PreparedRound&>(it) = PreparedRound::OfArc(a);
    if (!it.offers) continue;  // offers no point: not indexed
    it.index = i;
    it.far = !Safe(a.cx) || !Safe(a.cy) || !Safe(a.r) || !Safe(a.sa) || !Safe(a.ea) || !Safe(a.ka) ||
             !std::isfinite(a.he) || std::fabs(a.he) < kMinFlatness || std::fabs(a.he) > kMaxFlatness;
    items_.push_back(it);
  }
  cellStart_.clear(), cellItems_.clear(), always_.clear();
  nx_ = ny_ = 0;
  // Radius bounds, the bulk of the centres and the grid over it.
  std::vector<double> xs, ys;
  for (Item& it : items_) {
    if (it.far) continue;
    const double r = std::fabs(it.r);
    const double scale = std::max(std::fabs(it.cx), std::fabs(it.cy)) + r + 1;
    if (it.kind == 1 || it.circular) {
      it.rout = r + kTangencySlack + kRoundRel * scale;
      it.rin = r - kTangencySlack - kRoundRel * scale;
      it.shellSlack = kTangencySlack + kRoundRel * r + kRoundRel * (scale + r);  // the frame is the drawing's
    } else {
      const double h = std::fabs(it.he);
      it.rout = std::max(1.0, h) * (r + kTangencySlack) * (1 + kRoundRel) + kRoundRel * scale;
      it.rin = std::min(1.0, h) * (r - kTangencySlack) * (1 - kRoundRel) - kRoundRel * scale;
      it.cosT = RotX(1, 0, 0, 0, -it.tilt), it.sinT = RotY(1, 0, 0, 0, -it.tilt), it.frameHe = it.he;
      it.stretch = std::max(1.0, 1 / h);
      it.shellSlack = kTangencySlack + kRoundRel * r + it.stretch * kRoundRel * (scale + r * std::max(1.0, h));
    }
    it.rin = std::max(0.0, it.rin);
    xs.push_back(it.cx), ys.push_back(it.cy);
  }
  const BulkBox bulk = BulkBoxOf(xs, ys, 0, kMaxFarItems + items_.size() / 1024, [&](auto&& point) {
    for (size_t i = 0; i < xs.size(); ++i) point(xs[i], ys[i]);
  });
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (Item& it : items_) {
    if (!it.far && !bulk.Contains(it.cx, it.cy)) it.far = true;
    if (it.far) continue;
    x0 = std::min(x0, it.cx - it.rout), x1 = std::max(x1, it.cx + it.rout);
    y0 = std::min(y0, it.cy - it.rout), y1 = std::max(y1, it.cy + it.rout);
  }
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].far) always_.push_back(static_cast<uint32_t>(i));
  }
  if (x0 > x1) x0 = x1 = y0 = y1 = 0;  // every item far
  const size_t n = items_.size();
  if (n == 0) return;
  const double w = std::max(x1 - x0, 1e-300), h = std::max(y1 - y0, 1e-300);
  cell_ = std::sqrt(w * h / static_cast<double>(n));
  cell_ = std::max({cell_, w / kMaxGridSide, h / kMaxGridSide, 1e-300});
  nx_ = std::min(kMaxGridSide, static_cast<int32_t>(w / cell_) + 1);
  ny_ = std::min(kMaxGridSide, static_cast<int32_t>(h / cell_) + 1);
  gx0_ = x0, gy0_ = y0;
  auto cellOf = [&](double v, double v0, int32_t nmax) {
    const double c = std::floor((v - v0) / cell_);
    return static_cast<int32_t>(std::clamp(c, 0.0, static_cast<double>(nmax - 1)));
  };
  std::vector<uint32_t> counts(static_cast<size_t>(nx_) * static_cast<size_t>(ny_) + 1, 0);
  std::vector<int32_t> box(4 * n);
  // The shells' cells (item, cell), in item order.
  std::vector<std::pair<uint32_t, uint32_t>> shellCells;
  const size_t shellBudget = kShellCellsPerItem * n + kShellCellsPerLine * drawing.lines.size() + kShellCellsFixed;
  const double cellReach = cell_ * kCellReach;
  for (size_t i = 0; i < n; ++i) {
    const Item& it = items_[i];
    if (it.far) {
      box[4 * i] = -1;
      continue;
    }
    const int32_t cx0 = cellOf(it.cx - it.rout, gx0_, nx_), cx1 = cellOf(it.cx + it.rout, gx0_, nx_);
    const int32_t cy0 = cellOf(it.cy - it.rout, gy0_, ny_), cy1 = cellOf(it.cy + it.rout, gy0_, ny_);
    box[4 * i] = cx0, box[4 * i + 1] = cx1, box[4 * i + 2] = cy0, box[4 * i + 3] = cy1;
    const int64_t boxCells = static_cast<int64_t>(cx1 - cx0 + 1) * (cy1 - cy0 + 1);
    if (boxCells <= kMaxCellsPerItem) {
      for (int32_t y = cy0; y <= cy1; ++y)
        for (int32_t x = cx0; x <= cx1; ++x) ++counts[static_cast<size_t>(y) * nx_ + x];
      continue;
    }
    box[4 * i] = -1;
    const size_t kept = shellCells.size();
    if (boxCells <= kMaxShellBoxCells) {
      for (int32_t y = cy0; y <= cy1 && shellCells.size() <= shellBudget; ++y) {
        for (int32_t x = cx0; x <= cx1; ++x) {
          const double px = gx0_ + (x + 0.5) * cell_, py = gy0_ + (y + 0.5) * cell_;
          if (NearShell(it, px, py, cellReach)) {
            shellCells.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(y * nx_ + x));
          }
        }
      }
      if (shellCells.size() <= shellBudget) {
        for (size_t k = kept; k < shellCells.size(); ++k) ++counts[shellCells[k].second];
        continue;
      }
      shellCells.resize(kept);
    }
    always_.push_back(static_cast<uint32_t>(i));
  }
  cellStart_.assign(counts.size(), 0);
  uint32_t sum = 0;
  for (size_t c = 0; c + 1 < counts.size(); ++c) cellStart_[c] = sum, sum += counts[c];
  cellStart_.back() = sum;
  cellItems_.assign(sum, 0);
  std::vector<uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
  size_t next = 0;  // the shells' cells are in item order
  for (size_t i = 0; i < n; ++i) {
    for (; next < shellCells.size() && shellCells[next].first == i; ++next) {
      cellItems_[fill[shellCells[next].second]++] = static_cast<uint32_t>(i);
    }
    if (box[4 * i] < 0) continue;
    for (int32_t y = box[4 * i + 2]; y <= box[4 * i + 3]; ++y)
      for (int32_t x = box[4 * i]; x <= box[4 * i + 1]; ++x)
        cellItems_[fill[static_cast<size_t>(y) * nx_ + x]++] = static_cast<uint32_t>(i);
  }
}

bool RoundIndex::NearShell(const Item& it, double x, double y, double window) {
  const double dx = x - it.cx, dy = y - it.cy;
  const double u = it.cosT * dx - it.sinT * dy;
  const double v = (it.sinT * dx + it.cosT * dy) / it.frameHe;
  const double d = std::sqrt(u * u + v * v);
  const double reach = it.shellSlack + it.stretch * (window + kRoundRel * (std::fabs(x) + std::fabs(y)));
  return std::fabs(d - std::fabs(it.r)) <= reach * (1 + 0x1p-20) + kRoundRel * std::fabs(it.r);
}

size_t RoundIndex::MemoryBytes() const {
  // With one cursor's cache and stamps.
  return items_.capacity() * (sizeof(Item) + sizeof(Cached) + 8) +
         (cellStart_.capacity() + cellItems_.capacity() + always_.capacity()) * 4;
}

void RoundIndex::Prepare(Cursor& c) const {
  c.cache.assign(items_.size(), Cached{});
  c.stamp.assign(items_.size(), 0);
  c.serial = 0;
}

const RoundIndex::Cached& RoundIndex::Eval(const RoundQuery& q, size_t i, Cursor& cur) const {
  Cached& c = cur.cache[i];
  if (c.serial == q.serial && q.serial != 0) return c;
  c.serial = q.serial;
  c.count = 0;
  const Item& it = items_[i];
  static_cast<CandidatePoints&>(c) = RoundPoints(it, q.ax, q.ay, q.bx, q.by);
  return c;
}

void RoundIndex::Visit(const RoundQuery& q, EndBest& e, size_t i, double window, Cursor& cur) const {
  const Item& it = items_[i];
  if (it.far) {
    // No bound is proven for it: every point is offered.
    const Cached& c = Eval(q, i, cur);
    e.examined += static_cast<uint64_t>(c.count) + 1;
    for (int32_t k = 0; k < c.count; ++k) {
      e.Offer(c.x[k], c.y[k], RoundOrder(it.kind, it.index, c.second[k]), it.kind, it.index);
    }
    return;
  }
  const double dx = e.ex - it.cx, dy = e.ey - it.cy;
  const double dc = std::sqrt(dx * dx + dy * dy);
  if (dc > (it.rout + window) * (1 + kCentreRel)) return;
  if (dc < (it.rin - window) * (1 - kCentreRel)) return;
  if (it.kind == 2 && !it.circular && !NearShell(it, e.ex, e.ey, window)) return;
  const Cached& c = Eval(q, i, cur);
  e.examined += static_cast<uint64_t>(c.count) + 1;
  for (int32_t k = 0; k < c.count; ++k) {
    e.Offer(c.x[k], c.y[k], RoundOrder(it.kind, it.index, c.second[k]), it.kind, it.index);
  }
}

void RoundIndex::Search(const RoundQuery& q, EndBest& e, double reach, Cursor& cur) const {
  if (items_.empty()) return;
  const double window = reach * (1 + kCentreRel) + 1e-300;
  const uint64_t serial = ++cur.serial;
  const double bx0 = e.ex - window, bx1 = e.ex + window, by0 = e.ey - window, by1 = e.ey + window;
  for (const uint32_t i : always_) {
    cur.stamp[i] = serial;
    Visit(q, e, i, window, cur);
  }
  if (bx1 < gx0_ || by1 < gy0_ || bx0 > gx0_ + cell_ * nx_ || by0 > gy0_ + cell_ * ny_) return;
  auto cellOf = [&](double v, double v0, int32_t nmax) {
    const double c = std::floor((v - v0) / cell_);
    return static_cast<int32_t>(std::clamp(c, 0.0, static_cast<double>(nmax - 1)));
  };
  const int32_t cx0 = cellOf(bx0, gx0_, nx_), cx1 = cellOf(bx1, gx0_, nx_);
  const int32_t cy0 = cellOf(by0, gy0_, ny_), cy1 = cellOf(by1, gy0_, ny_);
  const int64_t cells = static_cast<int64_t>(cx1 - cx0 + 1) * (cy1 - cy0 + 1);
  if (cells > static_cast<int64_t>(items_.size() / 2 + 16)) {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (cur.stamp[i] == serial) continue;
      cur.stamp[i] = serial;
      Visit(q, e, i, window, cur);
    }
    return;
  }
  for (int32_t y = cy0; y <= cy1; ++y) {
    for (int32_t x = cx0; x <= cx1; ++x) {
      const size_t c = static_cast<size_t>(y) * nx_ + x;
      for (uint32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k) {
        const uint32_t i = cellItems_[k];
        if (cur.stamp[i] == serial) continue;
        cur.stamp[i] = serial;
        Visit(q, e, i, window, cur);
      }
    }
  }
}

}  // namespace corner
