// TCornerSearch: the store fed to the literal rule's search (corner/literal.h)
// and its moved ends written back.
#include "app/CornerSearch.h"

#include <algorithm>

#include "corner/literal.h"
#include "exchange/JwwGaibu.h"

// Entities marked as no partner are kept with a false flag rather than skipped, so position i here
// is position i in the store; LineCorner uses one index for both.
corner::Drawing CornerDrawing(const TJGdata& jg) {
  corner::Drawing d;
  // A negative count would turn into a huge size_t, so it is clamped to 0; the loop below then
  // does not run.
  d.lines.reserve(static_cast<size_t>(std::max(0, jg.EntLineN)));
  for (int32_t i = 0; i < jg.EntLineN; ++i) {
    const TJwwEntLine& l = jg.EntLine[static_cast<size_t>(i)];
    d.lines.push_back({l.x1, l.y1, l.x2, l.y2, (l.att.Attr & kAttrNoCornerPartner) == 0});
  }
  d.circles.reserve(static_cast<size_t>(std::max(0, jg.EntCircN)));
  for (int32_t i = 0; i < jg.EntCircN; ++i) {
    const TJwwEntCircle& c = jg.EntCirc[static_cast<size_t>(i)];
    d.circles.push_back({c.cx, c.cy, c.cr, (c.att.Attr & kAttrNoCornerPartner) == 0});
  }
  d.arcs.reserve(static_cast<size_t>(std::max(0, jg.EntArcN)));
  for (int32_t i = 0; i < jg.EntArcN; ++i) {
    const TJwwEntArc& a = jg.EntArc[static_cast<size_t>(i)];
    d.arcs.push_back({a.cx, a.cy, a.cr, a.sa, a.ea, a.he, a.ka,
                      (a.att.Attr & kAttrNoCornerPartner) == 0});
  }
  return d;
}

// The store is held by reference, so it must outlive this object.
struct TCornerSearch::Impl {
  TJGdata& jg;
  corner::Drawing drawing;
  corner::LiteralSearch search;  // declared after the drawing it works on
  Impl(TJGdata& g, double ll) : jg(g), drawing(CornerDrawing(g)), search(drawing, ll) {}
};

TCornerSearch::TCornerSearch(TJGdata& jg, double ll) : impl_(std::make_unique<Impl>(jg, ll)) {}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
TCornerSearch::~TCornerSearch() = default;

bool TCornerSearch::LineCorner(int32_t index) {
  if (!impl_->search.LineCorner(index)) return false;
  const corner::Segment& s = impl_->drawing.lines[static_cast<size_t>(index)];
  TJwwEntLine& l = impl_->jg.EntLine[static_cast<size_t>(index)];
  // Only the four coordinates are copied back; the attributes and the rest of the record stay as
  // they were.
  l.x1 = s.x1, l.y1 = s.y1, l.x2 = s.x2, l.y2 = s.y2;
  return true;
}

const corner::LiteralStats& TCornerSearch::Stats() const { return impl_->search.Stats(); }

size_t TCornerSearch::MemoryBytes() const {
  // Counts reserved capacity rather than elements in use, and leaves out the store itself.
  return impl_->search.MemoryBytes() + impl_->drawing.lines.capacity() * sizeof(corner::Segment) +
         impl_->drawing.circles.capacity() * sizeof(corner::Circle) +
         impl_->drawing.arcs.capacity() * sizeof(corner::Arc);
}
