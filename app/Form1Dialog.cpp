#include "app/Form1Dialog.h"

namespace form1 {
namespace {

using ui::ControlDesc;
using ui::ControlKind;
using ui::TextAlign;

// Negative, so it cannot match a Control value; those start at 0 with Panel1.
constexpr int32_t kWindow = -1;  // parent: the window itself

// The row the rule's check box takes: it sits between the notes and the status
// line, so the upper panel, and with it the window, is this much taller than
// the original 143 and 184 pixels; every other control keeps its place
// (LabelM and Panel2 stay docked to the bottom).
constexpr int32_t kRuleRow = 22;
constexpr int32_t kPanel1Height = 143 + kRuleRow;

// Indexed by Control; positions are left, top within the parent.
const ControlDesc kControls[kControlCount] = {
    // name, kind, parent, left, top, width, height, text, align, tabOrder, maxLength, imeOff,
    // isDefault, isCancel
    {u"Panel1", ControlKind::Panel, kWindow, 0, 0, 275, kPanel1Height, u"", TextAlign::Left, 0, 0, false,
     false, false},
    {u"Panel2", ControlKind::Panel, kWindow, 0, kPanel1Height, 275, 41, u"", TextAlign::Left, 1, 0, false,
     false, false},
    {u"Label1", ControlKind::Label, Panel1, 8, 12, 174, 16, u"コーナー処理を行う最大長さ：",
     TextAlign::Left, 2, 0, false, false, false},
    {u"Edit1", ControlKind::Edit, Panel1, 88, 34, 113, 21, u"", TextAlign::Left, 0, 8, true,
     false, false},
    {u"Label2", ControlKind::Label, Panel1, 207, 37, 52, 16, u"図寸mm", TextAlign::Left, 3, 0,
     false, false, false},
    {u"Label3", ControlKind::Label, Panel1, 8, 72, 206, 16, u"※線の端点に一番近い線・円弧に",
     TextAlign::Left, 4, 0, false, false, false},
    {u"Label4", ControlKind::Label, Panel1, 24, 88, 125, 16, u"対して処理されます。",
     TextAlign::Left, 5, 0, false, false, false},
    {u"Label5", ControlKind::Label, Panel1, 8, 104, 193, 16, u"※処理は線データのみ行います。",
     TextAlign::Left, 6, 0, false, false, false},
    {u"LabelM", ControlKind::Label, Panel1, 1, 126 + kRuleRow, 273, 16, u"", TextAlign::Center, 7, 0, false,
     false, false},
    {u"Button1", ControlKind::Button, Panel2, 4, 4, 85, 35, u"ＯＫ (&Y)", TextAlign::Center, 0, 0,
     false, true, false},
    {u"Button2", ControlKind::Button, Panel2, 100, 4, 130, 35, u"キャンセル (&N)",
     TextAlign::Center, 1, 0, false, false, true},
    // Checked: the local rule (ends meet only what is drawn within the length
    // of them). Next in the tab order after Edit1.
    {u"Check1", ControlKind::CheckBox, Panel1, 8, 124, 259, 20, u"長さ内の線・円・円弧とだけ結ぶ (&L)",
     TextAlign::Left, 1, 0, false, false, false},
};

const ui::DialogDesc kDialog = {
    kCaption, 275, kPanel1Height + 41, ui::Rgb{192, 220, 192}, u"Tahoma", 13, kControls, kControlCount,
};

}  // namespace

const ui::DialogDesc& Dialog() { return kDialog; }

}  // namespace form1
