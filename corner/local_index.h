// The local rule's index of partners: a uniform grid of square cells. Each
// partner is cut into pieces no longer than about a cell (a line with its
// free ends' extensions; a circle, arc or elliptic arc by angle), and a piece
// is listed in every cell that its bounding box, grown by the search reach,
// touches. A point within the reach of an end then lies on a piece listed in
// the end's own cell, so one cell answers each end; the growth is generous, so
// the index never drops a partner the rule would take (the rule itself
// decides, the index only narrows). Work and memory are linear in the
// partners' total length over the cell size, which is chosen to keep both
// near the number of partners, also when many lines coincide.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "corner/corner.h"

namespace corner {

class LocalRule;

class LocalIndex {
 public:
  explicit LocalIndex(const LocalRule& rule);

  // A listed partner: its kind and its index in its own list.
  struct Item {
    PartnerKind kind;
    int32_t index;
  };

  // Calls f(item) for every partner listed in the cell of (x, y), each once,
  // in the order partners were listed (lines, circles, arcs).
  template <class F>
  void ForEachNear(double x, double y, F&& f) const {
    size_t cell;
    if (!CellOf(x, y, cell)) return;
    uint32_t previous = UINT32_MAX;
    for (size_t k = start_[cell]; k < start_[cell + 1]; ++k) {
      const uint32_t code = items_[k];
      if (code == previous) continue;  // a partner with several pieces in the cell
      previous = code;
      f(Item{static_cast<PartnerKind>(code >> kIndexBits),
             static_cast<int32_t>(code & kIndexMask)});
    }
  }

  // Identical partner lines (the same ends in the same order, the same reach
  // beyond them: copies, blocks inserted on top of each other) offer the same
  // point at the same distance, so only the earliest in order is listed; the
  // end of a line of such a run is offered the next one instead of its own.
  // The line to offer for listed line `line` to an end of line `own`; -1:
  // none.
  int32_t LineFor(int32_t line, int32_t own) const {
    if (line != own) return line;
    return static_cast<size_t>(line) < nextCopy_.size() ? nextCopy_[static_cast<size_t>(line)] : -1;
  }

  // The same, until f(item) returns true.
  template <class F>
  void ForEachNearUntil(double x, double y, F&& f) const {
    size_t cell;
    if (!CellOf(x, y, cell)) return;
    uint32_t previous = UINT32_MAX;
    for (size_t k = start_[cell]; k < start_[cell + 1]; ++k) {
      const uint32_t code = items_[k];
      if (code == previous) continue;
      previous = code;
      if (f(Item{static_cast<PartnerKind>(code >> kIndexBits), static_cast<int32_t>(code & kIndexMask)})) return;
    }
  }

  // The same, the partners taken outward from line `line`'s place in the
  // list (the next, the previous, the one after, ...): lines drawn one after
  // the other lie near each other in the file, so the partner an end touches
  // comes early. Each partner once; which ones are visited does not depend
  // on the order, only when f stops.
  template <class F>
  void ForEachNearFrom(double x, double y, int32_t line, F&& f) const {
    size_t cell;
    if (!CellOf(x, y, cell)) return;
    const uint32_t* first = items_.data() + start_[cell];
    const uint32_t* last = items_.data() + start_[cell + 1];
    // The cell's list is sorted: lines (by index), circles, arcs.
    const uint32_t* mid = std::lower_bound(first, last, static_cast<uint32_t>(line));
    const uint32_t* up = mid;
    const uint32_t* down = mid;
    auto call = [&](uint32_t code) {
      return f(Item{static_cast<PartnerKind>(code >> kIndexBits), static_cast<int32_t>(code & kIndexMask)});
    };
    while (up != last || down != first) {
      if (up != last) {
        const uint32_t code = *up;
        while (up != last && *up == code) ++up;
        if (call(code)) return;
      }
      if (down != first) {
        const uint32_t code = *(down - 1);
        while (down != first && *(down - 1) == code) --down;
        if (call(code)) return;
      }
    }
  }

  double cellSize() const { return cell_; }
  size_t cells() const { return start_.empty() ? 0 : start_.size() - 1; }
  size_t entries() const { return items_.size(); }

 private:
  static constexpr int kIndexBits = 30;
  static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

  bool CellOf(double x, double y, size_t& cell) const;

  double x0_ = 0, y0_ = 0, cell_ = 1, inverse_ = 1;
  int64_t nx_ = 0, ny_ = 0;
  std::vector<size_t> start_;
  std::vector<uint32_t> items_;
  // Per line, the next identical line in order (-1: none), empty when the
  // drawing has no identical lines.
  std::vector<int32_t> nextCopy_;
};

}  // namespace corner
