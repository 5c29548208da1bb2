// Re-emitting the stored selection: per entity the attribute commands that
// bring the host's settings to the entity's own (or imposed) values, then the
// entity command.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/MyFunc.h"
#include "exchange/file_queries.h"
#include "exchange/JwwGaibu.h"
#include "exchange/kinds.h"

namespace {

// The Escape key is polled before every this many entities of the main pass.
constexpr int32_t kEscapePollEvery = 100;

// Layer group and layer overrides apply when they name a real one (0..15).
int32_t LayerOr(int32_t override, int32_t own) {
  return (override >= 0 && override <= 15) ? override : own;
}

int32_t ValueOr(int32_t override, int32_t own) { return override != kKeepOverride ? override : own; }

void SendLayer(TJGdata& d, const TJwwEntAttr& at, const EntOverrides& o) {
  d.S_LGrp(LayerOr(o.lgrp, at.LGrp));
  d.S_Lay(LayerOr(o.lay, at.Lay));
}

// Colour, line type and width of lines, circles, arcs and dimension lines.
void SendPen(TJGdata& d, const TJwwEntAttr& at, const EntOverrides& o) {
  d.S_Col(ValueOr(o.col, at.Col), 0);
  d.S_Ltp(ValueOr(o.ltp, at.Ltp), 0);
  d.S_Wid(ValueOr(o.wid, at.Wid));
}

// Solids: the RGB colour when the pen colour is the solid pen, the pen colour otherwise.
void SendSolidColour(TJGdata& d, const TJwwEntAttr& at, int32_t color, const EntOverrides& o) {
  if (o.col == kKeepOverride) {
    if (at.Col == kSolidPen) {
      d.S_SCol(color);
    } else {
      d.S_Col(at.Col, 0);
    }
  } else if (o.col == kSolidPen) {
    d.S_SCol(o.solidRgb);
  } else {
    d.S_Col(o.col, 0);
  }
}

// Layer and colour of a solid of any kind.
template <class Solid>
void SendSolid(TJGdata& d, const Solid& r, const EntOverrides& o) {
  SendLayer(d, r.att, o);
  SendSolidColour(d, r.att, r.Color, o);
}

// Text kind and size, "cc" value and font of a text or a dimension text.
void SendTextSettings(TJGdata& d, const TJwwEntText& t, const EntOverrides& o) {
  if (o.textCol == kKeepOverride) {
    d.S_Mjs(t.cn, t.mw, t.mh, t.md, t.att.Col, 0);
  } else {
    d.S_Mjs(0, t.mw, t.mh, t.md, o.textCol, 0);  // an imposed colour makes a free-size text
  }
  d.S_Mbs(ValueOr(o.cc, t.cc));
  d.S_Font(t.fo);
}

}  // namespace

// ---------------------------------------------------------------------------
// Per-kind emitters.

void TJGdata::S_EntLine(int32_t no, const EntOverrides& o) {
  const TJwwEntLine& r = EntLine[static_cast<size_t>(no)];
  SendLayer(*this, r.att, o);
  SendPen(*this, r.att, o);
  S_Attr(r.att.Attr);
  S_Line(r.x1, r.y1, r.x2, r.y2);
}

void TJGdata::S_EntPLine(int32_t no, int32_t look, int32_t& run, const EntOverrides& o) {
  const TJwwEntLine& r = EntLine[static_cast<size_t>(no)];
  SendLayer(*this, r.att, o);
  SendPen(*this, r.att, o);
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
    const TJwwEntLine* next = e.yn == kYnLine ? LineKind::At(*this, e.no) : nullptr;
    continues = next != nullptr && next->CrvNo == run;
  }
  if (continues) return;
  if (run > 0) S_PLineEnd();
  run = 0;
}

