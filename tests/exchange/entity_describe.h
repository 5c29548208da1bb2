// What a round trip through the reply must give back: one description per
// entity of the store (kind, attributes as the reply sends them, geometry,
// texts), with the entities that the writer drops left out. Shared by the
// round-trip tests and the whole-pipeline fuzzer.
#pragma once

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/MyFunc.h"
#include "exchange/JwwGaibu.h"
#include "platform/platform.h"

namespace entity_describe {

inline std::string U8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

// The writers' degenerate-geometry limits: coinciding points, zero values.
inline bool Coincide(double x1, double y1, double x2, double y2) {
  return std::fabs(x2 - x1) < kEqualTol && std::fabs(y2 - y1) < kEqualTol;
}
inline bool Zero(double v) { return std::fabs(v) <= kEqualTol; }
inline bool Blank(const std::u16string& s) { return DelSpace(s).empty(); }

// Builds one entity's description from the compared fields.
// Beside the whole description it keeps the geometry alone: the kind and
// its coordinates, sizes and angles, which come back even where the reply
// normalises attributes or cannot represent a text's characters.
class Desc {
 public:
  explicit Desc(const char* kind) : s_(kind), g_(kind) {}
  Desc& N(double v) {
    const std::string n = ' ' + U8(Dbl2Str(v));
    s_ += n;
    g_ += n;
    return *this;
  }
  Desc& I(int32_t v) { s_ += ' ' + std::to_string(v); return *this; }
  // A real number that is an attribute, not geometry (a text kind's size,
  // which the reader takes from the drawing's table of text kinds).
  Desc& A(double v) { s_ += ' ' + U8(Dbl2Str(v)); return *this; }
  Desc& T(const std::u16string& t) { s_ += " [" + U8(t) + "]"; return *this; }
  Desc& Layer(const TJwwEntAttr& a) { return I(a.LGrp).I(a.Lay); }
  std::string str() const { return s_; }
  std::string geometry() const { return g_; }

