// Adding entities to the store: the working-attribute setters and the adders,
// each adder with a working-attribute and an explicit-attribute form.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/MyFunc.h"
#include "exchange/JwwGaibu.h"

namespace {

// The two points of an entity that holds them as x1, y1, x2, y2.
template <class R>
void SetEnds(R& r, double x1, double y1, double x2, double y2) {
  r.x1 = x1;
  r.y1 = y1;
  r.x2 = x2;
  r.y2 = y2;
}

}  // namespace

// Size, colour, "cc" value and font of a new text from the working text kind.
void TJGdata::SetTextSettings(TJwwEntText& t) {
  // Kinds 1 to 10 take size, spacing and colour from the drawing's table: kind 3 reads Mojisyu[3]
  // and ignores the sizes held in w_Set. Any other kind uses the sizes and colour that A_Mjs
  // stored. Both branches overwrite att.Col, so the attributes must already be in the record when
  // this runs.
  const int32_t k = w_Set.Mjs;
  t.cc = w_Set.Mbs;
  t.cn = k;
  t.fo = w_Set.Font;
  if (k >= 1 && k <= 10) {
    const TJwwMojisyu& m = Mojisyu[static_cast<size_t>(k)];
    t.mw = m.mw;
    t.mh = m.mh;
    t.md = m.md;
    t.att.Col = m.mc;
  } else {
    t.mw = w_Set.MjsW;
    t.mh = w_Set.MjsH;
    t.md = w_Set.MjsD;
    t.att.Col = w_Set.MjsC;
  }
}

// ---------------------------------------------------------------------------
// Working-attribute setters: they change what new entities get, never the
// force flags of the reply.

void TJGdata::A_LGrp(int32_t lgrp) { w_Set.LGrp = lgrp; }

void TJGdata::A_Lay(int32_t lay) { w_Set.Lay = lay; }

// With mode 1 the caller's numbering is converted first, so 12 becomes 103 and aCol becomes the
// green of that fixed colour. A number of 0 or less then means the current colour CurCol. With
// another mode the number is stored as given, and aCol is 0 when it lies outside 1..9 and
// 101..116.
void TJGdata::A_Col(int32_t col, int32_t mode) {
  if (mode == 1) col = ConvCol(col);
  w_Set.Col = col;
  aCol = ColToRGB(col);
}

void TJGdata::A_Ltp(int32_t ltp, int32_t mode) {
  // ConvLtp leaves 1..9 alone, moves 10..18 up by one and adds 12 from there on, so 12 becomes 13
  // and 19 becomes 31; 0 or less gives CurLtp.
  if (mode == 1) ltp = ConvLtp(ltp);
  w_Set.Ltp = ltp;
}

void TJGdata::A_Wid(int32_t wid) {
  // The range test comes after this replacement, so a CurWid outside the range also ends as 0.
  if (wid == -1) wid = CurWid;
  if (wid < 0 || wid > kMaxWidth) wid = 0;
  w_Set.Wid = wid;
}

void TJGdata::A_Mjs(int32_t mjs, double mw, double mh, double md, int32_t col, int32_t mode) {
  // ResolveMjs changes its arguments in place, so the lines below store the resolved values. A
  // kind outside 0..kTextKinds is replaced by CurMjs, and if that is 0 the sizes and colour come
  // from the current ones as well.
  ResolveMjs(mjs, mw, mh, md, col, mode);
  w_Set.Mjs = mjs;
  w_Set.MjsW = mw;
  w_Set.MjsH = mh;
  w_Set.MjsD = md;
  w_Set.MjsC = col;
  aCol = ColToRGB(col);
}

void TJGdata::A_Mbs(int32_t mbs) { w_Set.Mbs = (mbs < 0 || mbs > kMaxMbs) ? 0 : mbs; }

void TJGdata::A_Font(const std::u16string& fnt) {
  // Both an empty name and "<>" select the current font, the same rule that S_Font applies.
  w_Set.Font = (fnt.empty() || fnt == u"<>") ? CurFont : fnt;
}

void TJGdata::A_PCol(int32_t col, int32_t mode) {
  if (mode == 1) col = ConvCol(col);
  w_Set.PtCol = col;
  aCol = ColToRGB(col);
}

