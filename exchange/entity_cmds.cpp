// Entity commands of the reply: one host command line per entity, degenerate
// geometry dropped.
#include <cmath>
#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "common/MyFunc.h"
#include "exchange/JwwGaibu.h"

namespace {


bool IsBlank(const std::u16string& m) { return DelSpace(m).empty(); }

}  // namespace

// ---------------------------------------------------------------------------
// Shared tests and the dimension label (also used by the adders).

bool TJGdata::PointsCoincide(double x1, double y1, double x2, double y2) {
  // The two axes are tested separately, so a horizontal line from (0,0) to (5,0) passes as a real
  // line although its y difference is 0.
  return std::fabs(x2 - x1) < kEqualTol && std::fabs(y2 - y1) < kEqualTol;
}

bool TJGdata::NearZero(double v) { return std::fabs(v) <= kEqualTol; }

std::u16string TJGdata::DimLabel(const std::u16string& m, double lx1, double ly1, double lx2,
                                 double ly2) {
  if (!IsBlank(m)) return m;
  // The length is rounded to a multiple of 1e-10 by adding a half and truncating, which works
  // because a length is not negative. A line from (0,0) to (3,4) gives 5.
  const double len = Dist2P(lx1, ly1, lx2, ly2);
  // A floating-point truncation: an integer cast would overflow for long lines.
  return Dbl2Str(std::trunc(len / 1e-10 + 0.5) * 1e-10);
}

// ---------------------------------------------------------------------------

void TJGdata::S_Area() {
  AppendNumbers("hn", {AreaX1, AreaY1, AreaX2, AreaY2});
}

void TJGdata::S_Line(double x1, double y1, double x2, double y2) {
  if (PointsCoincide(x1, y1, x2, y2)) return;
  // A line has no command word: the four bare numbers are the command, and the reader takes them
  // from field 0 on.
  AppendNumbers("", {x1, y1, x2, y2});
}

void TJGdata::S_PLineStart() { AppendAscii("pl"); }

void TJGdata::S_PLineEnd() { AppendAscii("#"); }

void TJGdata::S_PLineSet(double px1, double py1, double px2, double py2) {
  // The counter, not the vector's size, decides where the segment goes. If it was set back to 0
  // while five segments are held, the resize keeps one and the new segment overwrites it. As the
  // count is at least 1 after the increment, back() is valid.
  if (t_PLineN < 0) t_PLineN = 0;
  ++t_PLineN;
  t_PLine.resize(static_cast<size_t>(t_PLineN));
  t_PLine.back() = TJwwPLine{px1, py1, px2, py2};
}

void TJGdata::S_PLineReset() {
  t_PLineN = 0;
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<TJwwPLine>().swap(t_PLine);
}

void TJGdata::S_PLine() {
  // Taking the smaller of counter and size keeps the loop inside the vector when the two disagree.
  const size_t n = std::min(static_cast<size_t>(t_PLineN > 0 ? t_PLineN : 0), t_PLine.size());
  if (n == 0) return;
  // A single segment is sent as a plain line without the enclosing "pl" and "#". The segments stay
  // stored afterwards, so S_PLineReset must be called before a new polyline is collected.
  if (n >= 2) S_PLineStart();
  for (size_t i = 0; i < n; ++i) {
    const TJwwPLine& p = t_PLine[i];
    S_Line(p.x1, p.y1, p.x2, p.y2);
  }
  if (n >= 2) S_PLineEnd();
}

void TJGdata::S_Ten(double x, double y) { AppendNumbers("pt", {x, y}); }

void TJGdata::S_Mark(double x, double y, double bai, double ang, int32_t cod) {
  if (cod < kMinMarkCode || cod > kMaxMarkCode) cod = kDefaultMarkCode;
  if (NearZero(bai)) bai = 1;
  AppendNumbers("pt", {x, y, bai, ang}, &cod);
}

void TJGdata::S_Circle(double x, double y, double r) {
  if (r <= kEqualTol) return;
  AppendNumbers("ci", {x, y, r});
}

void TJGdata::S_Arc(double x, double y, double r, double sa, double ea, double h, double ka) {
  // A ratio near zero drops the arc here, while A_Arc stores it with a ratio of 1.
  if (r <= kEqualTol || NearZero(h)) return;
  AppendNumbers("ci", {x, y, r, sa, ea, h, ka});
}

void TJGdata::S_Text(int32_t no, double x1, double y1, double x2, double y2,
                     const std::u16string& m) {
  if ((NearZero(x2) && NearZero(y2)) || IsBlank(m)) return;
  // The range test also guards the table access: a number outside 0..9 uses the first word.
  AppendTextLine((no >= 0 && no <= 9) ? kTextWords[no] : kTextWords[0], {x1, y1, x2, y2}, m);
}

