// How every window back end closes and stops a run (platform/ui_closing.h):
// sequences of closes and button presses, and what the program sees of them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui_closing.h"

namespace {

// Records the events as letters: S show, C close, digits the buttons clicked.
class Recorder : public ui::WindowEvents {
 public:
  void OnShow() override { seen += 'S'; }
  void OnClose() override {
    seen += 'C';
    if (duringClose) duringClose();
  }
  void OnClick(int32_t control) override { seen += std::to_string(control); }
  std::string seen;
  std::function<void()> duringClose;
};

constexpr int32_t kOk = 1, kCancel = 2;

TEST(CloseState, OnCloseOnceAndTheButtonsOnlyWhileOpen) {
  Recorder r;
  ui::CloseState state(r);
  state.Press(kOk, false);
  state.Press(kCancel, true);
  EXPECT_FALSE(state.closing());
  EXPECT_TRUE(state.Close());
  EXPECT_TRUE(state.closed());
  EXPECT_FALSE(state.Close());  // nothing is raised twice
  state.Press(kOk, false);
  EXPECT_EQ(r.seen, "12C");
}

// During a long run inside OnClose: another close, or the cancel button, asks
// to stop; the default button does nothing.
TEST(CloseState, DuringTheCloseACloseOrCancelAsksToStop) {
  struct Case {
    const char* name;
    bool close, cancel, ok;
    bool stop;
  } cases[] = {{"nothing", false, false, false, false},
               {"close", true, false, false, true},
               {"cancel", false, true, false, true},
               {"ok", false, false, true, false}};
  for (const Case& c : cases) {
    Recorder r;
    ui::CloseState state(r);
    bool closingSeen = false, closedSeen = true;
    r.duringClose = [&] {
      closingSeen = state.closing();
      closedSeen = state.closed();
      if (c.close) {
        EXPECT_FALSE(state.Close()) << c.name;
      }
      if (c.cancel) state.Press(kCancel, true);
      if (c.ok) state.Press(kOk, false);
    };
    EXPECT_TRUE(state.Close()) << c.name;
    EXPECT_TRUE(closingSeen && !closedSeen) << c.name;
    EXPECT_EQ(state.stopRequested(), c.stop) << c.name;
    EXPECT_EQ(r.seen, "C") << c.name;
  }
}

}  // namespace
