/*
 * Routes closes and presses to an event or a stop request, by closing_.
 */
#include "platform/ui_closing.h"

namespace ui {

bool CloseState::Close() {
  if (closing_) {
    stopRequested_ = true;
    return false;
  }
  // Set before OnClose, so a Close() made during it cannot raise it again.
  closing_ = true;
  events_.OnClose();
  closed_ = true;
  return true;
}

void CloseState::Press(int32_t button, bool isCancel) {
  if (!closing_) {
    events_.OnClick(button);
  } else if (isCancel) {
    stopRequested_ = true;
  }
}

}  // namespace ui
