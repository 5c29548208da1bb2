// The windows' shared geometry: DPI scaling of the layout and on-screen placement.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui_layout.h"

namespace {

using ui::layout::Point;
using ui::layout::Rect;
using ui::layout::Scale;
using ui::layout::VisibleOrigin;

TEST(UiLayout, ScaleRoundsHalfAwayFromZeroAndKeeps96Dpi) {
  struct Case {
    int32_t v, dpi, want;
  } cases[] = {
      {275, 96, 275}, {13, 96, 13},   {0, 144, 0},     {275, 144, 413}, {184, 144, 276},
      {13, 144, 20},  {1, 144, 2},    {275, 192, 550}, {184, 192, 368}, {13, 120, 16},
      {275, 120, 344}, {-1, 144, -2}, {143, 144, 215}, {41, 144, 62},
  };
  for (const Case& c : cases) EXPECT_EQ(Scale(c.v, c.dpi), c.want) << c.v << " at " << c.dpi << " dpi";
}

// Edges are scaled, not sizes. At 144 dpi the heights 143 and 41 would scale to 215 and 62,
// together 277, while the lower edge 184 scales to 276. Scaling sizes would thus open or overlap a
// pixel between neighbours.
TEST(UiLayout, ScaledRectScalesEdgesSoNeighboursStayNeighbours) {
  ui::ControlDesc upper, lower;
  upper.left = 0, upper.top = 0, upper.width = 275, upper.height = 143;
  lower.left = 0, lower.top = 143, lower.width = 275, lower.height = 41;
  for (int32_t dpi : {96, 120, 144, 168, 192}) {
    const Rect a = ui::layout::ScaledRect(upper, dpi), b = ui::layout::ScaledRect(lower, dpi);
    EXPECT_EQ(a.bottom, b.top) << dpi;
    EXPECT_EQ(b.bottom, Scale(184, dpi)) << dpi;
  }
  EXPECT_EQ(ui::layout::ScaledRect(lower, 96), (Rect{0, 143, 275, 184}));
  EXPECT_EQ(ui::layout::ScaledRect(lower, 144), (Rect{0, 215, 413, 276}));
}

// A window of 281 x 209 (the dialog's frame at 96 dpi) with a 25-pixel title bar.
constexpr int32_t kW = 281, kH = 209, kTitle = 25;
// Rect holds right and bottom edges, not a width and height, hence the sums.
Rect WindowAt(int32_t left, int32_t top) { return Rect{left, top, left + kW, top + kH}; }

// A stored origin is kept as long as some of the title bar lies on a monitor; otherwise the window
// is pulled fully into one. With kTitle = 25, top = -25 covers rows -25 to -1 and is moved to 0,
// while top = -24 still shows row 0 and is kept. Top = 768 is just past the last row, 767, and
// becomes 768 - 209 = 559.
TEST(UiLayout, VisibleOriginKeepsReachableWindowsAndBringsBackLostOnes) {
  const std::vector<Rect> one = {{0, 0, 1024, 768}};
  // Primary 1920 x 1040 (a task bar below), a second monitor to its left.
  const std::vector<Rect> two = {{0, 0, 1920, 1040}, {-1280, 0, 0, 1024}};
  struct Case {
    const char* what;
    const std::vector<Rect>* areas;
    Point stored, want;
  } cases[] = {
      {"visible: kept exactly", &one, {120, 80}, {120, 80}},
      {"far up and left (the minimised parking place)", &one, {-32000, -32000}, {0, 0}},
      {"far down and right", &one, {99999, 99999}, {1024 - kW, 768 - kH}},
      {"title bar partly off the left edge: still reachable", &one, {-200, 10}, {-200, 10}},
      {"title bar just below the bottom", &one, {100, 768}, {100, 768 - kH}},
      {"title bar just above the top", &one, {100, -kTitle}, {100, 0}},
      {"last pixel row of the title bar on screen", &one, {100, 1 - kTitle}, {100, 1 - kTitle}},
      {"on the second monitor: kept", &two, {-1000, 300}, {-1000, 300}},
      {"left of the second monitor: onto it", &two, {-5000, 300}, {-1280, 300}},
      {"below the second monitor: onto it", &two, {-600, 1500}, {-600, 1024 - kH}},
      {"right of the primary: onto it", &two, {4000, 500}, {1920 - kW, 500}},
      {"no monitor known: as stored", nullptr, {99999, 99999}, {99999, 99999}},
  };
  const std::vector<Rect> none;
  for (const Case& c : cases) {
    // A null areas pointer stands for an empty monitor list, for which the origin must come back
    // unchanged.
    const Point got = VisibleOrigin(WindowAt(c.stored.x, c.stored.y), kTitle, c.areas ? *c.areas : none);
    EXPECT_EQ(got, c.want) << c.what << ": got " << got.x << ", " << got.y;
  }
}

// Aligning the right and bottom edges would put the origin at 200 - 281 = -81 and 150 - 209 = -59.
// The left and top edges take precedence, so the corner with the title bar stays in view.
TEST(UiLayout, VisibleOriginPutsAnOversizedWindowsCornerOnScreen) {
  const std::vector<Rect> small = {{0, 0, 200, 150}};
  EXPECT_EQ(VisibleOrigin(WindowAt(5000, 5000), kTitle, small), (Point{0, 0}));
}

}  // namespace
