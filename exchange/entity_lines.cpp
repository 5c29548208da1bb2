// Entity lines of the host's exchange file: each accepted
// line adds one record to its kind's list and one index entry, with the
// attributes that the state lines before it have set. Polylines and
// dimensions span several lines; solids with repeated corners are stored
// with fewer corners.
#include <cmath>
#include <string_view>
#include <type_traits>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/kinds.h"
#include "exchange/read_rules.h"

namespace {

using View = std::u16string_view;

// Two solid corners coincide when both coordinate differences are at most this.
constexpr double kSolidCornerTol = 1e-12;

struct Pt {
  double x, y;
};

bool Coincide(const Pt& a, const Pt& b) {
  return std::fabs(a.x - b.x) <= kSolidCornerTol && std::fabs(a.y - b.y) <= kSolidCornerTol;
}

}  // namespace

void TJGReader::EndEntity() {
  g_.w_Next.Attr = 0;
  g_.w_Next.IPNo = 0;
  g_.w_Read.CrvFl = false;
  g_.w_Read.DimFl = false;
}

template <class Kind>
typename Kind::Record& TJGReader::Add() {
  return g_.AddEntity(Kind::Records(g_), Kind::Counter(g_), Kind::yn);
}

void TJGReader::Circle(int32_t) {
  TJwwEntCircle& c = Add<CircleKind>();
  c.cx = Num(1);
  c.cy = Num(2);
  c.cr = Num(3);
  EndEntity();
}

void TJGReader::Arc(int32_t) {
  TJwwEntArc& a = Add<ArcKind>();
  a.cx = Num(1);
  a.cy = Num(2);
  a.cr = Num(3);
  a.sa = Num(4);
  a.ea = Num(5);
  a.he = Num(6);
  a.ka = Num(7);
  EndEntity();
}

// Fills a text record from the current line; `att` is already set.
void TJGReader::FillText(TJwwEntText& t, int32_t no) {
  t.no = no;
  t.cc = g_.w_Set.Mbs;
  t.cn = g_.w_Set.Mjs;
  if (t.cn >= 1 && t.cn <= kTextKinds) {
    const TJwwMojisyu& m = g_.Mojisyu[static_cast<size_t>(t.cn)];
    t.mw = m.mw;
    t.mh = m.mh;
    t.md = m.md;
    t.att.Col = m.mc;
  } else {
    t.mw = g_.w_Set.MjsW;
    t.mh = g_.w_Set.MjsH;
    t.md = g_.w_Set.MjsD;
    t.att.Col = g_.w_Set.MjsC;
  }
  t.x1 = Num(1);
  t.y1 = Num(2);
  t.x2 = Num(3);
  t.y2 = Num(4);
  t.fo = g_.w_Set.Font;
  t.st.assign(F(5));
}

// A text word: a text, or inside a dimension group "cs" completes the dimension.
void TJGReader::TextLine(int32_t code) {
  if (code == kDimTextCode && g_.w_Read.DimFl) {
    Dimension();
  } else {
    Text(code);
  }
}

void TJGReader::Text(int32_t no) {
  TJwwEntText& t = Add<TextKind>();
  FillText(t, no);
  EndEntity();
}

// "cs" inside a dimension group: the waiting dimension line and this text.
void TJGReader::Dimension() {
  TJwwEntDim& d = Add<DimensionKind>();
  d.lin = g_.EntSunLine;
  d.lin.CrvNo = 0;
  g_.SetEntAttr(d.txt.att);
  FillText(d.txt, kDimTextCode);
  EndEntity();
}

void TJGReader::Point(int32_t) {
  TJwwEntPnt& p = Add<PointKind>();
  p.att.Col = g_.w_Set.PtCol;
  p.px = Num(1);
  p.py = Num(2);
  EndEntity();
}

void TJGReader::Marker(int32_t) {
  TJwwEntMark& m = Add<MarkerKind>();
  m.att.Col = g_.w_Set.PtCol;
  m.px = Num(1);
  m.py = Num(2);
  m.bai = Num(3);
  m.ang = Num(4);
  m.cod = Int(5);
  EndEntity();
}

void TJGReader::Block(int32_t) {
  TJwwEntBlk& b = Add<BlockKind>();
  b.px = Num(1);
  b.py = Num(2);
  b.nam.assign(F(3));
  EndEntity();
}

