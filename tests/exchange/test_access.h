// Test access to the private state of TJGdata: one reference-returning
// accessor per w_ field, and the line reader so a test can feed single lines.
#pragma once

#include <string>

#include "JwwGaibu.h"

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