void TJGdata::A_SCol(int32_t col) {
  if (col < 0 || col > kMaxRGB) col = 0;
  w_Set.SlCol = col;
  aSCol = col;
}

void TJGdata::A_SColRGB(int32_t r, int32_t g, int32_t b) {
  // A component out of range becomes 0, not the nearest bound: one above kMaxComponent turns that
  // channel off instead of saturating it.
  auto clamp = [](int32_t c) { return (c < 0 || c > kMaxComponent) ? 0 : c; };
  w_Set.SlCol = RGBValue(clamp(r), clamp(g), clamp(b));
  aSCol = w_Set.SlCol;
}

void TJGdata::A_Attr(int32_t att) {
  // Bits other than these five are dropped. An `att` of 9 stays 9, while 24 (8 and 16 together)
  // becomes 16. The result goes to w_Next, not w_Set, because it is meant for the next entity and
  // is no lasting setting.
  int32_t bits = att & (1 | 2 | 4 | 16);
  if ((att & 8) != 0 && (att & 16) == 0) bits |= 8;  // "z5" takes the place of "z4"
  w_Next.Attr = bits;
}

// ---------------------------------------------------------------------------
// Adders with the working attributes.

void TJGdata::A_Line(double ax1, double ay1, double ax2, double ay2) {
  // Every test that can refuse an entity runs before AddEntity, so a refused call leaves list and
  // counter untouched. AddWith depends on this to tell whether a record was added.
  if (PointsCoincide(ax1, ay1, ax2, ay2)) return;
  // The reference points into a vector, so it must not be used after another entity of the same
  // kind has been added.
  TJwwEntLine& r = AddEntity(EntLine, EntLineN, kYnLine);
  SetEnds(r, ax1, ay1, ax2, ay2);
}

void TJGdata::A_Ten(double ax, double ay) {
  TJwwEntPnt& r = AddEntity(EntPnt, EntPntN, kYnPnt);
  // Points and markers have their own working colour, which replaces the one for lines; this must
  // follow AddEntity to have the last word.
  r.att.Col = w_Set.PtCol;
  r.px = ax;
  r.py = ay;
}

void TJGdata::A_Mark(double ax, double ay, double abai, double aang, int32_t acod) {
  TJwwEntMark& r = AddEntity(EntMark, EntMarkN, kYnMark);
  r.att.Col = w_Set.PtCol;
  r.px = ax;
  r.py = ay;
  // Unusable values are replaced instead of refused, so a marker is added on every call: a scale
  // near zero becomes 1 and an unknown code the default one.
  r.bai = NearZero(abai) ? 1 : abai;
  r.ang = aang;
  r.cod = (acod < kMinMarkCode || acod > kMaxMarkCode) ? kDefaultMarkCode : acod;
}

void TJGdata::A_Circle(double ax, double ay, double ar) {
  // This refuses negative radii as well as tiny ones.
  if (ar <= kEqualTol) return;
  TJwwEntCircle& r = AddEntity(EntCirc, EntCircN, kYnCirc);
  r.cx = ax;
  r.cy = ay;
  r.cr = ar;
}

void TJGdata::A_Arc(double ax, double ay, double ar, double asa, double aea, double ah,
                    double aka) {
  if (ar <= kEqualTol) return;
  TJwwEntArc& r = AddEntity(EntArc, EntArcN, kYnArc);
  r.cx = ax;
  r.cy = ay;
  r.cr = ar;
  r.sa = asa;
  r.ea = aea;
  // A ratio near zero is stored as 1, which makes the arc circular, whereas S_Arc writes nothing
  // for such a ratio.
  r.he = NearZero(ah) ? 1 : ah;
  r.ka = aka;
}

void TJGdata::A_Text(int32_t ano, double ax1, double ay1, double ax2, double ay2,
                     const std::u16string& am) {
  // The second pair is compared with zero and not with the first point, so it acts as a direction:
  // (5, 5) with (5, 5) is accepted, (5, 5) with (0, 0) is not.
  if ((NearZero(ax2) && NearZero(ay2)) || DelSpace(am).empty()) return;
  const std::u16string text = am;  // `am` may live in the list that grows below
  TJwwEntText& r = AddEntity(EntText, EntTextN, kYnText);
  r.no = (ano < 0 || ano > 9) ? 0 : ano;
  SetTextSettings(r);
  SetEnds(r, ax1, ay1, ax2, ay2);
  r.st = text;
}