void TJGdata::S_EntCircle(int32_t no, const EntOverrides& o) {
  const TJwwEntCircle& r = EntCirc[static_cast<size_t>(no)];
  SendLayer(*this, r.att, o);
  SendPen(*this, r.att, o);
  S_Attr(r.att.Attr);
  S_Circle(r.cx, r.cy, r.cr);
}

void TJGdata::S_EntArc(int32_t no, const EntOverrides& o) {
  const TJwwEntArc& r = EntArc[static_cast<size_t>(no)];
  SendLayer(*this, r.att, o);
  SendPen(*this, r.att, o);
  S_Attr(r.att.Attr);
  S_Arc(r.cx, r.cy, r.cr, r.sa, r.ea, r.he, r.ka);
}

void TJGdata::S_EntText(int32_t no, const EntOverrides& o) {
  const TJwwEntText& r = EntText[static_cast<size_t>(no)];
  SendLayer(*this, r.att, o);
  SendTextSettings(*this, r, o);
  S_Attr(r.att.Attr);
  S_Text(r.no, r.x1, r.y1, r.x2, r.y2, r.st);
}

void TJGdata::S_EntPnt(int32_t no, const EntOverrides& o) {
  const TJwwEntPnt& r = EntPnt[static_cast<size_t>(no)];
  SendLayer(*this, r.att, o);
  S_PCol(ValueOr(o.col, r.att.Col), 0);
  S_Wid(ValueOr(o.wid, r.att.Wid));
  S_Attr(r.att.Attr);
  S_Ten(r.px, r.py);
}

void TJGdata::S_EntMark(int32_t no, const EntOverrides& o) {
  const TJwwEntMark& r = EntMark[static_cast<size_t>(no)];
  SendLayer(*this, r.att, o);
  S_PCol(ValueOr(o.col, r.att.Col), 0);
  S_Wid(ValueOr(o.wid, r.att.Wid));
  S_Attr(r.att.Attr);
  S_Mark(r.px, r.py, r.bai, r.ang, r.cod);
}

void TJGdata::S_EntDim(int32_t no, const EntOverrides& o) {
  const TJwwEntDim& r = EntDim[static_cast<size_t>(no)];
  SendLayer(*this, r.att, o);
  SendPen(*this, r.lin.att, o);
  SendTextSettings(*this, r.txt, o);
  S_Attr(r.att.Attr);
  S_Dim(r.lin.x1, r.lin.y1, r.lin.x2, r.lin.y2, r.txt.x1, r.txt.y1, r.txt.x2, r.txt.y2, r.txt.st);
}

void TJGdata::S_EntSld2(int32_t no, const EntOverrides& o) {
  const TJwwEntSld2& r = EntSld2[static_cast<size_t>(no)];
  SendSolid(*this, r, o);
  S_Wid(ValueOr(o.wid, r.att.Wid));
  S_Attr(r.att.Attr);
  S_Solid2(r.x1, r.y1, r.x2, r.y2);
}

void TJGdata::S_EntSld3(int32_t no, const EntOverrides& o) {
  const TJwwEntSld3& r = EntSld3[static_cast<size_t>(no)];
  SendSolid(*this, r, o);
  S_Attr(r.att.Attr);
  S_Solid3(r.x1, r.y1, r.x2, r.y2, r.x3, r.y3);
}

void TJGdata::S_EntSld4(int32_t no, const EntOverrides& o) {
  const TJwwEntSld4& r = EntSld4[static_cast<size_t>(no)];
  SendSolid(*this, r, o);
  S_Attr(r.att.Attr);
  S_Solid4(r.x1, r.y1, r.x2, r.y2, r.x3, r.y3, r.x4, r.y4);
}

void TJGdata::S_EntSldC(int32_t no, const EntOverrides& o) {
  const TJwwEntSldC& r = EntSldC[static_cast<size_t>(no)];
  SendSolid(*this, r, o);
  S_Attr(r.att.Attr);
  S_SolidC(r.cx, r.cy, r.cr, r.he, r.ka, r.sa, r.da, r.fl);
}

