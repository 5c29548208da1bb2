/*
 * Turns 96-dpi layout measurements into pixels through one shared rounding function, and pulls a
 * stranded window back into a work area. Placement first looks for an area the title bar meets,
 * remembering the closest one as it goes, and clamps the whole window only when none does. No
 * state is kept between calls.
 */
#include "platform/ui_layout.h"

#include <algorithm>
#include <limits>

namespace ui::layout {
namespace {

// Strict comparisons match the exclusive right and bottom: rectangles that only share an edge do
// not meet.
bool Intersect(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// How far apart two rectangles are, squared (0 when they meet), in 64 bits:
// saved positions may be far outside any screen.
int64_t GapSquared(const Rect& a, const Rect& b) {
  const int64_t dx = std::max<int64_t>({0, int64_t{b.left} - a.right, int64_t{a.left} - b.right});
  const int64_t dy = std::max<int64_t>({0, int64_t{b.top} - a.bottom, int64_t{a.top} - b.bottom});
  return dx * dx + dy * dy;
}

// `v` moved into [low, high - size]; `low` when the size does not fit.
int32_t ClampInto(int32_t v, int32_t size, int32_t low, int32_t high) {
  return std::max(low, std::min(v, high - size));
}

}  // namespace

int32_t Scale(int32_t v, int32_t dpi) {
  const int64_t product = int64_t{v} * dpi;
  const int64_t half = kDesignDpi / 2;
  // Division truncates toward zero, so the half takes the product's sign: 2 at 120 dpi gives (240
  // + 48) / 96 = 3, and -2 gives -3.
  return static_cast<int32_t>(product >= 0 ? (product + half) / kDesignDpi : (product - half) / kDesignDpi);
}

Rect ScaledRect(const ControlDesc& c, int32_t dpi) {
  return Rect{Scale(c.left, dpi), Scale(c.top, dpi), Scale(c.left + c.width, dpi), Scale(c.top + c.height, dpi)};
}

Point ScaledClientSize(const DialogDesc& d, int32_t dpi) {
  return Point{Scale(d.clientWidth, dpi), Scale(d.clientHeight, dpi)};
}

int32_t ScaledFontHeight(const DialogDesc& d, int32_t dpi) { return Scale(d.fontHeight, dpi); }

Point VisibleOrigin(const Rect& window, int32_t titleBarHeight, const std::vector<Rect>& workAreas) {
  const Point stored{window.left, window.top};
  if (workAreas.empty()) return stored;
  // At least one pixel high, or a bar exactly at an area's top edge would fail the strict overlap
  // test.
  const Rect titleBar{window.left, window.top, window.right, window.top + std::max(titleBarHeight, 1)};
  const Rect* nearest = nullptr;
  int64_t nearestGap = std::numeric_limits<int64_t>::max();
  for (const Rect& area : workAreas) {
    if (Intersect(titleBar, area)) return stored;
    const int64_t gap = GapSquared(titleBar, area);
    // On a tie the earlier area stays, which favours the primary.
    if (gap < nearestGap) {
      nearestGap = gap;
      nearest = &area;
    }
  }
  return Point{ClampInto(window.left, window.Width(), nearest->left, nearest->right),
               ClampInto(window.top, window.Height(), nearest->top, nearest->bottom)};
}

}  // namespace ui::layout
