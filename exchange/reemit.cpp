// Re-emitting the stored selection: per entity the attribute commands that
// bring the host's settings to the entity's own (or imposed) values, then the
// entity command.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/MyFunc.h"
#include "exchange/JwwGaibu.h"

namespace {

// The Escape key is polled before every this many entities of the main pass.
constexpr int32_t kEscapePollEvery = 100;
// Overrides other than layer group and layer keep the record's value at this.
constexpr int32_t kKeep = -1;

// Layer group and layer overrides apply when they name a real one (0..15).
int32_t LayerOr(int32_t override, int32_t own) {
  return (override >= 0 && override <= 15) ? override : own;
}

int32_t ValueOr(int32_t override, int32_t own) { return override != kKeep ? override : own; }

// True when `no` names a valid record of a list with `count` records.
template <class T>
bool Valid(const std::vector<T>& list, int32_t count, int32_t no) {
  return no >= 0 && no < count && static_cast<size_t>(no) < list.size();
}

void SendLayer(TJGdata& d, const TJwwEntAttr& at, int32_t a1, int32_t a2) {
  d.S_LGrp(LayerOr(a1, at.LGrp));
  d.S_Lay(LayerOr(a2, at.Lay));
}

// Colour, line type and width of lines, circles, arcs and dimension lines.
void SendPen(TJGdata& d, const TJwwEntAttr& at, int32_t a3, int32_t a4, int32_t a5) {
  d.S_Col(ValueOr(a3, at.Col), 0);
  d.S_Ltp(ValueOr(a4, at.Ltp), 0);
  d.S_Wid(ValueOr(a5, at.Wid));
}

// Solids: the RGB colour when the pen colour is 10, the pen colour otherwise.
void SendSolidColour(TJGdata& d, const TJwwEntAttr& at, int32_t color, int32_t a3, int32_t a8) {
  if (a3 == kKeep) {
    if (at.Col == kSolidPen) {
      d.S_SCol(color);
    } else {
      d.S_Col(at.Col, 0);
    }
  } else if (a3 == kSolidPen) {
    d.S_SCol(a8);
  } else {
    d.S_Col(a3, 0);
  }
}

// Text kind and size, "cc" value and font of a text or a dimension text.
void SendTextSettings(TJGdata& d, const TJwwEntText& t, int32_t a6, int32_t a7) {
  if (a6 == kKeep) {
    d.S_Mjs(t.cn, t.mw, t.mh, t.md, t.att.Col, 0);
  } else {
    d.S_Mjs(0, t.mw, t.mh, t.md, a6, 0);  // an imposed colour makes a free-size text
  }
  d.S_Mbs(ValueOr(a7, t.cc));
  d.S_Font(t.fo);
}

}  // namespace

// ---------------------------------------------------------------------------
// Per-kind emitters.

void TJGdata::S_EntLine(int32_t no, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5) {
  const TJwwEntLine& r = EntLine[static_cast<size_t>(no)];
  SendLayer(*this, r.att, a1, a2);
  SendPen(*this, r.att, a3, a4, a5);
  S_Attr(r.att.Attr);
  S_Line(r.x1, r.y1, r.x2, r.y2);
}

void TJGdata::S_EntPLine(int32_t no, int32_t look, int32_t& run, int32_t a1, int32_t a2,
                         int32_t a3, int32_t a4, int32_t a5) {
  const TJwwEntLine& r = EntLine[static_cast<size_t>(no)];
  SendLayer(*this, r.att, a1, a2);
  SendPen(*this, r.att, a3, a4, a5);
  if (r.CrvNo > 0 && r.CrvNo != run) {
    S_PLineStart();
    run = r.CrvNo;
  }
  S_Attr(r.att.Attr);
  S_Line(r.x1, r.y1, r.x2, r.y2);

  // The run goes on when the entry after the look-ahead position is a line of it.
  const int64_t q = static_cast<int64_t>(look) + 1;
  bool continues = false;
  if (run > 0 && q >= 0 && q <= static_cast<int64_t>(EntN) - 1 &&
      static_cast<size_t>(q) < EntNo.size()) {
    const TJwwEntNo& e = EntNo[static_cast<size_t>(q)];
    continues = e.yn == kYnLine && Valid(EntLine, EntLineN, e.no) &&
                EntLine[static_cast<size_t>(e.no)].CrvNo == run;
  }
  if (continues) return;
  if (run > 0) S_PLineEnd();
  run = 0;
}

