// The dialog's table at the usual screen resolutions: what the windowed back
// ends build from it (ui_layout) stays inside its parents and tiles the window.
#include <gtest/gtest.h>

#include "app/Form1Dialog.h"
#include "platform/ui_layout.h"

namespace {

using ui::layout::Rect;

// Gives the parent's area in the parent's own coordinates, so its origin is (0, 0) and only the
// size carries over. A negative parent index stands for the window itself, whose scaled client
// size is used.
Rect ParentArea(const ui::DialogDesc& d, int32_t parent, int32_t dpi) {
  if (parent < 0) {
    const ui::layout::Point size = ui::layout::ScaledClientSize(d, dpi);
    return Rect{0, 0, size.x, size.y};
  }
  const Rect r = ui::layout::ScaledRect(d.controls[parent], dpi);
  return Rect{0, 0, r.Width(), r.Height()};
}

// 96 dpi is the base scale, so each rectangle must come back exactly as the table holds it, with
// no rounding.
TEST(DialogScaling, At96DpiTheTableItself) {
  const ui::DialogDesc& d = form1::Dialog();
  EXPECT_EQ(ui::layout::ScaledClientSize(d, 96), (ui::layout::Point{275, 184}));
  EXPECT_EQ(ui::layout::ScaledFontHeight(d, 96), 13);
  for (size_t i = 0; i < d.controlCount; ++i) {
    const ui::ControlDesc& c = d.controls[i];
    EXPECT_EQ(ui::layout::ScaledRect(c, 96), (Rect{c.left, c.top, c.left + c.width, c.top + c.height}));
  }
}

TEST(DialogScaling, EveryControlInsideItsParentAndThePanelsTileTheWindow) {
  const ui::DialogDesc& d = form1::Dialog();
  // Expected values are the 96 dpi ones times dpi / 96, rounded to the nearest integer with halves
  // going up: at 144 dpi, 275 * 1.5 = 412.5 gives 413 and 13 * 1.5 = 19.5 gives 20.
  struct Case {
    int32_t dpi, width, height, font;
  } cases[] = {{96, 275, 184, 13}, {120, 344, 230, 16}, {144, 413, 276, 20}, {192, 550, 368, 26}};
  for (const Case& c : cases) {
    EXPECT_EQ(ui::layout::ScaledClientSize(d, c.dpi), (ui::layout::Point{c.width, c.height})) << c.dpi;
    EXPECT_EQ(ui::layout::ScaledFontHeight(d, c.dpi), c.font) << c.dpi;
    for (size_t i = 0; i < d.controlCount; ++i) {
      const ui::ControlDesc& control = d.controls[i];
      const Rect r = ui::layout::ScaledRect(control, c.dpi);
      const Rect area = ParentArea(d, control.parent, c.dpi);
      // Touching the parent's edge is allowed; one pixel beyond it fails.
      EXPECT_TRUE(r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom)
          << std::string(control.name.begin(), control.name.end()) << " at " << c.dpi << " dpi";
    }
    // The upper panel must end exactly where the lower one starts, so rounding may leave neither a
    // gap nor an overlap between them.
    const Rect upper = ui::layout::ScaledRect(d.controls[form1::Panel1], c.dpi);
    const Rect lower = ui::layout::ScaledRect(d.controls[form1::Panel2], c.dpi);
    EXPECT_EQ(upper, (Rect{0, 0, c.width, lower.top})) << c.dpi;
    EXPECT_EQ(lower.bottom, c.height) << c.dpi;
  }
}

}  // namespace
