// Attribute commands of the reply, with change suppression, and the colour and
// line-type conversions.
#include <cstdint>

#include "common/MyFunc.h"
#include "exchange/JwwGaibu.h"

namespace {

// Upper-case hexadecimal without prefix or leading zeros; a negative value is
// written as its 32-bit two's complement.
std::u16string Hex(int32_t v) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  uint32_t u = static_cast<uint32_t>(v);
  char16_t buf[8];
  int n = 0;
  do {
    buf[n++] = kDigits[u & 0xFu];
    u >>= 4;
  } while (u != 0);
  std::u16string s;
  s.reserve(static_cast<size_t>(n));
  while (n > 0) s.push_back(buf[--n]);
  return s;
}

// 32-bit wrap-around addition, as the host's Integer arithmetic behaves,
// without signed overflow.
int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversions.

int32_t TJGdata::ConvCol(int32_t col) {
  if (col <= 0) return CurCol;
  if (col <= 9) return col;
  return WrapAdd(col, 91);  // the caller's 10..25 are the host's 101..116
}

int32_t TJGdata::ConvLtp(int32_t ltp) {
  if (ltp <= 0) return CurLtp;
  if (ltp <= 9) return ltp;
  if (ltp <= 18) return ltp + 1;
  return WrapAdd(ltp, 12);
}

int32_t TJGdata::ColToRGB(int32_t col) { return PenColourRgb(col); }

int32_t PenColourRgb(int32_t col) {
  struct Rgb {
    int32_t r, g, b;
  };
  static constexpr Rgb kPens[] = {  // colours 1..9
      {0, 192, 192}, {0, 0, 0},     {0, 192, 0},   {192, 192, 0}, {192, 0, 192},
      {0, 0, 255},   {0, 128, 128}, {255, 0, 128}, {255, 128, 255}};
  static constexpr Rgb kFixed[] = {  // colours 101..116
      {0, 0, 0},       {255, 0, 0},     {0, 255, 0},     {0, 0, 255},
      {255, 255, 0},   {255, 0, 255},   {0, 255, 255},   {0, 0, 0},
      {192, 0, 128},   {192, 128, 64},  {255, 128, 0},   {128, 192, 128},
      {0, 128, 255},   {128, 64, 255},  {192, 192, 192}, {128, 128, 128}};
  const Rgb* c = nullptr;
  if (col >= 1 && col <= 9) c = &kPens[col - 1];
  if (col >= 101 && col <= 116) c = &kFixed[col - 101];
  return c ? RGBValue(c->r, c->g, c->b) : 0;
}

// ---------------------------------------------------------------------------
// Commands with change suppression: a line is written when its force flag is
// set or its value differs from the one written last.

void TJGdata::S_LGrp(int32_t lgrp) {
  if (!w_Flg.LGrp && lgrp == w_Set.LGrp) return;
  AppendLine(u"lg" + Hex(lgrp));
  w_Set.LGrp = lgrp;
  w_Flg.LGrp = false;
  w_Flg.Lay = true;  // the host expects a layer after every layer group
}

void TJGdata::S_Lay(int32_t lay) {
  if (!w_Flg.Lay && lay == w_Set.Lay) return;
  AppendLine(u"ly" + Hex(lay));
  w_Set.Lay = lay;
  w_Flg.Lay = false;
}

void TJGdata::S_Col(int32_t col, int32_t mode) {
  if (mode == 1) col = ConvCol(col);
  if (!w_Flg.Col && col == w_Set.Col) return;
  AppendLine(u"lc" + Int2Str(col));
  w_Set.Col = col;
  w_Flg.Col = false;
  w_Flg.SCol = false;
}

void TJGdata::S_Ltp(int32_t ltp, int32_t mode) {
  if (mode == 1) ltp = ConvLtp(ltp);
  if (!w_Flg.Ltp && ltp == w_Set.Ltp) return;
  AppendLine(u"lt" + Int2Str(ltp));
  w_Set.Ltp = ltp;
  w_Flg.Ltp = false;
}

void TJGdata::S_Wid(int32_t wid) {
  if (!WidF) return;  // the host's file had no widths: the reply sends none
  if (wid == -1) wid = CurWid;
  if (wid < 0 || wid > kMaxWidth) wid = 0;
  if (!w_Flg.Wid && wid == w_Set.Wid) return;
  AppendLine(u"lw" + Int2Str(wid));
  w_Set.Wid = wid;
  w_Flg.Wid = false;
}

