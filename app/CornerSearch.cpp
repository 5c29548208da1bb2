// TCornerSearch: the store fed to the literal rule's search (corner/literal.h)
// and its moved ends written back.
#include "app/CornerSearch.h"

#include "bridge/store_drawing.h"
#include "corner/literal.h"
#include "exchange/JwwGaibu.h"

struct TCornerSearch::Impl {
  TJGdata& jg;
  corner::Drawing drawing;
  corner::LiteralSearch search;  // declared after the drawing it works on
  Impl(TJGdata& g, double ll) : jg(g), drawing(bridge::StoreDrawing(g)), search(drawing, ll) {}
};

TCornerSearch::TCornerSearch(TJGdata& jg, double ll) : impl_(std::make_unique<Impl>(jg, ll)) {}

TCornerSearch::~TCornerSearch() = default;

bool TCornerSearch::LineCorner(int32_t index) {
  if (!impl_->search.LineCorner(index)) return false;
  bridge::WriteBackLine(impl_->jg, index, impl_->drawing.lines[static_cast<size_t>(index)]);
  return true;
}

const corner::LiteralStats& TCornerSearch::Stats() const { return impl_->search.Stats(); }

size_t TCornerSearch::MemoryBytes() const {
  return impl_->search.MemoryBytes() + impl_->drawing.lines.capacity() * sizeof(corner::Segment) +
         impl_->drawing.circles.capacity() * sizeof(corner::Circle) +
         impl_->drawing.arcs.capacity() * sizeof(corner::Arc);
}