void TJGdata::A_Dim(double lx1, double ly1, double lx2, double ly2, double tx1, double ty1,
                    double tx2, double ty2, const std::u16string& m) {
  if (PointsCoincide(lx1, ly1, lx2, ly2) || (NearZero(tx2) && NearZero(ty2))) return;
  // The label is built before the list grows, because `m` may be the text of a dimension already
  // in that list.
  std::u16string label = DimLabel(m, lx1, ly1, lx2, ly2);
  TJwwEntDim& r = AddEntity(EntDim, EntDimN, kYnDim);
  // A dimension carries attributes three times: its own, those of its line and those of its text.
  // The two inner sets are filled here by hand.
  SetEntAttr(r.lin.att);
  r.lin.CrvNo = 0;
  SetEnds(r.lin, lx1, ly1, lx2, ly2);
  SetEntAttr(r.txt.att);
  r.txt.no = kDimTextCode;
  // This must follow SetEntAttr, because it replaces the text's colour with that of the text kind.
  SetTextSettings(r.txt);
  SetEnds(r.txt, tx1, ty1, tx2, ty2);
  r.txt.st = std::move(label);
}

void TJGdata::A_Solid2(double ax1, double ay1, double ax2, double ay2) {
  if (PointsCoincide(ax1, ay1, ax2, ay2)) return;
  TJwwEntSld2& r = AddEntity(EntSld2, EntSld2N, kYnSld2);
  // The fill colour has a field of its own, apart from the pen colour in the attributes.
  r.Color = w_Set.SlCol;
  SetEnds(r, ax1, ay1, ax2, ay2);
}

void TJGdata::A_Solid3(double ax1, double ay1, double ax2, double ay2, double ax3, double ay3) {
  // Any coinciding pair drops the whole solid; it is not reduced to a two-point one, as the reader
  // does with such input.
  if (PointsCoincide(ax1, ay1, ax2, ay2) || PointsCoincide(ax1, ay1, ax3, ay3) ||
      PointsCoincide(ax2, ay2, ax3, ay3))
    return;
  TJwwEntSld3& r = AddEntity(EntSld3, EntSld3N, kYnSld3);
  r.Color = w_Set.SlCol;
  SetEnds(r, ax1, ay1, ax2, ay2);
  r.x3 = ax3;
  r.y3 = ay3;
}

void TJGdata::A_Solid4(double ax1, double ay1, double ax2, double ay2, double ax3, double ay3,
                       double ax4, double ay4) {
  // Repeated corners reduce the solid, as the reply command does.
  const double x[4] = {ax1, ax2, ax3, ax4}, y[4] = {ay1, ay2, ay3, ay4};
  // ReduceSolid4 fills these indices only when it returns 3, so they must not be read in the other
  // cases.
  int k[3];
  const int corners = ReduceSolid4(x, y, k);
  // With corners (0,0), (0,0), (4,0), (4,3) the indices are 0, 2, 3 and the triangle (0,0), (4,0),
  // (4,3) is passed on. A_Solid3 tests again and drops it if a second pair coincides.
  if (corners == 3) return A_Solid3(x[k[0]], y[k[0]], x[k[1]], y[k[1]], x[k[2]], y[k[2]]);
  if (corners != 4) return;
  TJwwEntSld4& r = AddEntity(EntSld4, EntSld4N, kYnSld4);
  r.Color = w_Set.SlCol;
  SetEnds(r, ax1, ay1, ax2, ay2);
  r.x3 = ax3;
  r.y3 = ay3;
  r.x4 = ax4;
  r.y4 = ay4;
}

namespace {

// Serves both round-solid record types, which differ only in their last field, `fl` or `ri`.
// Returning the record lets the caller set that field in the same statement.
template <class R>
R& FillArcSolid(R& r, int32_t color, double ax, double ay, double ar, double ah, double aka,
                double asa, double ada) {
  r.Color = color;
  r.cx = ax;
  r.cy = ay;
  r.cr = ar;
  r.he = ah;
  r.ka = aka;
  r.sa = asa;
  r.da = ada;
  return r;
}

}  // namespace

