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

TEST(DialogScaling, At96DpiTheTableItself) {
  const ui::DialogDesc& d = form1::Dialog();
  EXPECT_EQ(ui::layout::ScaledClientSize(d, 96), (ui::layout::Point{275, 206}));
  EXPECT_EQ(ui::layout::ScaledFontHeight(d, 96), 13);
  for (size_t i = 0; i < d.controlCount; ++i) {
    const ui::ControlDesc& c = d.controls[i];
    EXPECT_EQ(ui::layout::ScaledRect(c, 96), (Rect{c.left, c.top, c.left + c.width, c.top + c.height}));
  }
}

TEST(DialogScaling, EveryControlInsideItsParentAndThePanelsTileTheWindow) {
  const ui::DialogDesc& d = form1::Dialog();
  struct Case {
    int32_t dpi, width, height, font;
  } cases[] = {{96, 275, 206, 13}, {120, 344, 258, 16}, {144, 413, 309, 20}, {192, 550, 412, 26}};
  for (const Case& c : cases) {
    EXPECT_EQ(ui::layout::ScaledClientSize(d, c.dpi), (ui::layout::Point{c.width, c.height})) << c.dpi;
    EXPECT_EQ(ui::layout::ScaledFontHeight(d, c.dpi), c.font) << c.dpi;
    for (size_t i = 0; i < d.controlCount; ++i) {
      const ui::ControlDesc& control = d.controls[i];
      const Rect r = ui::layout::ScaledRect(control, c.dpi);
      const Rect area = ParentArea(d, control.parent, c.dpi);
      EXPECT_TRUE(r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom)
          << std::string(control.name.begin(), control.name.end()) << " at " << c.dpi << " dpi";
    }
    const Rect upper = ui::layout::ScaledRect(d.controls[form1::Panel1], c.dpi);
    const Rect lower = ui::layout::ScaledRect(d.controls[form1::Panel2], c.dpi);
    EXPECT_EQ(upper, (Rect{0, 0, c.width, lower.top})) << c.dpi;
    EXPECT_EQ(lower.bottom, c.height) << c.dpi;
  }
}

// The check box's row made the dialog taller; every other control is where
// it was in its panel (the status line and the lower panel stay docked to the
// bottom), and the box sits in its own row under the notes, next after the
// edit box in the tab order.
TEST(DialogTable, TheCheckBoxRowLeavesEveryOtherControlInItsPlace) {
  const ui::DialogDesc& d = form1::Dialog();
  struct Place {
    form1::Control control;
    int32_t left, top, width, height;  // top < 0: that far above the parent's bottom edge
  } places[] = {{form1::Panel1, 0, 0, 275, -1},   {form1::Panel2, 0, -41, 275, 41},
                {form1::Label1, 8, 12, 174, 16},  {form1::Edit1, 88, 34, 113, 21},
                {form1::Label2, 207, 37, 52, 16}, {form1::Label3, 8, 72, 206, 16},
                {form1::Label4, 24, 88, 125, 16}, {form1::Label5, 8, 104, 193, 16},
                {form1::LabelM, 1, -17, 273, 16}, {form1::Button1, 4, 4, 85, 35},
                {form1::Button2, 100, 4, 130, 35}};
  for (const Place& p : places) {
    const ui::ControlDesc& c = d.controls[p.control];
    const int32_t parentHeight = c.parent < 0 ? d.clientHeight : d.controls[c.parent].height;
    const std::string name(c.name.begin(), c.name.end());
    EXPECT_EQ(c.left, p.left) << name;
    EXPECT_EQ(c.top, p.top < 0 ? parentHeight + p.top : p.top) << name;
    EXPECT_EQ(c.width, p.width) << name;
    if (p.height > 0) {
      EXPECT_EQ(c.height, p.height) << name;
    }
  }
  EXPECT_EQ(d.controls[form1::Panel1].height + d.controls[form1::Panel2].height, d.clientHeight);
  EXPECT_EQ(d.clientHeight - 184, d.controls[form1::LabelM].top - 126) << "the dialog grows by the one row";

  const ui::ControlDesc& box = d.controls[form1::Check1];
  const ui::ControlDesc& notes = d.controls[form1::Label5];
  const ui::ControlDesc& status = d.controls[form1::LabelM];
  EXPECT_EQ(box.kind, ui::ControlKind::CheckBox);
  EXPECT_EQ(box.parent, form1::Panel1);
  EXPECT_GE(box.top, notes.top + notes.height);
  EXPECT_LE(box.top + box.height, status.top);
  EXPECT_NE(box.text.find(u"(&"), std::u16string_view::npos) << "an access key";
  // Tab order among Panel1's focusable controls: the edit box, then the box.
  EXPECT_EQ(d.controls[form1::Edit1].tabOrder, 0);
  for (size_t i = 0; i < d.controlCount; ++i) {
    const ui::ControlDesc& c = d.controls[i];
    if (c.parent == form1::Panel1 && i != form1::Edit1 && i != form1::Check1) {
      EXPECT_GT(c.tabOrder, box.tabOrder) << std::string(c.name.begin(), c.name.end());
    }
  }
}

}  // namespace
