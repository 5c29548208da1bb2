// Geometry the windowed back ends share: the dialog description scaled to a
// monitor's DPI, and where a window goes so that its title bar can be reached.
// Pure arithmetic on screen pixels; no OS or toolkit header.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui.h"

namespace ui::layout {

// The dots per inch the dialog description is laid out for.
inline constexpr int32_t kDesignDpi = 96;

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
  int32_t x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A length or coordinate of the 96-dpi layout at `dpi`: v * dpi / 96 rounded
// half away from zero, the rounding of the system's own scaling (MulDiv).
// 96 dpi gives v itself.
int32_t Scale(int32_t v, int32_t dpi);

// A control's rectangle within its parent at `dpi`. Its edges are scaled, not
// its size, so that edges shared at 96 dpi stay shared (Panel2 starts where
// Panel1 ends; both end at the client area's edge).
Rect ScaledRect(const ControlDesc& c, int32_t dpi);

// The window's client area at `dpi`.
Point ScaledClientSize(const DialogDesc& d, int32_t dpi);

// The character height of the dialog's font at `dpi`, in pixels.
int32_t ScaledFontHeight(const DialogDesc& d, int32_t dpi);

// Where the window's top-left corner goes. `window` is its frame on the
// screen, its title bar the top `titleBarHeight` pixels of it; `workAreas`
// are the monitors' work areas, the primary first. A window whose title bar
// meets some work area stays where it is. Otherwise (a position saved on a
// monitor that is gone, or a damaged settings file) it moves to the nearest
// position inside the work area nearest to its title bar: as much of the
// window as fits, its top-left corner first.
Point VisibleOrigin(const Rect& window, int32_t titleBarHeight, const std::vector<Rect>& workAreas);

}  // namespace ui::layout