void TJGdata::A_SolidC(double ax, double ay, double ar, double ah, double aka, double asa,
                       double ada, int32_t acod) {
  if (ar <= kEqualTol || NearZero(ah) || (acod != -1 && acod != 0 && acod != 5 && acod != 100))
    return;
  TJwwEntSldC& r = AddEntity(EntSldC, EntSldCN, kYnSldC);
  FillArcSolid(r, w_Set.SlCol, ax, ay, ar, ah, aka, asa, ada).fl = acod;
}

void TJGdata::A_SolidD(double ax, double ay, double ar, double ah, double aka, double asa,
                       double ada, int32_t acod) {
  // The record type is the same as in A_SolidC, but only codes 0 and 100 are accepted, and the
  // list and kind constant are separate.
  if (ar <= kEqualTol || NearZero(ah) || (acod != 0 && acod != 100)) return;
  TJwwEntSldC& r = AddEntity(EntSldE, EntSldEN, kYnSldE);
  FillArcSolid(r, w_Set.SlCol, ax, ay, ar, ah, aka, asa, ada).fl = acod;
}

void TJGdata::A_SolidO(double ax, double ay, double ar, double ah, double aka, double asa,
                       double ada, double ari) {
  // A ring needs a positive inner radius clearly inside the outer one.
  if (ar <= kEqualTol || ari <= kEqualTol || ari >= ar - kEqualTol || NearZero(ah)) return;
  TJwwEntSldD& r = AddEntity(EntSldO, EntSldON, kYnSldO);
  FillArcSolid(r, w_Set.SlCol, ax, ay, ar, ah, aka, asa, ada).ri = ari;
}

void TJGdata::A_SolidG(double ax, double ay, double ar, double ah, double aka, double asa,
                       double ada, double ari) {
  if (ar <= kEqualTol || ari <= kEqualTol || ari >= ar - kEqualTol || NearZero(ah)) return;
  TJwwEntSldD& r = AddEntity(EntSldG, EntSldGN, kYnSldG);
  FillArcSolid(r, w_Set.SlCol, ax, ay, ar, ah, aka, asa, ada).ri = ari;
}

// ---------------------------------------------------------------------------
// Adders with explicit attributes: the working-attribute form adds the entity,
// then all seven attribute fields of the new record are replaced by `at`. The
// working attributes stay as they are.

namespace {

// Runs `add` and, when it appended to `list`, gives the new record `at`.
template <class T, class Add>
bool AddWith(const TJwwEntAttr& at, std::vector<T>& list, const int32_t& count, Add add) {
  const TJwwEntAttr a = at;  // `at` may live in the list that grows
  // `count` refers to the live counter, so reading it again after `add` shows whether a record was
  // appended.
  const int32_t before = count;
  add();
  // Without this return a refused entity would put `at` on the record added before it.
  if (count <= before) return false;
  list[static_cast<size_t>(count) - 1].att = a;
  return true;
}

}  // namespace

void TJGdata::A_Line(const TJwwEntAttr& at, double ax1, double ay1, double ax2, double ay2) {
  // The argument list without attributes selects the working-attribute overload, so the call does
  // not recurse.
  AddWith(at, EntLine, EntLineN, [&] { A_Line(ax1, ay1, ax2, ay2); });
}

void TJGdata::A_Ten(const TJwwEntAttr& at, double ax, double ay) {
  AddWith(at, EntPnt, EntPntN, [&] { A_Ten(ax, ay); });
}

void TJGdata::A_Mark(const TJwwEntAttr& at, double ax, double ay, double abai, double aang,
                     int32_t acod) {
  AddWith(at, EntMark, EntMarkN, [&] { A_Mark(ax, ay, abai, aang, acod); });
}

void TJGdata::A_Circle(const TJwwEntAttr& at, double ax, double ay, double ar) {
  AddWith(at, EntCirc, EntCircN, [&] { A_Circle(ax, ay, ar); });
}

void TJGdata::A_Arc(const TJwwEntAttr& at, double ax, double ay, double ar, double asa,
                    double aea, double ah, double aka) {
  AddWith(at, EntArc, EntArcN, [&] { A_Arc(ax, ay, ar, asa, aea, ah, aka); });
}

