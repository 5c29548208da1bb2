// The box that holds the bulk of a drawing: the index's grids and bounds are
// built over it, and whatever lies outside (a line out to 1e50, a circle far
// away) is scanned by every search instead of stretching them.
#pragma once

#include <cstddef>
#include <vector>

namespace corner {

struct BulkBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The box of the points (xs[i], ys[i]) between their low and high
// quantiles, widened on each side by its own size and by pad; when more than
// maxOutside points fall outside it, the bounding box of all points. Empty
// input gives the box of the origin.
BulkBox BulkBoxOf(std::vector<double> xs, std::vector<double> ys, double pad, size_t maxOutside);

}  // namespace corner
