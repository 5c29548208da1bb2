// The box that holds the bulk of a drawing: the index's grids and bounds are
// built over it, and whatever lies outside (a line out to 1e50, a circle far
// away) is scanned by every search instead of stretching them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace corner {

struct BulkBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The box of the sample points (xs[i], ys[i]) between their low and high
// quantiles, widened on each side by its own size and by pad. Empty input
// gives the box of the origin.
BulkBox QuantileBox(std::vector<double> xs, std::vector<double> ys, double pad);

// That box, unless more than maxOutside of all the points fall outside it:
// then the bounding box of all points. forEach(f) calls f(x, y) for every
// point (the sample may be a part of them).
template <class ForEach>
BulkBox BulkBoxOf(std::vector<double> xs, std::vector<double> ys, double pad, size_t maxOutside, ForEach&& forEach) {
  const bool empty = xs.empty();
  const BulkBox box = QuantileBox(std::move(xs), std::move(ys), pad);
  BulkBox all{1, 1, -1, -1};
  size_t outside = 0;
  bool any = false;
  forEach([&](double x, double y) {
    if (!any) all = {x, y, x, y}, any = true;
    all.x0 = std::min(all.x0, x), all.x1 = std::max(all.x1, x);
    all.y0 = std::min(all.y0, y), all.y1 = std::max(all.y1, y);
    outside += box.Contains(x, y) ? 0 : 1;
  });
  if (empty || !any) return BulkBox{};
  return outside > maxOutside ? all : box;
}

}  // namespace corner
