// TCornerSearch: one batch of corner searches, carried out by the indexed
// engine (corner_engine.h), whose results are those of the literal search
// bit for bit.
#include "CornerSearch.h"

#include "corner_engine.h"

struct TCornerSearch::Impl {
  corner::TCornerEngine engine;
  Impl(TJGdata& jg, double ll) : engine(jg, ll) {}
};

TCornerSearch::TCornerSearch(TJGdata& jg, double ll) : impl_(new Impl(jg, ll)) {}

TCornerSearch::~TCornerSearch() = default;

bool TCornerSearch::LineCorner(int32_t index) { return impl_->engine.LineCorner(index); }