void TJGdata::S_EntCircle(int32_t no, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                          int32_t a5) {
  const TJwwEntCircle& r = EntCirc[static_cast<size_t>(no)];
  SendLayer(*this, r.att, a1, a2);
  SendPen(*this, r.att, a3, a4, a5);
  S_Attr(r.att.Attr);
  S_Circle(r.cx, r.cy, r.cr);
}

void TJGdata::S_EntArc(int32_t no, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5) {
  const TJwwEntArc& r = EntArc[static_cast<size_t>(no)];
  SendLayer(*this, r.att, a1, a2);
  SendPen(*this, r.att, a3, a4, a5);
  S_Attr(r.att.Attr);
  S_Arc(r.cx, r.cy, r.cr, r.sa, r.ea, r.he, r.ka);
}

void TJGdata::S_EntText(int32_t no, int32_t a1, int32_t a2, int32_t a6, int32_t a7) {
  const TJwwEntText& r = EntText[static_cast<size_t>(no)];
  SendLayer(*this, r.att, a1, a2);
  SendTextSettings(*this, r, a6, a7);
  S_Attr(r.att.Attr);
  S_Text(r.no, r.x1, r.y1, r.x2, r.y2, r.st);
}

void TJGdata::S_EntPnt(int32_t no, int32_t a1, int32_t a2, int32_t a3, int32_t a5) {
  const TJwwEntPnt& r = EntPnt[static_cast<size_t>(no)];
  SendLayer(*this, r.att, a1, a2);
  S_PCol(ValueOr(a3, r.att.Col), 0);
  S_Wid(ValueOr(a5, r.att.Wid));
  S_Attr(r.att.Attr);
  S_Ten(r.px, r.py);
}

void TJGdata::S_EntMark(int32_t no, int32_t a1, int32_t a2, int32_t a3, int32_t a5) {
  const TJwwEntMark& r = EntMark[static_cast<size_t>(no)];
  SendLayer(*this, r.att, a1, a2);
  S_PCol(ValueOr(a3, r.att.Col), 0);
  S_Wid(ValueOr(a5, r.att.Wid));
  S_Attr(r.att.Attr);
  S_Mark(r.px, r.py, r.bai, r.ang, r.cod);
}

void TJGdata::S_EntDim(int32_t no, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5,
                       int32_t a6, int32_t a7) {
  const TJwwEntDim& r = EntDim[static_cast<size_t>(no)];
  SendLayer(*this, r.att, a1, a2);
  SendPen(*this, r.lin.att, a3, a4, a5);
  SendTextSettings(*this, r.txt, a6, a7);
  S_Attr(r.att.Attr);
  S_Dim(r.lin.x1, r.lin.y1, r.lin.x2, r.lin.y2, r.txt.x1, r.txt.y1, r.txt.x2, r.txt.y2, r.txt.st);
}

void TJGdata::S_EntSld2(int32_t no, int32_t a1, int32_t a2, int32_t a3, int32_t a8, int32_t a5) {
  const TJwwEntSld2& r = EntSld2[static_cast<size_t>(no)];
  SendLayer(*this, r.att, a1, a2);
  SendSolidColour(*this, r.att, r.Color, a3, a8);
  S_Wid(ValueOr(a5, r.att.Wid));
  S_Attr(r.att.Attr);
  S_Solid2(r.x1, r.y1, r.x2, r.y2);
}

void TJGdata::S_EntSld3(int32_t no, int32_t a1, int32_t a2, int32_t a3, int32_t a8) {
  const TJwwEntSld3& r = EntSld3[static_cast<size_t>(no)];
  SendLayer(*this, r.att, a1, a2);
  SendSolidColour(*this, r.att, r.Color, a3, a8);
  S_Attr(r.att.Attr);
  S_Solid3(r.x1, r.y1, r.x2, r.y2, r.x3, r.y3);
}