void TJGReader::Solid2(double x1, double y1, double x2, double y2) {
  TJwwEntSld2& s = Add<Solid2Kind>();
  s.Color = g_.w_Set.SlCol;
  s.x1 = x1;
  s.y1 = y1;
  s.x2 = x2;
  s.y2 = y2;
}

void TJGReader::Solid3(double x1, double y1, double x2, double y2, double x3, double y3) {
  TJwwEntSld3& s = Add<Solid3Kind>();
  s.Color = g_.w_Set.SlCol;
  s.x1 = x1;
  s.y1 = y1;
  s.x2 = x2;
  s.y2 = y2;
  s.x3 = x3;
  s.y3 = y3;
}

// "sl" with 5, 7 or at least 9 fields; repeated corners give fewer corners.
void TJGReader::Solid(int32_t) {
  const int32_t n = fl_.n;
  const Pt p1{Num(1), Num(2)};
  const Pt p2{Num(3), Num(4)};
  if (n == 5) {
    Solid2(p1.x, p1.y, p2.x, p2.y);
  } else if (n == 7) {
    const Pt p3{Num(5), Num(6)};
    if (Coincide(p1, p2)) {
      Solid2(p1.x, p1.y, p3.x, p3.y);
    } else if (Coincide(p2, p3)) {
      Solid2(p1.x, p1.y, p2.x, p2.y);
    } else {
      Solid3(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    }
  } else {
    const Pt p3{Num(5), Num(6)};
    const Pt p4{Num(7), Num(8)};
    if (Coincide(p1, p2) && Coincide(p1, p3)) {
      Solid2(p1.x, p1.y, p4.x, p4.y);
    } else if (Coincide(p2, p3) && Coincide(p2, p4)) {
      Solid2(p1.x, p1.y, p2.x, p2.y);
    } else if (Coincide(p1, p2) && Coincide(p3, p4)) {
      Solid2(p1.x, p1.y, p3.x, p3.y);
    } else if (Coincide(p4, p1) || Coincide(p4, p2) || Coincide(p4, p3)) {
      Solid3(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    } else if (Coincide(p3, p1) || Coincide(p3, p2)) {
      Solid3(p1.x, p1.y, p2.x, p2.y, p4.x, p4.y);
    } else if (Coincide(p2, p1)) {
      Solid3(p1.x, p1.y, p3.x, p3.y, p4.x, p4.y);
    } else {
      TJwwEntSld4& s = Add<Solid4Kind>();
      s.Color = g_.w_Set.SlCol;
      s.x1 = p1.x;
      s.y1 = p1.y;
      s.x2 = p2.x;
      s.y2 = p2.y;
      s.x3 = p3.x;
      s.y3 = p3.y;
      s.x4 = p4.x;
      s.y4 = p4.y;
    }
  }
  EndEntity();
}

// "sc", "se" (code `fl`) and "so", "sg" (real `ri`): centre, radius, axis
// ratio, tilt, two angles, then the eighth value.
template <class Kind>
void TJGReader::RoundSolid(int32_t) {
  using S = typename Kind::Record;
  S& s = Add<Kind>();
  s.Color = g_.w_Set.SlCol;
  s.cx = Num(1);
  s.cy = Num(2);
  s.cr = Num(3);
  s.he = Num(4);
  s.ka = Num(5);
  s.sa = Num(6);
  s.da = Num(7);
  if constexpr (std::is_same_v<S, TJwwEntSldC>) {
    s.fl = Int(8);
  } else {
    s.ri = Num(8);
  }
  EndEntity();
}

// A plain line: four fields. Inside a dimension group the dimension line waits in
// EntSunLine without an index entry; otherwise a line record, numbered with
// the open polyline. Groups stay open.
void TJGReader::PlainLine() {
  TJwwEntLine* line = nullptr;
  if (g_.w_Read.DimFl) {
    line = &g_.EntSunLine;
    *line = TJwwEntLine{};
    g_.SetEntAttr(line->att);
  } else {
    line = &Add<LineKind>();
    line->CrvNo = g_.w_Read.CrvFl ? g_.w_Read.CrvNo : 0;
  }
  line->x1 = Num(0);
  line->y1 = Num(1);
  line->x2 = Num(2);
  line->y2 = Num(3);
  g_.w_Next.Attr = 0;
  g_.w_Next.IPNo = 0;
}

template void TJGReader::RoundSolid<SolidCKind>(int32_t);
template void TJGReader::RoundSolid<SolidEKind>(int32_t);
template void TJGReader::RoundSolid<SolidOKind>(int32_t);
template void TJGReader::RoundSolid<SolidGKind>(int32_t);
