/*
 * Copies the store's entity records into flat geometry arrays and later puts changed coordinates
 * back, with the position in each list as the only link between the two sides. Lists must
 * therefore keep their order and length between StoreDrawing and the write-back. Only end
 * coordinates return; attributes stay as they were.
 */
#include "bridge/store_drawing.h"

#include <algorithm>

#include "exchange/JwwGaibu.h"

namespace bridge {
namespace {

bool Partner(const TJwwEntAttr& att) { return (att.Attr & kAttrNoCornerPartner) == 0; }

// A negative count becomes 0 before the cast, which would otherwise wrap to a huge size.
size_t Count(int32_t n) { return static_cast<size_t>(std::max(0, n)); }

}  // namespace

corner::Drawing StoreDrawing(const TJGdata& jg) {
  corner::Drawing d;
  d.lines.reserve(Count(jg.EntLineN));
  for (size_t i = 0; i < Count(jg.EntLineN); ++i) {
    const TJwwEntLine& l = jg.EntLine[i];
    // A non-partner is flagged rather than skipped, so later lines keep their indices.
    d.lines.push_back({l.x1, l.y1, l.x2, l.y2, Partner(l.att)});
  }
  d.circles.reserve(Count(jg.EntCircN));
  for (size_t i = 0; i < Count(jg.EntCircN); ++i) {
    const TJwwEntCircle& c = jg.EntCirc[i];
    d.circles.push_back({c.cx, c.cy, c.cr, Partner(c.att)});
  }
  d.arcs.reserve(Count(jg.EntArcN));
  for (size_t i = 0; i < Count(jg.EntArcN); ++i) {
    const TJwwEntArc& a = jg.EntArc[i];
    d.arcs.push_back({a.cx, a.cy, a.cr, a.sa, a.ea, a.he, a.ka, Partner(a.att)});
  }
  return d;
}

void StoreOrder(const TJGdata& jg, corner::LocalOptions& o) {
  o.lineOrder.assign(Count(jg.EntLineN), 0);
  o.circleOrder.assign(Count(jg.EntCircN), 0);
  o.arcOrder.assign(Count(jg.EntArcN), 0);
  for (size_t k = 0; k < Count(jg.EntN); ++k) {
    const TJwwEntNo& e = jg.EntNo[k];
    std::vector<uint64_t>* order = e.yn == kYnLine   ? &o.lineOrder
                                   : e.yn == kYnCirc ? &o.circleOrder
                                   : e.yn == kYnArc  ? &o.arcOrder
                                                     : nullptr;
    if (order && e.no >= 0 && static_cast<size_t>(e.no) < order->size())
      (*order)[static_cast<size_t>(e.no)] = k;
  }
}

void WriteBackLine(TJGdata& jg, int32_t line, const corner::Segment& s) {
  TJwwEntLine& l = jg.EntLine[static_cast<size_t>(line)];
  l.x1 = s.x1, l.y1 = s.y1, l.x2 = s.x2, l.y2 = s.y2;
}

// Moves apply in sequence, so the last one for an end wins.
void WriteBackMoves(TJGdata& jg, const std::vector<corner::Move>& moves) {
  for (const corner::Move& m : moves) {
    TJwwEntLine& l = jg.EntLine[static_cast<size_t>(m.line)];
    (m.end == 0 ? l.x1 : l.x2) = m.newX;
    (m.end == 0 ? l.y1 : l.y2) = m.newY;
  }
}

}  // namespace bridge