void TJGdata::S_EntSld4(int32_t no, int32_t a1, int32_t a2, int32_t a3, int32_t a8) {
  const TJwwEntSld4& r = EntSld4[static_cast<size_t>(no)];
  SendLayer(*this, r.att, a1, a2);
  SendSolidColour(*this, r.att, r.Color, a3, a8);
  S_Attr(r.att.Attr);
  S_Solid4(r.x1, r.y1, r.x2, r.y2, r.x3, r.y3, r.x4, r.y4);
}

void TJGdata::S_EntSldC(int32_t no, int32_t a1, int32_t a2, int32_t a3, int32_t a8) {
  const TJwwEntSldC& r = EntSldC[static_cast<size_t>(no)];
  SendLayer(*this, r.att, a1, a2);
  SendSolidColour(*this, r.att, r.Color, a3, a8);
  S_Attr(r.att.Attr);
  S_SolidC(r.cx, r.cy, r.cr, r.he, r.ka, r.sa, r.da, r.fl);
}

void TJGdata::S_EntSldD(int32_t no, int32_t a1, int32_t a2, int32_t a3, int32_t a8, int32_t a5) {
  const TJwwEntSldC& r = EntSldE[static_cast<size_t>(no)];
  SendLayer(*this, r.att, a1, a2);
  SendSolidColour(*this, r.att, r.Color, a3, a8);
  S_Wid(ValueOr(a5, r.att.Wid));
  S_Attr(r.att.Attr);
  S_SolidD(r.cx, r.cy, r.cr, r.he, r.ka, r.sa, r.da, r.fl);
}

void TJGdata::S_EntSldO(int32_t no, int32_t a1, int32_t a2, int32_t a3, int32_t a8) {
  const TJwwEntSldD& r = EntSldO[static_cast<size_t>(no)];
  SendLayer(*this, r.att, a1, a2);
  SendSolidColour(*this, r.att, r.Color, a3, a8);
  S_Attr(r.att.Attr);
  S_SolidO(r.cx, r.cy, r.cr, r.he, r.ka, r.sa, r.da, r.ri);
}

void TJGdata::S_EntSldG(int32_t no, int32_t a1, int32_t a2, int32_t a3, int32_t a8) {
  const TJwwEntSldD& r = EntSldG[static_cast<size_t>(no)];
  SendLayer(*this, r.att, a1, a2);
  SendSolidColour(*this, r.att, r.Color, a3, a8);
  S_Attr(r.att.Attr);
  S_SolidG(r.cx, r.cy, r.cr, r.he, r.ka, r.sa, r.da, r.ri);
}

// ---------------------------------------------------------------------------

// Writes one index entry by its kind. Blocks, unknown kinds and entries whose
// position lies outside their list are skipped.
void TJGdata::S_EntDispatch(const TJwwEntNo& e, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                            int32_t a5, int32_t a6, int32_t a7, int32_t a8) {
  const int32_t no = e.no;
  switch (e.yn) {
    case kYnLine:
      if (Valid(EntLine, EntLineN, no)) S_EntLine(no, a1, a2, a3, a4, a5);
      break;
    case kYnCirc:
      if (Valid(EntCirc, EntCircN, no)) S_EntCircle(no, a1, a2, a3, a4, a5);
      break;
    case kYnArc:
      if (Valid(EntArc, EntArcN, no)) S_EntArc(no, a1, a2, a3, a4, a5);
      break;
    case kYnText:
      if (Valid(EntText, EntTextN, no)) S_EntText(no, a1, a2, a6, a7);
      break;
    case kYnPnt:
      if (Valid(EntPnt, EntPntN, no)) S_EntPnt(no, a1, a2, a3, a5);
      break;
    case kYnMark:
      if (Valid(EntMark, EntMarkN, no)) S_EntMark(no, a1, a2, a3, a5);
      break;
    case kYnDim:
      if (Valid(EntDim, EntDimN, no)) S_EntDim(no, a1, a2, a3, a4, a5, a6, a7);
      break;
    case kYnSld2:
      if (Valid(EntSld2, EntSld2N, no)) S_EntSld2(no, a1, a2, a3, a8, a5);
      break;
    case kYnSld3:
      if (Valid(EntSld3, EntSld3N, no)) S_EntSld3(no, a1, a2, a3, a8);
      break;
    case kYnSld4:
      if (Valid(EntSld4, EntSld4N, no)) S_EntSld4(no, a1, a2, a3, a8);
      break;
    case kYnSldC:
      if (Valid(EntSldC, EntSldCN, no)) S_EntSldC(no, a1, a2, a3, a8);
      break;
    case kYnSldE:
      if (Valid(EntSldE, EntSldEN, no)) S_EntSldD(no, a1, a2, a3, a8, a5);
      break;
    case kYnSldO:
      if (Valid(EntSldO, EntSldON, no)) S_EntSldO(no, a1, a2, a3, a8);
      break;
    case kYnSldG:
      if (Valid(EntSldG, EntSldGN, no)) S_EntSldG(no, a1, a2, a3, a8);
      break;
    default:  // block insertions (no reply command) and unknown kinds
      break;
  }
}

