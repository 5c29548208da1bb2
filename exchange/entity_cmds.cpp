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

// Builds one reply line of ASCII characters in place: a command word, then
// fields each after one blank. Numbers are formatted straight into it.
class LineBuilder {
 public:
  explicit LineBuilder(std::string_view word) : n_(word.copy(buf_, word.size())) {}
  // A line entity has no command word: its first number starts the line.
  LineBuilder() = default;

  LineBuilder& Num(double v) {
    if (n_ != 0) buf_[n_++] = ' ';
    n_ += Dbl2Chars(v, buf_ + n_);
    return *this;
  }
  LineBuilder& Nums(std::initializer_list<double> vs) {
    for (double v : vs) Num(v);
    return *this;
  }
  LineBuilder& Int(int32_t v) {
    buf_[n_++] = ' ';
    n_ += Int2Chars(v, buf_ + n_);
    return *this;
  }
  std::string_view View() const { return std::string_view(buf_, n_); }

 private:
  // The longest line, a word with eight numbers (or seven and an integer),
  // ends before 200 characters; the formatter needs kNumberTextMax beyond.
  char buf_[256];
  size_t n_ = 0;
};

// Text command words by text code 0..9.
constexpr std::string_view kTextWords[] = {"ch", "cv", "cs", "cr", "co",
                                           "cp", "ct", "ck", "cz", "c2"};


bool IsBlank(const std::u16string& m) { return DelSpace(m).empty(); }

}  // namespace

// ---------------------------------------------------------------------------
// Shared tests and the dimension label (also used by the adders).

bool TJGdata::PointsCoincide(double x1, double y1, double x2, double y2) {
  return std::fabs(x2 - x1) < kEqualTol && std::fabs(y2 - y1) < kEqualTol;
}

bool TJGdata::NearZero(double v) { return std::fabs(v) <= kEqualTol; }

std::u16string TJGdata::DimLabel(const std::u16string& m, double lx1, double ly1, double lx2,
                                 double ly2) {
  if (!IsBlank(m)) return m;
  const double len = Dist2P(lx1, ly1, lx2, ly2);
  // A floating-point truncation: an integer cast would overflow for long lines.
  return Dbl2Str(std::trunc(len / 1e-10 + 0.5) * 1e-10);
}

// ---------------------------------------------------------------------------

void TJGdata::S_Area() {
  AppendAscii(LineBuilder("hn").Nums({AreaX1, AreaY1, AreaX2, AreaY2}).View());
}

void TJGdata::S_Line(double x1, double y1, double x2, double y2) {
  if (PointsCoincide(x1, y1, x2, y2)) return;
  AppendAscii(LineBuilder().Nums({x1, y1, x2, y2}).View());
}

void TJGdata::S_PLineStart() { AppendAscii("pl"); }

void TJGdata::S_PLineEnd() { AppendAscii("#"); }

void TJGdata::S_PLineSet(double px1, double py1, double px2, double py2) {
  if (t_PLineN < 0) t_PLineN = 0;
  ++t_PLineN;
  t_PLine.resize(static_cast<size_t>(t_PLineN));
  t_PLine.back() = TJwwPLine{px1, py1, px2, py2};
}

void TJGdata::S_PLineReset() {
  t_PLineN = 0;
  std::vector<TJwwPLine>().swap(t_PLine);
}

void TJGdata::S_PLine() {
  const size_t n = std::min(static_cast<size_t>(t_PLineN > 0 ? t_PLineN : 0), t_PLine.size());
  if (n == 0) return;
  if (n >= 2) S_PLineStart();
  for (size_t i = 0; i < n; ++i) {
    const TJwwPLine& p = t_PLine[i];
    S_Line(p.x1, p.y1, p.x2, p.y2);
  }
  if (n >= 2) S_PLineEnd();
}

void TJGdata::S_Ten(double x, double y) { AppendAscii(LineBuilder("pt").Nums({x, y}).View()); }

void TJGdata::S_Mark(double x, double y, double bai, double ang, int32_t cod) {
  if (cod < kMinMarkCode || cod > kMaxMarkCode) cod = kDefaultMarkCode;
  if (NearZero(bai)) bai = 1;
  AppendAscii(LineBuilder("pt").Nums({x, y, bai, ang}).Int(cod).View());
}

void TJGdata::S_Circle(double x, double y, double r) {
  if (r <= kEqualTol) return;
  AppendAscii(LineBuilder("ci").Nums({x, y, r}).View());
}

void TJGdata::S_Arc(double x, double y, double r, double sa, double ea, double h, double ka) {
  if (r <= kEqualTol || NearZero(h)) return;
  AppendAscii(LineBuilder("ci").Nums({x, y, r, sa, ea, h, ka}).View());
}

void TJGdata::S_Text(int32_t no, double x1, double y1, double x2, double y2,
                     const std::u16string& m) {
  if ((NearZero(x2) && NearZero(y2)) || IsBlank(m)) return;
  LineBuilder b((no >= 0 && no <= 9) ? kTextWords[no] : kTextWords[0]);
  AppendTextLine(b.Nums({x1, y1, x2, y2}).View(), m);
}

void TJGdata::S_Dim(double lx1, double ly1, double lx2, double ly2, double tx1, double ty1,
                    double tx2, double ty2, const std::u16string& m) {
  if (PointsCoincide(lx1, ly1, lx2, ly2) || (NearZero(tx2) && NearZero(ty2))) return;
  AppendAscii("msg");
  AppendAscii(LineBuilder().Nums({lx1, ly1, lx2, ly2}).View());
  LineBuilder b("cs");
  AppendTextLine(b.Nums({tx1, ty1, tx2, ty2}).View(), DimLabel(m, lx1, ly1, lx2, ly2));
}

void TJGdata::S_Solid2(double x1, double y1, double x2, double y2) {
  if (PointsCoincide(x1, y1, x2, y2)) return;
  AppendAscii(LineBuilder("sl").Nums({x1, y1, x2, y2}).View());
}

void TJGdata::S_Solid3(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (PointsCoincide(x1, y1, x2, y2) || PointsCoincide(x1, y1, x3, y3) ||
      PointsCoincide(x2, y2, x3, y3))
    return;
  AppendAscii(LineBuilder("sl").Nums({x1, y1, x2, y2, x3, y3}).View());
}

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
      AppendAscii(LineBuilder("sl").Nums({x1, y1, x2, y2, x3, y3, x4, y4}).View());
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
  AppendAscii(LineBuilder("sc").Nums({x, y, r, h, ka, sa, da}).Int(cod).View());
}

void TJGdata::S_SolidD(double x, double y, double r, double h, double ka, double sa, double da,
                       int32_t cod) {
  if (r <= kEqualTol || NearZero(h)) return;
  if (cod != 0 && cod != 100) return;
  AppendAscii(LineBuilder("se").Nums({x, y, r, h, ka, sa, da}).Int(cod).View());
}

void TJGdata::S_SolidO(double x, double y, double r, double h, double ka, double sa, double da,
                       double ri) {
  // A ring needs a positive inner radius clearly inside the outer one.
  if (r <= kEqualTol || ri <= kEqualTol || ri >= r - kEqualTol || NearZero(h)) return;
  AppendAscii(LineBuilder("so").Nums({x, y, r, h, ka, sa, da, ri}).View());
}

void TJGdata::S_SolidG(double x, double y, double r, double h, double ka, double sa, double da,
                       double ri) {
  if (r <= kEqualTol || ri <= kEqualTol || ri >= r - kEqualTol || NearZero(h)) return;
  AppendAscii(LineBuilder("sg").Nums({x, y, r, h, ka, sa, da, ri}).View());
}