void TJGdata::A_Text(const TJwwEntAttr& at, int32_t ano, double ax1, double ay1, double ax2,
                     double ay2, const std::u16string& am) {
  AddWith(at, EntText, EntTextN, [&] { A_Text(ano, ax1, ay1, ax2, ay2, am); });
}

void TJGdata::A_Dim(const TJwwEntAttr& at, double lx1, double ly1, double lx2, double ly2,
                    double tx1, double ty1, double tx2, double ty2, const std::u16string& m) {
  // AddWith makes its own copy, but the attributes are needed again below, after the list that may
  // hold `at` has grown.
  const TJwwEntAttr a = at;
  if (!AddWith(a, EntDim, EntDimN, [&] { A_Dim(lx1, ly1, lx2, ly2, tx1, ty1, tx2, ty2, m); }))
    return;
  TJwwEntDim& r = EntDim[static_cast<size_t>(EntDimN) - 1];
  // AddWith has replaced only the dimension's own attributes; the line and the text still carry
  // the working ones.
  r.lin.att = a;
  r.txt.att = a;
  // A text of one of the drawing's kinds keeps that kind's colour.
  const int32_t k = r.txt.cn;
  if (k >= 1 && k <= 10) r.txt.att.Col = Mojisyu[static_cast<size_t>(k)].mc;
}

void TJGdata::A_Solid2(const TJwwEntAttr& at, double ax1, double ay1, double ax2, double ay2) {
  AddWith(at, EntSld2, EntSld2N, [&] { A_Solid2(ax1, ay1, ax2, ay2); });
}

void TJGdata::A_Solid3(const TJwwEntAttr& at, double ax1, double ay1, double ax2, double ay2,
                       double ax3, double ay3) {
  AddWith(at, EntSld3, EntSld3N, [&] { A_Solid3(ax1, ay1, ax2, ay2, ax3, ay3); });
}

void TJGdata::A_Solid4(const TJwwEntAttr& at, double ax1, double ay1, double ax2, double ay2,
                       double ax3, double ay3, double ax4, double ay4) {
  // A solid that collapses to three corners gets `at` as well, like every
  // other entity added with explicit attributes.
  const TJwwEntAttr a = at;
  // A reduced solid lands in the list of three-cornered ones, which AddWith does not watch here,
  // so its counter is remembered separately.
  const int32_t before3 = EntSld3N;
  if (AddWith(a, EntSld4, EntSld4N, [&] { A_Solid4(ax1, ay1, ax2, ay2, ax3, ay3, ax4, ay4); }))
    return;
  // AddWith returns false both for a reduced and for a dropped solid. Only growth of this counter
  // tells them apart; without the test a dropped solid would change an older triangle.
  if (EntSld3N > before3) EntSld3[static_cast<size_t>(EntSld3N) - 1].att = a;
}

void TJGdata::A_SolidC(const TJwwEntAttr& at, double ax, double ay, double ar, double ah,
                       double aka, double asa, double ada, int32_t acod) {
  AddWith(at, EntSldC, EntSldCN, [&] { A_SolidC(ax, ay, ar, ah, aka, asa, ada, acod); });
}

void TJGdata::A_SolidD(const TJwwEntAttr& at, double ax, double ay, double ar, double ah,
                       double aka, double asa, double ada, int32_t acod) {
  AddWith(at, EntSldE, EntSldEN, [&] { A_SolidD(ax, ay, ar, ah, aka, asa, ada, acod); });
}

void TJGdata::A_SolidO(const TJwwEntAttr& at, double ax, double ay, double ar, double ah,
                       double aka, double asa, double ada, double ari) {
  AddWith(at, EntSldO, EntSldON, [&] { A_SolidO(ax, ay, ar, ah, aka, asa, ada, ari); });
}

void TJGdata::A_SolidG(const TJwwEntAttr& at, double ax, double ay, double ar, double ah,
                       double aka, double asa, double ada, double ari) {
  // When the radii or the ratio are refused, nothing is appended and the attributes of the last
  // ring stay as they were.
  AddWith(at, EntSldG, EntSldGN, [&] { A_SolidG(ax, ay, ar, ah, aka, asa, ada, ari); });
}