void TJGdata::S_Dim(double lx1, double ly1, double lx2, double ly2, double tx1, double ty1,
                    double tx2, double ty2, const std::u16string& m) {
  // Both parts are tested before anything is written, because a refusal halfway would leave an
  // incomplete group in the reply.
  if (PointsCoincide(lx1, ly1, lx2, ly2) || (NearZero(tx2) && NearZero(ty2))) return;
  AppendAscii("msg");
  AppendNumbers("", {lx1, ly1, lx2, ly2});
  // The text must come after the line: the reader keeps the line waiting and completes the
  // dimension when this text word arrives.
  AppendTextLine(kTextWords[kDimTextCode], {tx1, ty1, tx2, ty2}, DimLabel(m, lx1, ly1, lx2, ly2));
}

void TJGdata::S_Solid2(double x1, double y1, double x2, double y2) {
  if (PointsCoincide(x1, y1, x2, y2)) return;
  AppendNumbers("sl", {x1, y1, x2, y2});
}

void TJGdata::S_Solid3(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (PointsCoincide(x1, y1, x2, y2) || PointsCoincide(x1, y1, x3, y3) ||
      PointsCoincide(x2, y2, x3, y3))
    return;
  AppendNumbers("sl", {x1, y1, x2, y2, x3, y3});
}

// Returns 4 when no corners coincide, 3 with the corners to use in `keep`, and 0 when the solid is
// to be dropped. `keep` is written only for 3. A second repeated pair is left to the caller's
// three-corner test: A, A, B, B gives A, B, B, which that test refuses.
int TJGdata::ReduceSolid4(const double x[4], const double y[4], int keep[3]) {
  auto same = [&](int a, int b) { return PointsCoincide(x[a], y[a], x[b], y[b]); };
  auto three = [&](int a, int b, int c) {
    keep[0] = a;
    keep[1] = b;
    keep[2] = c;
    return 3;
  };
  // The first repeated pair decides.
  if (same(0, 1)) return three(0, 2, 3);
  // Corners 0 and 2 are opposite each other; when they coincide the outline runs out and back
  // along the same edges and encloses no area. The same holds for corners 1 and 3 below.
  if (same(0, 2)) return 0;
  if (same(0, 3)) return three(0, 1, 2);
  if (same(1, 2)) return three(0, 1, 3);
  if (same(1, 3)) return 0;
  if (same(2, 3)) return three(0, 1, 2);
  return 4;
}

void TJGdata::S_Solid4(double x1, double y1, double x2, double y2, double x3, double y3,
                       double x4, double y4) {
  const double x[4] = {x1, x2, x3, x4}, y[4] = {y1, y2, y3, y4};
  int k[3];
  switch (ReduceSolid4(x, y, k)) {
    case 4:
      AppendNumbers("sl", {x1, y1, x2, y2, x3, y3, x4, y4});
      break;
    case 3:  // S_Solid3 applies its own test
      S_Solid3(x[k[0]], y[k[0]], x[k[1]], y[k[1]], x[k[2]], y[k[2]]);
      break;
    default:
      break;
  }
}

void TJGdata::S_SolidC(double x, double y, double r, double h, double ka, double sa, double da,
                       int32_t cod) {
  if (r <= kEqualTol || NearZero(h)) return;
  if (cod != -1 && cod != 0 && cod != 5 && cod != 100) return;
  // The code is passed as an integer apart from the seven reals; the reader takes it back as field
  // 8.
  AppendNumbers("sc", {x, y, r, h, ka, sa, da}, &cod);
}

void TJGdata::S_SolidD(double x, double y, double r, double h, double ka, double sa, double da,
                       int32_t cod) {
  if (r <= kEqualTol || NearZero(h)) return;
  if (cod != 0 && cod != 100) return;
  AppendNumbers("se", {x, y, r, h, ka, sa, da}, &cod);
}

void TJGdata::S_SolidO(double x, double y, double r, double h, double ka, double sa, double da,
                       double ri) {
  // A ring needs a positive inner radius clearly inside the outer one.
  if (r <= kEqualTol || ri <= kEqualTol || ri >= r - kEqualTol || NearZero(h)) return;
  // Here the eighth value is the inner radius, a real number, so it goes in the list with the
  // others.
  AppendNumbers("so", {x, y, r, h, ka, sa, da, ri});
}

void TJGdata::S_SolidG(double x, double y, double r, double h, double ka, double sa, double da,
                       double ri) {
  if (r <= kEqualTol || ri <= kEqualTol || ri >= r - kEqualTol || NearZero(h)) return;
  AppendNumbers("sg", {x, y, r, h, ka, sa, da, ri});
}
