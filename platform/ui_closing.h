// How a window closes and how a long run inside its close is stopped, kept
// the same way by every window back end (the contract of Window::Close,
// Window::Pump and WindowEvents in ui.h): the first close raises OnClose,
// once; while the window is closing, a further close (the title bar's button
// during a long run) or the cancel button asks to stop the run instead, and
// no other click reaches the program. Pure logic; no OS or toolkit header.
#pragma once

#include <cstdint>

#include "platform/ui.h"

namespace ui {

class CloseState {
 public:
  explicit CloseState(WindowEvents& events) : events_(events) {}

  // Window::Close. True the first time, once OnClose has returned: the back
  // end then hides its window. Every later call asks to stop and is false.
  bool Close();

  // A push button pressed (a click, Enter, Escape, its access key): OnClick
  // while the window is open; while it is closing, the cancel button asks to
  // stop the run and any other does nothing.
  void Press(int32_t button, bool isCancel);

  bool closing() const { return closing_; }  // OnClose has begun
  bool closed() const { return closed_; }    // OnClose has returned
  // A stop was asked for since the window began closing (Pump's answer,
  // besides the Escape key held down).
  bool stopRequested() const { return stopRequested_; }

 private:
  WindowEvents& events_;
  bool closing_ = false, closed_ = false;
  bool stopRequested_ = false;
};

}  // namespace ui