void TJGdata::S_EntAll(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                       int32_t a7, int32_t a8) {
  if (Zusun) AppendLine(u"bz");
  const int32_t n = std::min<int64_t>(EntN, static_cast<int64_t>(EntNo.size()));
  for (int32_t i = 0; i < n; ++i) {
    if (i % kEscapePollEvery == 0 && EscPressed()) {
      StopJwwGaibu();
      break;
    }
    S_EntDispatch(EntNo[static_cast<size_t>(i)], a1, a2, a3, a4, a5, a6, a7, a8);
  }
  S_LGrp(CurLGrp);
  S_Lay(CurLay);
}

void TJGdata::S_EntAllp(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                        int32_t a7, int32_t a8) {
  if (Zusun) AppendLine(u"bz");
  const int32_t n = std::min<int64_t>(EntN, static_cast<int64_t>(EntNo.size()));

  // First pass: everything but polyline members, which are held back. Their
  // index positions are kept so the second pass visits each run's members
  // directly instead of scanning the whole index once per run number.
  struct Member {
    int32_t crv;  // run number
    int32_t pos;  // index position
  };
  std::vector<Member> members;
  bool aborted = false;
  int32_t runs = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (i % kEscapePollEvery == 0 && EscPressed()) {
      aborted = true;
      break;
    }
    const TJwwEntNo& e = EntNo[static_cast<size_t>(i)];
    if (e.yn != kYnLine) {
      S_EntDispatch(e, a1, a2, a3, a4, a5, a6, a7, a8);
      continue;
    }
    if (!Valid(EntLine, EntLineN, e.no)) continue;
    const int32_t crv = EntLine[static_cast<size_t>(e.no)].CrvNo;
    if (crv <= 0) {
      int32_t open = 0;
      S_EntPLine(e.no, i, open, a1, a2, a3, a4, a5);
    } else {
      members.push_back({crv, i});
      runs = std::max(runs, crv);
    }
  }

  // Second pass: run by run, members in index order; one Escape poll per run
  // number. Each member looks ahead to the next member of its run (or past the
  // end), so "#" follows the run's last member.
  if (!aborted && runs > 0) {
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.crv < b.crv; });
    size_t m = 0;
    for (int32_t j = 1; j <= runs; ++j) {
      if (EscPressed()) {
        aborted = true;
        break;
      }
      int32_t open = 0;
      for (; m < members.size() && members[m].crv == j; ++m) {
        const bool last = m + 1 == members.size() || members[m + 1].crv != j;
        const int32_t look = last ? EntN + 1 : members[m + 1].pos - 1;
        const TJwwEntNo& e = EntNo[static_cast<size_t>(members[m].pos)];
        S_EntPLine(e.no, look, open, a1, a2, a3, a4, a5);
      }
    }
  }
  if (aborted) StopJwwGaibu();
  S_LGrp(CurLGrp);
  S_Lay(CurLay);
}
