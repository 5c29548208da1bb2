// Test access to the private state of TJGdata: one reference-returning
// accessor per w_ field, and the line reader so a test can feed single lines.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/kinds.h"

struct TJGdataTestAccess {
#define K418_W_FIELD(type, name, member) \
  static type& name(TJGdata& g) { return g.member; }
  K418_W_FIELD(bool, FlgLGrp, w_Flg.LGrp)
  K418_W_FIELD(bool, FlgLay, w_Flg.Lay)
  K418_W_FIELD(bool, FlgCol, w_Flg.Col)
  K418_W_FIELD(bool, FlgLtp, w_Flg.Ltp)
  K418_W_FIELD(bool, FlgWid, w_Flg.Wid)
  K418_W_FIELD(bool, FlgMjs, w_Flg.Mjs)
  K418_W_FIELD(bool, FlgMbs, w_Flg.Mbs)
  K418_W_FIELD(bool, FlgFont, w_Flg.Font)
  K418_W_FIELD(bool, FlgPCol, w_Flg.PCol)
  K418_W_FIELD(bool, FlgSCol, w_Flg.SCol)
  K418_W_FIELD(int32_t, IPNo, w_Next.IPNo)
  K418_W_FIELD(int32_t, LGrp, w_Set.LGrp)
  K418_W_FIELD(int32_t, Lay, w_Set.Lay)
  K418_W_FIELD(int32_t, Col, w_Set.Col)
  K418_W_FIELD(int32_t, Ltp, w_Set.Ltp)
  K418_W_FIELD(int32_t, Wid, w_Set.Wid)
  K418_W_FIELD(int32_t, Mjs, w_Set.Mjs)
  K418_W_FIELD(double, MjsW, w_Set.MjsW)
  K418_W_FIELD(double, MjsH, w_Set.MjsH)
  K418_W_FIELD(double, MjsD, w_Set.MjsD)
  K418_W_FIELD(int32_t, MjsC, w_Set.MjsC)
  K418_W_FIELD(int32_t, Mbs, w_Set.Mbs)
  K418_W_FIELD(std::u16string, Font, w_Set.Font)
  K418_W_FIELD(int32_t, Attr, w_Next.Attr)
  K418_W_FIELD(int32_t, CrvNo, w_Read.CrvNo)
  K418_W_FIELD(bool, CrvFl, w_Read.CrvFl)
  K418_W_FIELD(bool, DimFl, w_Read.DimFl)
  K418_W_FIELD(int32_t, PtCol, w_Set.PtCol)
  K418_W_FIELD(int32_t, SlCol, w_Set.SlCol)
#undef K418_W_FIELD

  // Interprets one line of the host's file, as OpenTempFile does per line.
  static void ReadTempLine(TJGdata& g, const std::u16string& line) { g.ReadTempLine(line); }
  // Feeds several lines in order.
  template <class... Lines>
  static void ReadLines(TJGdata& g, const Lines&... lines) {
    (g.ReadTempLine(std::u16string(lines)), ...);
  }
};

// How a failing comparison shows an attribute record.
inline void PrintTo(const TJwwEntAttr& a, std::ostream* os) {
  *os << "{IPNo " << a.IPNo << ", LGrp " << a.LGrp << ", Lay " << a.Lay << ", Col " << a.Col
      << ", Ltp " << a.Ltp << ", Wid " << a.Wid << ", Attr " << a.Attr << "}";
}

// Checks the store's invariants: EntN is the sum of the fifteen counters, no
// counter is negative or above its list's length, and every index entry names
// a kind 1..15 and a position below that kind's counter. Returns an empty
// text when they hold, otherwise what broke.
inline std::string StoreInvariantBreak(const TJGdata& g) {
  std::string broken;
  int64_t sum = 0;
  ForEachKind([&](auto kind) {
    const int32_t count = kind.Counter(g);
    if (!broken.empty()) return;
    if (count < 0) {
      broken = "negative counter of kind " + std::to_string(kind.yn);
    } else if (static_cast<size_t>(count) > kind.Records(g).size()) {
      broken = "list of kind " + std::to_string(kind.yn) + " shorter than its counter";
    }
    sum += count;
  });
  if (!broken.empty()) return broken;
  if (sum != g.EntN) return "EntN " + std::to_string(g.EntN) + " != sum " + std::to_string(sum);
  if (static_cast<size_t>(g.EntN) > g.EntNo.size()) return "EntNo shorter than EntN";
  for (int32_t i = 0; i < g.EntN; ++i) {
    const TJwwEntNo& e = g.EntNo[static_cast<size_t>(i)];
    bool known = false, inside = false;
    VisitKind(e.yn, [&](auto kind) {
      known = true;
      inside = e.no >= 0 && e.no < kind.Counter(g);
    });
    if (!known) return "index entry " + std::to_string(i) + " has kind " + std::to_string(e.yn);
    if (!inside) return "index entry " + std::to_string(i) + " points past its list";
  }
  return std::string();
}