void TJGdata::ResolveMjs(int32_t& mjs, double& mw, double& mh, double& md, int32_t& col,
                         int32_t mode) {
  if (mode == 1) col = ConvCol(col);
  if (mjs >= 0 && mjs <= kTextKinds) return;
  mjs = CurMjs;
  if (mjs != 0) return;
  mw = CurMjsW;  // taken as they are, without conversion
  mh = CurMjsH;
  md = CurMjsD;
  col = CurMjsC;
}

void TJGdata::S_Mjs(int32_t mjs, double mw, double mh, double md, int32_t col, int32_t mode) {
  ResolveMjs(mjs, mw, mh, md, col, mode);
  const bool sizeChanged =
      mjs == 0 && (mw != w_Set.MjsW || mh != w_Set.MjsH || md != w_Set.MjsD || col != w_Set.MjsC);
  if (!w_Flg.Mjs && mjs == w_Set.Mjs && !sizeChanged) return;
  if (mjs != 0) {
    AppendLine(u"cn" + Int2Str(mjs));
  } else {
    AppendNumbers("cn0", {mw, mh, md}, &col);
    w_Set.MjsW = mw;
    w_Set.MjsH = mh;
    w_Set.MjsD = md;
    w_Set.MjsC = col;
  }
  w_Set.Mjs = mjs;
  w_Flg.Mjs = false;
}

void TJGdata::S_Mbs(int32_t mbs) {
  if (mbs < 0 || mbs > kMaxMbs) mbs = 0;
  if (!w_Flg.Mbs && mbs == w_Set.Mbs) return;
  AppendLine(u"cc" + Int2Str(mbs));
  w_Set.Mbs = mbs;
  w_Flg.Mbs = false;
}

void TJGdata::S_Font(const std::u16string& fnt) {
  const std::u16string& f = (fnt.empty() || fnt == u"<>") ? CurFont : fnt;
  if (!w_Flg.Font && f == w_Set.Font) return;
  std::u16string line = u"cn\"$";  // the quote lets the font name hold blanks
  AppendText(line, f);
  AppendLine(std::move(line));
  w_Set.Font = f;
  w_Flg.Font = false;
}

void TJGdata::S_PCol(int32_t col, int32_t mode) {
  if (mode == 1) col = ConvCol(col);
  if (!w_Flg.PCol && col == w_Set.PtCol) return;
  AppendLine(u"pn" + Int2Str(col));
  w_Set.PtCol = col;
  w_Flg.PCol = false;
}

void TJGdata::S_SCol(int32_t col) {
  if (col < 0 || col > kMaxRGB) col = 0;
  if (!w_Flg.Col && w_Set.Col == kSolidPen && !w_Flg.SCol && col == w_Set.SlCol) return;
  AppendLine(u"lc10 " + Int2Str(col));
  w_Set.SlCol = col;
  w_Flg.SCol = false;
  w_Set.Col = kSolidPen;
  w_Flg.Col = false;
}

void TJGdata::S_SColRGB(int32_t r, int32_t g, int32_t b) {
  auto clamp = [](int32_t c) { return (c < 0 || c > kMaxComponent) ? 0 : c; };
  S_SCol(RGBValue(clamp(r), clamp(g), clamp(b)));
}

// ---------------------------------------------------------------------------
// Attribute flags of the next entity: no state, nothing suppressed.

void TJGdata::S_Attr(int32_t att) {
  S_Attr((att & 1) != 0, (att & 2) != 0, (att & 4) != 0, (att & 8) != 0, (att & 16) != 0);
}

void TJGdata::S_Attr(bool at1, bool at2, bool at3, bool at4, bool at5) {
  if (at1) AppendLine(u"z1");
  if (at2) AppendLine(u"z2");
  if (at3) AppendLine(u"z3");
  if (at4 && !at5) AppendLine(u"z4");  // "z5" takes the place of "z4"
  if (at5) AppendLine(u"z5");
}

void TJGdata::S_Attr(int32_t at1, int32_t at2, int32_t at3, int32_t at4, int32_t at5) {
  S_Attr(at1 != 0, at2 != 0, at3 != 0, at4 != 0, at5 != 0);
}
