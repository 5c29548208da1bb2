// The dialog of k418 as data: every back end builds the window from this one
// table, so the layout lives here only.
#pragma once

#include <cstdint>

#include "platform/ui.h"

namespace form1 {

// Control identifiers: the controls' indexes in the table.
enum Control : int32_t {
  Panel1,
  Panel2,
  Label1,
  Edit1,
  Label2,
  Label3,
  Label4,
  Label5,
  LabelM,
  Button1,
  Button2,
  Check1,
  kControlCount
};

// Caption of the window, also the application's title.
inline constexpr char16_t kCaption[] = u"k418 - 一括コーナー処理";

// The whole dialog description (static storage; lives for the program).
const ui::DialogDesc& Dialog();

}  // namespace form1
