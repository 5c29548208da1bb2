#include "tools/host_generate.h"

#include <cmath>
#include <random>
#include <string>

#include "common/MyFunc.h"

namespace host {
namespace {

// Room size on paper (millimetres) and the steps of the wall-end errors.
constexpr double kRoomW = 40, kRoomH = 30;
constexpr double kErrorStep = 0.25;  // errors are multiples of this, exact in binary
constexpr int kMaxErrorSteps = 6;    // up to 1.5 mm short or long
constexpr double kColumnR = 1.0;
constexpr double kDoorR = 8;
// Entities per room, on average, for sizing a plan by its entity count.
constexpr double kEntitiesPerRoom = 3.3;

// Pen colours and layers of the plan's parts.
constexpr int32_t kWallCol = 2, kColumnCol = 6, kDoorCol = 3, kTextCol = 5;
constexpr int32_t kWallLay = 1, kColumnLay = 2, kDoorLay = 3, kTextLay = 4;

class Rng {
 public:
  explicit Rng(uint32_t seed) : g_(seed) {}
  uint32_t Next(uint32_t n) { return static_cast<uint32_t>(g_() % n); }  // 0 .. n-1, portable
  // A wall-end error: 0 on one end in four, else a short or long step.
  double EndError() {
    if (Next(4) == 0) return 0;
    const int k = static_cast<int>(Next(kMaxErrorSteps)) + 1;
    return (Next(2) ? k : -k) * kErrorStep;
  }

 private:
  std::mt19937 g_;
};

std::u16string RoomName(int32_t n) {
  static const char16_t* const kNames[] = {u"居室", u"寝室", u"台所", u"書斎", u"倉庫", u"会議室"};
  return std::u16string(kNames[n % 6]) + Int2Str(n + 1);
}

double PaperLength(const std::u16string& s, double mw) {
  double len = 0;
  for (char16_t c : s) len += (c < 0x80) ? mw / 2 : mw;
  return len;
}

}  // namespace

GridPlan GridForEntities(int64_t entities, uint32_t seed) {
  const double rooms = std::max(1.0, static_cast<double>(entities) / kEntitiesPerRoom);
  GridPlan p;
  p.cols = static_cast<int32_t>(std::ceil(std::sqrt(rooms * 4 / 3)));
  p.rows = static_cast<int32_t>(std::ceil(rooms / p.cols));
  p.seed = seed;
  return p;
}

void GenerateGridPlan(const GridPlan& plan, TJGdata& d) {
  Rng rng(plan.seed);
  d.Zusun = true;
  d.MojiCode = true;
  d.A_LGrp(0);
  d.A_Ltp(1, 0);

  // Walls: one line per room edge, each end a little short or long.
  d.A_Lay(kWallLay);
  d.A_Col(kWallCol, 0);
  for (int32_t j = 0; j <= plan.rows; ++j)
    for (int32_t i = 0; i < plan.cols; ++i) {
      const double y = j * kRoomH;
      // The second end's error first: the sample files were made so, and the
      // order of a call's arguments is the compiler's.
      const double after = rng.EndError(), before = rng.EndError();
      d.A_Line(i * kRoomW - before, y, (i + 1) * kRoomW + after, y);
    }
  for (int32_t i = 0; i <= plan.cols; ++i)
    for (int32_t j = 0; j < plan.rows; ++j) {
      const double x = i * kRoomW;
      const double after = rng.EndError(), before = rng.EndError();
      d.A_Line(x, j * kRoomH - before, x, (j + 1) * kRoomH + after);
    }

  // Columns at some inner corners, doors in some rooms.
  d.A_Lay(kColumnLay);
  d.A_Col(kColumnCol, 0);
  for (int32_t j = 1; j < plan.rows; ++j)
    for (int32_t i = 1; i < plan.cols; ++i)
      if (rng.Next(5) == 0) d.A_Circle(i * kRoomW, j * kRoomH, kColumnR);
  d.A_Lay(kDoorLay);
  d.A_Col(kDoorCol, 0);
  for (int32_t j = 0; j < plan.rows; ++j)
    for (int32_t i = 0; i < plan.cols; ++i)
      if (rng.Next(4) == 0) d.A_Arc(i * kRoomW + 4, j * kRoomH, kDoorR, 0, 90, 1, 0);

  // Room names and the title.
  d.A_Lay(kTextLay);
  d.A_Mjs(0, 2.5, 2.5, 0, kTextCol, 0);
  for (int32_t j = 0; j < plan.rows; ++j)
    for (int32_t i = 0; i < plan.cols; ++i) {
      const std::u16string name = RoomName(j * plan.cols + i);
      d.A_Text(0, i * kRoomW + 12, j * kRoomH + 14, PaperLength(name, 2.5), 0, name);
    }
  const std::u16string title = u"生成平面図 " + Int2Str(plan.cols) + u" x " + Int2Str(plan.rows);
  d.A_Mjs(0, 5, 5, 0, kTextCol, 0);
  d.A_Text(0, 0, plan.rows * kRoomH + 8, PaperLength(title, 5), 0, title);
}

}  // namespace host
