// TCornerSearch: the store fed to the literal rule's search (corner/literal.h)
// and its moved ends written back; TLocalCorners the same for the local rule.
#include "app/CornerSearch.h"

#include <utility>

#include "bridge/store_drawing.h"
#include "corner/batch.h"
#include "corner/literal.h"
#include "exchange/JwwGaibu.h"

// Both classes run corner searches on a drawing that bridge::StoreDrawing builds from the store,
// and copy moved lines back one at a time. TCornerSearch searches a line when LineCorner asks for
// it, while TLocalCorners needs DecideAll first and then only hands out the recorded outcomes.
// Each keeps a reference to the store, which must therefore outlive it.
struct TCornerSearch::Impl {
  TJGdata& jg;
  corner::Drawing drawing;
  corner::LiteralSearch search;  // declared after the drawing it works on
  Impl(TJGdata& g, double ll, const corner::LiteralOptions& options)
      : jg(g), drawing(bridge::StoreDrawing(g)), search(drawing, ll, options) {}
};

TCornerSearch::TCornerSearch(TJGdata& jg, double ll, const corner::LiteralOptions& options)
    : impl_(std::make_unique<Impl>(jg, ll, options)) {}

// Defaulted here because unique_ptr can only delete Impl where that type is complete.
TCornerSearch::~TCornerSearch() = default;

bool TCornerSearch::LineCorner(int32_t index) {
  if (!impl_->search.LineCorner(index)) return false;
  bridge::WriteBackLine(impl_->jg, index, impl_->drawing.lines[static_cast<size_t>(index)]);
  return true;
}

const corner::LiteralStats& TCornerSearch::Stats() const { return impl_->search.Stats(); }

// Counts capacity, not size, so reserved but unused elements are included; the store's own memory
// is not.
size_t TCornerSearch::MemoryBytes() const {
  return impl_->search.MemoryBytes() + impl_->drawing.lines.capacity() * sizeof(corner::Segment) +
         impl_->drawing.circles.capacity() * sizeof(corner::Circle) +
         impl_->drawing.arcs.capacity() * sizeof(corner::Arc);
}

struct TLocalCorners::Impl {
  TJGdata& jg;
  double ll;
  corner::Drawing drawing;
  std::vector<corner::LineOutcome> outcomes;
  std::vector<corner::Move> moves;
  Impl(TJGdata& g, double length) : jg(g), ll(length), drawing(bridge::StoreDrawing(g)) {}
};

TLocalCorners::TLocalCorners(TJGdata& jg, double ll) : impl_(std::make_unique<Impl>(jg, ll)) {}

TLocalCorners::~TLocalCorners() = default;

void TLocalCorners::DecideAll(const std::function<void(int64_t, int64_t)>& progress) {
  corner::BatchOptions options;
  options.rule = corner::RuleKind::Local;
  bridge::StoreOrder(impl_->jg, options.local);  // ties by the host's order; every other option the engine's default
  options.progress = progress;
  // The store's lines stay as they were until LineCorner writes each one back.
  corner::BatchResult r = corner::RunBatch(impl_->drawing, impl_->ll, options);
  impl_->outcomes = std::move(r.outcomes);
  impl_->moves = std::move(r.moves);
}

bool TLocalCorners::LineCorner(int32_t index) {
  const auto i = static_cast<size_t>(index);
  // Before DecideAll outcomes is empty, so every index gives false. A negative index does too: -1
  // becomes the largest size_t. The flag is not cleared, so repeating an index writes the same
  // line again.
  if (i >= impl_->outcomes.size() || !impl_->outcomes[i].changed) return false;
  bridge::WriteBackLine(impl_->jg, index, impl_->drawing.lines[i]);
  return true;
}

const std::vector<corner::Move>& TLocalCorners::Moves() const { return impl_->moves; }
