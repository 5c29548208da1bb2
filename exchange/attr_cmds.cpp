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

int32_t TJGdata::ColToRGB(int32_t col) {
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
  if (!w_FlgLGrp && lgrp == w_LGrp) return;
  AppendLine(u"lg" + Hex(lgrp));
  w_LGrp = lgrp;
  w_FlgLGrp = false;
  w_FlgLay = true;  // the host expects a layer after every layer group
}

void TJGdata::S_Lay(int32_t lay) {
  if (!w_FlgLay && lay == w_Lay) return;
  AppendLine(u"ly" + Hex(lay));
  w_Lay = lay;
  w_FlgLay = false;
}

void TJGdata::S_Col(int32_t col, int32_t mode) {
  if (mode == 1) col = ConvCol(col);
  if (!w_FlgCol && col == w_Col) return;
  AppendLine(u"lc" + Int2Str(col));
  w_Col = col;
  w_FlgCol = false;
  w_FlgSCol = false;
}

void TJGdata::S_Ltp(int32_t ltp, int32_t mode) {
  if (mode == 1) ltp = ConvLtp(ltp);
  if (!w_FlgLtp && ltp == w_Ltp) return;
  AppendLine(u"lt" + Int2Str(ltp));
  w_Ltp = ltp;
  w_FlgLtp = false;
}

void TJGdata::S_Wid(int32_t wid) {
  if (!WidF) return;  // the host's file had no widths: the reply sends none
  if (wid == -1) wid = CurWid;
  if (wid < 0 || wid > kMaxWidth) wid = 0;
  if (!w_FlgWid && wid == w_Wid) return;
  AppendLine(u"lw" + Int2Str(wid));
  w_Wid = wid;
  w_FlgWid = false;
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
      mjs == 0 && (mw != w_MjsW || mh != w_MjsH || md != w_MjsD || col != w_MjsC);
  if (!w_FlgMjs && mjs == w_Mjs && !sizeChanged) return;
  if (mjs != 0) {
    AppendLine(u"cn" + Int2Str(mjs));
  } else {
    AppendNumbers("cn0", {mw, mh, md}, &col);
    w_MjsW = mw;
    w_MjsH = mh;
    w_MjsD = md;
    w_MjsC = col;
  }
  w_Mjs = mjs;
  w_FlgMjs = false;
}

void TJGdata::S_Mbs(int32_t mbs) {
  if (mbs < 0 || mbs > kMaxMbs) mbs = 0;
  if (!w_FlgMbs && mbs == w_Mbs) return;
  AppendLine(u"cc" + Int2Str(mbs));
  w_Mbs = mbs;
  w_FlgMbs = false;
}

void TJGdata::S_Font(const std::u16string& fnt) {
  const std::u16string& f = (fnt.empty() || fnt == u"<>") ? CurFont : fnt;
  if (!w_FlgFont && f == w_Font) return;
  std::u16string line = u"cn\"$";  // the quote lets the font name hold blanks
  AppendText(line, f);
  AppendLine(std::move(line));
  w_Font = f;
  w_FlgFont = false;
}

void TJGdata::S_PCol(int32_t col, int32_t mode) {
  if (mode == 1) col = ConvCol(col);
  if (!w_FlgPCol && col == w_PtCol) return;
  AppendLine(u"pn" + Int2Str(col));
  w_PtCol = col;
  w_FlgPCol = false;
}

void TJGdata::S_SCol(int32_t col) {
  if (col < 0 || col > kMaxRGB) col = 0;
  if (!w_FlgCol && w_Col == kSolidPen && !w_FlgSCol && col == w_SlCol) return;
  AppendLine(u"lc10 " + Int2Str(col));
  w_SlCol = col;
  w_FlgSCol = false;
  w_Col = kSolidPen;
  w_FlgCol = false;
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