 private:
  std::string s_, g_;
};

// The width as the reply sends it.
inline int32_t SentWidth(const TJGdata& g, int32_t w) {
  if (w == -1) w = g.CurWid;
  return (w < 0 || w > 30000) ? 0 : w;
}

inline Desc Pen(const char* kind, const TJGdata& g, const TJwwEntAttr& a) {
  Desc d(kind);
  d.Layer(a).I(a.Col).I(a.Ltp).I(SentWidth(g, a.Wid)).I(a.Attr);
  return d;
}

inline void TextFields(Desc& d, const TJwwEntText& t) {
  d.I(t.att.Col).I(t.cn).A(t.mw).A(t.mh).A(t.md).I(t.cc).T(t.fo);
}

inline Desc Solid(const char* kind, const TJGdata& g, const TJwwEntAttr& a, int32_t color, bool width) {
  Desc d(kind);
  d.Layer(a).I(a.Col);
  if (a.Col == 10) d.I(color);  // the fill colour travels only with pen colour 10
  if (width) d.I(SentWidth(g, a.Wid));
  d.I(a.Attr);
  return d;
}

// One entity as compared: its description and, for a line, its polyline number.
struct Item {
  std::string d;
  int32_t crv = 0;
  std::string geometry;
  bool operator==(const Item&) const = default;
};

inline Item MakeItem(const Desc& d, int32_t crv = 0) { return Item{d.str(), crv, d.geometry()}; }

inline std::ostream& operator<<(std::ostream& os, const Item& it) {
  return os << it.d << " (polyline " << it.crv << ")";
}

// One item per index entry. With `asWritten`, entities that the writer drops
// are left out and the values that it changes are changed likewise.
inline std::vector<Item> Describe(const TJGdata& g, bool asWritten) {
  std::vector<Item> out;
  for (int32_t i = 0; i < g.EntN; ++i) {
    const TJwwEntNo& e = g.EntNo[static_cast<size_t>(i)];
    const size_t no = static_cast<size_t>(e.no);
    switch (e.yn) {
      case kYnLine: {
        const TJwwEntLine& r = g.EntLine[no];
        if (asWritten && Coincide(r.x1, r.y1, r.x2, r.y2)) break;
        out.push_back(MakeItem(Pen("line", g, r.att).N(r.x1).N(r.y1).N(r.x2).N(r.y2), r.CrvNo));
        break;
      }
      case kYnCirc: {
        const TJwwEntCircle& r = g.EntCirc[no];
        if (asWritten && r.cr <= kEqualTol) break;
        out.push_back(MakeItem(Pen("circle", g, r.att).N(r.cx).N(r.cy).N(r.cr)));
        break;
      }
      case kYnArc: {
        const TJwwEntArc& r = g.EntArc[no];
        if (asWritten && (r.cr <= kEqualTol || Zero(r.he))) break;
        out.push_back(MakeItem(Pen("arc", g, r.att).N(r.cx).N(r.cy).N(r.cr).N(r.sa).N(r.ea).N(r.he).N(r.ka)));
        break;
      }
      case kYnText: {
        const TJwwEntText& r = g.EntText[no];
        if (asWritten && ((Zero(r.x2) && Zero(r.y2)) || Blank(r.st))) break;
        Desc d("text");
        d.Layer(r.att).I(r.att.Attr).I(r.no);
        TextFields(d, r);
        out.push_back(MakeItem(d.N(r.x1).N(r.y1).N(r.x2).N(r.y2).T(r.st)));
        break;
      }
      case kYnPnt: {
        const TJwwEntPnt& r = g.EntPnt[no];
        Desc d("point");
        d.Layer(r.att).I(r.att.Col).I(SentWidth(g, r.att.Wid)).I(r.att.Attr);
        out.push_back(MakeItem(d.N(r.px).N(r.py)));
        break;
      }
      case kYnMark: {
        const TJwwEntMark& r = g.EntMark[no];
        const bool badCode = r.cod < -7 || r.cod > 11;
        Desc d("marker");
        d.Layer(r.att).I(r.att.Col).I(SentWidth(g, r.att.Wid)).I(r.att.Attr);
        d.N(r.px).N(r.py).N(asWritten && Zero(r.bai) ? 1 : r.bai).N(r.ang);
        out.push_back(MakeItem(d.I(asWritten && badCode ? -3 : r.cod)));
        break;
      }
      case kYnDim: {
        const TJwwEntDim& r = g.EntDim[no];
        if (asWritten && (Coincide(r.lin.x1, r.lin.y1, r.lin.x2, r.lin.y2) ||
                          (Zero(r.txt.x2) && Zero(r.txt.y2))))
          break;
        std::u16string label = r.txt.st;
        if (asWritten && Blank(label)) {
          const double len = Dist2P(r.lin.x1, r.lin.y1, r.lin.x2, r.lin.y2);
          label = Dbl2Str(std::trunc(len / 1e-10 + 0.5) * 1e-10);
        }
        Desc d("dim");
        d.Layer(r.att).I(r.lin.att.Col).I(r.lin.att.Ltp).I(SentWidth(g, r.lin.att.Wid));
        d.N(r.lin.x1).N(r.lin.y1).N(r.lin.x2).N(r.lin.y2);
        TextFields(d, r.txt);
        out.push_back(MakeItem(d.N(r.txt.x1).N(r.txt.y1).N(r.txt.x2).N(r.txt.y2).T(label)));
        break;
      }
      case kYnSld2: {
        const TJwwEntSld2& r = g.EntSld2[no];
        if (asWritten && Coincide(r.x1, r.y1, r.x2, r.y2)) break;
        out.push_back(MakeItem(Solid("solid2", g, r.att, r.Color, true).N(r.x1).N(r.y1).N(r.x2).N(r.y2)));
        break;
      }
      case kYnSld3: {
        const TJwwEntSld3& r = g.EntSld3[no];
        if (asWritten && (Coincide(r.x1, r.y1, r.x2, r.y2) || Coincide(r.x1, r.y1, r.x3, r.y3) ||
                          Coincide(r.x2, r.y2, r.x3, r.y3)))
          break;
        Desc d = Solid("solid3", g, r.att, r.Color, false);
        out.push_back(MakeItem(d.N(r.x1).N(r.y1).N(r.x2).N(r.y2).N(r.x3).N(r.y3)));
        break;
      }
      case kYnSld4: {
        const TJwwEntSld4& r = g.EntSld4[no];
        const double x[4] = {r.x1, r.x2, r.x3, r.x4}, y[4] = {r.y1, r.y2, r.y3, r.y4};
        bool repeated = false;  // the writer reduces such a solid: left out here
        for (int a = 0; a < 4; ++a)
          for (int b = a + 1; b < 4; ++b) repeated = repeated || Coincide(x[a], y[a], x[b], y[b]);
        if (asWritten && repeated) break;
        Desc d = Solid("solid4", g, r.att, r.Color, false);
        for (int k = 0; k < 4; ++k) d.N(x[k]).N(y[k]);
        out.push_back(MakeItem(d));
        break;
      }
      case kYnSldC:
      case kYnSldE: {
        const bool c = e.yn == kYnSldC;
        const TJwwEntSldC& r = c ? g.EntSldC[no] : g.EntSldE[no];
        const bool codeOk = c ? (r.fl == -1 || r.fl == 0 || r.fl == 5 || r.fl == 100)
                              : (r.fl == 0 || r.fl == 100);
        if (asWritten && (r.cr <= kEqualTol || Zero(r.he) || !codeOk)) break;
        Desc d = Solid(c ? "solidC" : "solidE", g, r.att, r.Color, !c);
        out.push_back(MakeItem(d.N(r.cx).N(r.cy).N(r.cr).N(r.he).N(r.ka).N(r.sa).N(r.da).I(r.fl)));
        break;
      }
      case kYnSldO:
      case kYnSldG: {
        const bool o = e.yn == kYnSldO;
        const TJwwEntSldD& r = o ? g.EntSldO[no] : g.EntSldG[no];
        if (asWritten && (r.cr <= kEqualTol || r.ri <= kEqualTol || r.ri >= r.cr - kEqualTol || Zero(r.he)))
          break;
        Desc d = Solid(o ? "solidO" : "solidG", g, r.att, r.Color, false);
        out.push_back(MakeItem(d.N(r.cx).N(r.cy).N(r.cr).N(r.he).N(r.ka).N(r.sa).N(r.da).N(r.ri)));
        break;
      }
      default:  // blocks: never written back
        if (!asWritten) out.push_back(MakeItem(Desc("block")));
        break;
    }
  }
  return out;
}

}  // namespace entity_describe
