/*
 * Describes the window as constant data and hands out one shared description of it. Two panels
 * stacked without a gap hold the input area and the button row, and the other controls are placed
 * relative to one of them. Row order and parent fields both rely on the values of Control, so
 * adding, removing or moving a row needs the same change in that enum. Tab order restarts within
 * each parent: Edit1 and Button1 are both 0.
 */
#include "app/Form1Dialog.h"

namespace form1 {
namespace {

using ui::ControlDesc;
using ui::ControlKind;
using ui::TextAlign;

// Negative, so it cannot match a Control value; those start at 0 with Panel1.
constexpr int32_t kWindow = -1;  // parent: the window itself

// Indexed by Control; positions are left, top within the parent.
const ControlDesc kControls[kControlCount] = {
    // name, kind, parent, left, top, width, height, text, align, tabOrder, maxLength, imeOff,
    // isDefault, isCancel
    {u"Panel1", ControlKind::Panel, kWindow, 0, 0, 275, 143, u"", TextAlign::Left, 0, 0, false,
     false, false},
    {u"Panel2", ControlKind::Panel, kWindow, 0, 143, 275, 41, u"", TextAlign::Left, 1, 0, false,
     false, false},
    {u"Label1", ControlKind::Label, Panel1, 8, 12, 174, 16, u"コーナー処理を行う最大長さ：",
     TextAlign::Left, 1, 0, false, false, false},
    {u"Edit1", ControlKind::Edit, Panel1, 88, 34, 113, 21, u"", TextAlign::Left, 0, 8, true,
     false, false},
    {u"Label2", ControlKind::Label, Panel1, 207, 37, 52, 16, u"図寸mm", TextAlign::Left, 2, 0,
     false, false, false},
    {u"Label3", ControlKind::Label, Panel1, 8, 72, 206, 16, u"※線の端点に一番近い線・円弧に",
     TextAlign::Left, 3, 0, false, false, false},
    {u"Label4", ControlKind::Label, Panel1, 24, 88, 125, 16, u"対して処理されます。",
     TextAlign::Left, 4, 0, false, false, false},
    {u"Label5", ControlKind::Label, Panel1, 8, 104, 193, 16, u"※処理は線データのみ行います。",
     TextAlign::Left, 5, 0, false, false, false},
    {u"LabelM", ControlKind::Label, Panel1, 1, 126, 273, 16, u"", TextAlign::Center, 6, 0, false,
     false, false},
    {u"Button1", ControlKind::Button, Panel2, 4, 4, 85, 35, u"ＯＫ (&Y)", TextAlign::Center, 0, 0,
     false, true, false},
    {u"Button2", ControlKind::Button, Panel2, 100, 4, 130, 35, u"キャンセル (&N)",
     TextAlign::Center, 1, 0, false, false, true},
};

// The size follows from the panels: both are 275 wide, and their heights add up to 143 + 41 = 184.
const ui::DialogDesc kDialog = {
    kCaption, 275, 184, ui::Rgb{192, 220, 192}, u"Tahoma", 13, kControls, kControlCount,
};

}  // namespace

const ui::DialogDesc& Dialog() { return kDialog; }

}  // namespace form1
