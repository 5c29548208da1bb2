// The bulk box; see literal_box.h.
#include "corner/literal_box.h"

#include <algorithm>

namespace corner {
namespace {

// Share of the points below the low and above the high quantile.
constexpr double kQuantileShare = 1.0 / 1024;

}  // namespace

// Takes the central quantiles of each axis, widens them by the larger span plus pad, and falls
// back to the full extent when more than maxOutside points would lie outside.
BulkBox BulkBoxOf(std::vector<double> xs, std::vector<double> ys, double pad, size_t maxOutside) {
  BulkBox box;
  const size_t n = xs.size();
  if (n == 0) return box;
  auto all = [&]() {
    box.x0 = *std::min_element(xs.begin(), xs.end()), box.x1 = *std::max_element(xs.begin(), xs.end());
    box.y0 = *std::min_element(ys.begin(), ys.end()), box.y1 = *std::max_element(ys.begin(), ys.end());
    return box;
  };
  // Rounds down: 4097 points give lo = 4 and hi = 4092, while up to 1024 give lo = 0, so the
  // quantiles are the extremes.
  const size_t lo = static_cast<size_t>(static_cast<double>(n - 1) * kQuantileShare);
  const size_t hi = n - 1 - lo;
  // nth_element reorders its input, so it works on copies; xs[i] and ys[i] must stay paired for
  // the count below.
  std::vector<double> cx = xs, cy = ys;
  auto quantile = [](std::vector<double>& v, size_t k) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
  };
  const double qx0 = quantile(cx, lo), qx1 = quantile(cx, hi);
  const double qy0 = quantile(cy, lo), qy1 = quantile(cy, hi);
  // Quantiles 0..100 in x and 0..10 in y with pad 4 give w = 104 on both axes.
  const double w = std::max(qx1 - qx0, qy1 - qy0) + pad;
  box.x0 = qx0 - w, box.x1 = qx1 + w, box.y0 = qy0 - w, box.y1 = qy1 + w;
  size_t outside = 0;
  for (size_t i = 0; i < n; ++i) outside += box.Contains(xs[i], ys[i]) ? 0 : 1;
  if (outside > maxOutside) return all();
  return box;
}

}  // namespace corner
