// Test access to the private state of TJGdata: one reference-returning
// accessor per w_ field, and the line reader so a test can feed single lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"

struct TJGdataTestAccess {
#define K418_W_FIELD(type, name) \
  static type& name(TJGdata& g) { return g.w_##name; }
  K418_W_FIELD(bool, FlgLGrp)
  K418_W_FIELD(bool, FlgLay)
  K418_W_FIELD(bool, FlgCol)
  K418_W_FIELD(bool, FlgLtp)
  K418_W_FIELD(bool, FlgWid)
  K418_W_FIELD(bool, FlgMjs)
  K418_W_FIELD(bool, FlgMbs)
  K418_W_FIELD(bool, FlgFont)
  K418_W_FIELD(bool, FlgPCol)
  K418_W_FIELD(bool, FlgSCol)
  K418_W_FIELD(int32_t, IPNo)
  K418_W_FIELD(int32_t, LGrp)
  K418_W_FIELD(int32_t, Lay)
  K418_W_FIELD(int32_t, Col)
  K418_W_FIELD(int32_t, Ltp)
  K418_W_FIELD(int32_t, Wid)
  K418_W_FIELD(int32_t, Mjs)
  K418_W_FIELD(double, MjsW)
  K418_W_FIELD(double, MjsH)
  K418_W_FIELD(double, MjsD)
  K418_W_FIELD(int32_t, MjsC)
  K418_W_FIELD(int32_t, Mbs)
  K418_W_FIELD(std::u16string, Font)
  K418_W_FIELD(int32_t, Attr)
  K418_W_FIELD(int32_t, CrvNo)
  K418_W_FIELD(bool, CrvFl)
  K418_W_FIELD(bool, DimFl)
  K418_W_FIELD(int32_t, PtCol)
  K418_W_FIELD(int32_t, SlCol)
#undef K418_W_FIELD

  // Interprets one line of the host's file, as OpenTempFile does per line.
  static void ReadTempLine(TJGdata& g, const std::u16string& line) { g.ReadTempLine(line); }
  // Feeds several lines in order.
  template <class... Lines>
  static void ReadLines(TJGdata& g, const Lines&... lines) {
    (g.ReadTempLine(std::u16string(lines)), ...);
  }
};

// Checks the store's invariants: EntN is the sum of the fifteen counters, no
// counter is negative or above its list's length, and every index entry names
// a kind 1..15 and a position below that kind's counter. Returns an empty
// text when they hold, otherwise what broke.
inline std::string StoreInvariantBreak(const TJGdata& g) {
  struct Kind {
    int32_t count;
    size_t length;
  };
  const Kind kinds[16] = {
      {0, 0},
      {g.EntLineN, g.EntLine.size()},   {g.EntCircN, g.EntCirc.size()},
      {g.EntArcN, g.EntArc.size()},     {g.EntTextN, g.EntText.size()},
      {g.EntPntN, g.EntPnt.size()},     {g.EntMarkN, g.EntMark.size()},
      {g.EntDimN, g.EntDim.size()},     {g.EntBlkN, g.EntBlk.size()},
      {g.EntSld2N, g.EntSld2.size()},   {g.EntSld3N, g.EntSld3.size()},
      {g.EntSld4N, g.EntSld4.size()},   {g.EntSldCN, g.EntSldC.size()},
      {g.EntSldEN, g.EntSldE.size()},   {g.EntSldON, g.EntSldO.size()},
      {g.EntSldGN, g.EntSldG.size()},
  };
  int64_t sum = 0;
  for (int yn = 1; yn <= 15; ++yn) {
    if (kinds[yn].count < 0) return "negative counter of kind " + std::to_string(yn);
    if (static_cast<size_t>(kinds[yn].count) > kinds[yn].length)
      return "list of kind " + std::to_string(yn) + " shorter than its counter";
    sum += kinds[yn].count;
  }
  if (sum != g.EntN) return "EntN " + std::to_string(g.EntN) + " != sum " + std::to_string(sum);
  if (static_cast<size_t>(g.EntN) > g.EntNo.size()) return "EntNo shorter than EntN";
  for (int32_t i = 0; i < g.EntN; ++i) {
    const TJwwEntNo& e = g.EntNo[static_cast<size_t>(i)];
    if (e.yn < 1 || e.yn > 15) return "index entry " + std::to_string(i) + " has kind " + std::to_string(e.yn);
    if (e.no < 0 || e.no >= kinds[e.yn].count)
      return "index entry " + std::to_string(i) + " points past its list";
  }
  return std::string();
}
