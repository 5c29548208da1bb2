// The bulk box; see literal_box.h.
#include "corner/literal_box.h"

namespace corner {
namespace {

// Share of the points below the low and above the high quantile.
constexpr double kQuantileShare = 1.0 / 1024;

}  // namespace

BulkBox QuantileBox(std::vector<double> xs, std::vector<double> ys, double pad) {
  BulkBox box;
  const size_t n = xs.size();
  if (n == 0) return box;
  const size_t lo = static_cast<size_t>(static_cast<double>(n - 1) * kQuantileShare);
  const size_t hi = n - 1 - lo;
  auto quantile = [](std::vector<double>& v, size_t k) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
  };
  const double qx0 = quantile(xs, lo), qx1 = quantile(xs, hi);
  const double qy0 = quantile(ys, lo), qy1 = quantile(ys, hi);
  const double w = std::max(qx1 - qx0, qy1 - qy0) + pad;
  box.x0 = qx0 - w, box.x1 = qx1 + w, box.y0 = qy0 - w, box.y1 = qy1 + w;
  return box;
}

}  // namespace corner