void TJGdata::S_EntSldD(int32_t no, const EntOverrides& o) {
  const TJwwEntSldC& r = EntSldE[static_cast<size_t>(no)];
  SendSolid(*this, r, o);
  S_Wid(ValueOr(o.wid, r.att.Wid));
  S_Attr(r.att.Attr);
  S_SolidD(r.cx, r.cy, r.cr, r.he, r.ka, r.sa, r.da, r.fl);
}

void TJGdata::S_EntSldO(int32_t no, const EntOverrides& o) {
  const TJwwEntSldD& r = EntSldO[static_cast<size_t>(no)];
  SendSolid(*this, r, o);
  S_Attr(r.att.Attr);
  S_SolidO(r.cx, r.cy, r.cr, r.he, r.ka, r.sa, r.da, r.ri);
}

void TJGdata::S_EntSldG(int32_t no, const EntOverrides& o) {
  const TJwwEntSldD& r = EntSldG[static_cast<size_t>(no)];
  SendSolid(*this, r, o);
  S_Attr(r.att.Attr);
  S_SolidG(r.cx, r.cy, r.cr, r.he, r.ka, r.sa, r.da, r.ri);
}

// ---------------------------------------------------------------------------

// Writes one index entry by its kind. Blocks, unknown kinds and entries whose
// position lies outside their list are skipped.
void TJGdata::S_EntDispatch(const TJwwEntNo& e, const EntOverrides& o) {
  using Emitter = void (TJGdata::*)(int32_t, const EntOverrides&);
  // The emitter of each kind code; block insertions have no reply command.
  static constexpr Emitter kEmitters[kKindCount + 1] = {
      nullptr,           &TJGdata::S_EntLine, &TJGdata::S_EntCircle, &TJGdata::S_EntArc,
      &TJGdata::S_EntText, &TJGdata::S_EntPnt, &TJGdata::S_EntMark, &TJGdata::S_EntDim,
      nullptr,           &TJGdata::S_EntSld2, &TJGdata::S_EntSld3, &TJGdata::S_EntSld4,
      &TJGdata::S_EntSldC, &TJGdata::S_EntSldD, &TJGdata::S_EntSldO, &TJGdata::S_EntSldG};
  const Emitter emit = e.yn >= 1 && e.yn <= kKindCount ? kEmitters[e.yn] : nullptr;
  if (emit == nullptr) return;
  bool present = false;
  VisitKind(e.yn, [&](auto kind) { present = kind.At(*this, e.no) != nullptr; });
  if (present) (this->*emit)(e.no, o);
}

void TJGdata::S_EntAll(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                       int32_t a7, int32_t a8) {
  const EntOverrides o{a1, a2, a3, a4, a5, a6, a7, a8};
  if (Zusun) AppendLine(u"bz");
  const int32_t n = std::min<int64_t>(EntN, static_cast<int64_t>(EntNo.size()));
  for (int32_t i = 0; i < n; ++i) {
    if (i % kEscapePollEvery == 0 && EscPressed()) {
      StopJwwGaibu();
      break;
    }
    S_EntDispatch(EntNo[static_cast<size_t>(i)], o);
  }
  S_LGrp(CurLGrp);
  S_Lay(CurLay);
}

void TJGdata::S_EntAllp(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                        int32_t a7, int32_t a8) {
  const EntOverrides o{a1, a2, a3, a4, a5, a6, a7, a8};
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
      S_EntDispatch(e, o);
      continue;
    }
    const TJwwEntLine* line = LineKind::At(*this, e.no);
    if (line == nullptr) continue;
    const int32_t crv = line->CrvNo;
    if (crv <= 0) {
      int32_t open = 0;
      S_EntPLine(e.no, i, open, o);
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
        S_EntPLine(e.no, look, open, o);
      }
    }
  }
  if (aborted) StopJwwGaibu();
  S_LGrp(CurLGrp);
  S_Lay(CurLay);
}
