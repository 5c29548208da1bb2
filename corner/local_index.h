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
#include <utility>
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
    NearFrom(start_, items_, x, y, line, f);
  }

  // The same in the grid where the members of runs are not listed and each
  // run is, once per cell, as an item of kind None whose index is the run's
  // (see Run); only when HasRunGrid().
  bool HasRunGrid() const { return !runStart_.empty(); }
  // Whether any partner line is a member of a run (see Run).
  bool HasRuns() const { return !runs_.empty(); }
  template <class F>
  void ForEachNearFromWithRuns(double x, double y, int32_t line, F&& f) const {
    NearFrom(runStart_, runItems_, x, y, line, f);
  }
  // The runs listed in that grid's cell of (x, y): f(run) for each, until it
  // returns true (they close the cell's list, so they are found at once).
  template <class F>
  void ForEachRunNear(double x, double y, F&& f) const {
    size_t cell;
    if (runStart_.empty() || !CellOf(x, y, cell)) return;
    for (size_t k = runStart_[cell + 1]; k > runStart_[cell] && runItems_[k - 1] >> kIndexBits == kRunKind; --k)
      if (f(static_cast<int32_t>(runItems_[k - 1] & kIndexMask))) return;
  }

  // Runs of partner lines on one axis-parallel carrier: horizontal lines of
  // the same y, or vertical lines of the same x (the same bits), whose reaches
  // overlap, many over one place (kMinRunLines, kMinRunDepth in
  // local_index.cpp). An end's line square to the carrier meets every
  // member at the same point (the rule takes an axis-parallel line's
  // coordinate as it stands), so the members that reach that point offer it
  // at the same distance and only the earliest in order can win; and an end
  // off the carrier is equally far from every member that spans it. The
  // members' intervals below are in the carrier's own coordinate, with
  // margins far above the rounding of the rule's arithmetic: a coordinate
  // inside `pass` surely passes the rule's test of where the point lies along
  // the member, outside `fail` surely fails it, between the two the rule
  // itself decides; an end's coordinate inside `in` lies surely within the
  // member as drawn.
  struct Run {
    double c;         // the carrier's y (horizontal) or x (vertical)
    bool horizontal;
    bool exactOnly;   // a member's numbers are out of range: the rule decides every member
    int32_t first, last;  // its members' places, in order (the partners' order, then index)
  };
  struct RunMember {
    int32_t run;
    double passLo, passHi, failLo, failHi;
  };
  struct RunSpan {
    double inLo, inHi;
    double bound2;  // the square of the bound of the rule's rounding along the member
  };
  // Line `line`'s place among the run members; -1: in no run.
  int32_t MemberOf(int32_t line) const {
    return static_cast<size_t>(line) < memberOf_.size() ? memberOf_[static_cast<size_t>(line)] : -1;
  }
  const RunMember& Member(int32_t slot) const { return members_[static_cast<size_t>(slot)]; }
  const RunSpan& Span(int32_t slot) const { return spans_[static_cast<size_t>(slot)]; }
  // The earliest member of run `run` whose `pass` interval holds `along`,
  // and the earliest whose `in` interval does; -1: none.
  int32_t Reaching(int32_t run, double along) const { return Earliest(tables_[static_cast<size_t>(run)].pass, along); }
  int32_t Spanning(int32_t run, double along) const { return Earliest(tables_[static_cast<size_t>(run)].in, along); }
  // Calls f(slot) for every member of run `run` for which `along` lies between
  // its `fail` and `pass` intervals' ends (the rule decides those).
  template <class F>
  void ForEachUndecided(int32_t run, double along, F&& f) const {
    const RunTable& t = tables_[static_cast<size_t>(run)];
    auto it = std::lower_bound(t.zones.begin(), t.zones.end(), along - t.zoneWidth,
                               [](const Zone& z, double v) { return z.lo < v; });
    for (; it != t.zones.end() && it->lo <= along; ++it)
      if (it->hi >= along) f(it->slot);
  }
  // The line at a member's place.
  int32_t LineAt(int32_t slot) const { return memberLines_[static_cast<size_t>(slot)]; }
  const Run& RunAt(int32_t run) const { return runs_[static_cast<size_t>(run)]; }

  double cellSize() const { return cell_; }
  size_t cells() const { return start_.empty() ? 0 : start_.size() - 1; }
  size_t entries() const { return items_.size(); }

 private:
  static constexpr int kIndexBits = 30;
  static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
  // The kind bits of a run in the grid with runs (after lines, circles, arcs).
  static constexpr uint32_t kRunKind = 3;

  template <class F>
  void NearFrom(const std::vector<size_t>& start, const std::vector<uint32_t>& items, double x, double y,
                int32_t line, F& f) const {
    size_t cell;
    if (!CellOf(x, y, cell)) return;
    const uint32_t* first = items.data() + start[cell];
    const uint32_t* last = items.data() + start[cell + 1];
    // The cell's list is sorted: lines (by index), circles, arcs, runs.
    const uint32_t* mid = std::lower_bound(first, last, static_cast<uint32_t>(line));
    const uint32_t* up = mid;
    const uint32_t* down = mid;
    auto call = [&](uint32_t code) {
      const uint32_t kind = code >> kIndexBits;
      return f(Item{kind == kRunKind ? PartnerKind::None : static_cast<PartnerKind>(kind),
                    static_cast<int32_t>(code & kIndexMask)});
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

  bool CellOf(double x, double y, size_t& cell) const;
  void MakeRuns(const LocalRule& rule, const std::vector<bool>& copy);
  void AddRuns(const LocalRule& rule, bool horizontal,
               const std::vector<std::pair<uint64_t, int32_t>>& keys, size_t from, size_t to);

  double x0_ = 0, y0_ = 0, cell_ = 1, inverse_ = 1;
  int64_t nx_ = 0, ny_ = 0;
  std::vector<size_t> start_;
  std::vector<uint32_t> items_;
  // Per line, the next identical line in order (-1: none), empty when the
  // drawing has no identical lines.
  std::vector<int32_t> nextCopy_;
  // Per line, its place in members_ (-1: in no run); empty when there are no runs.
  std::vector<int32_t> memberOf_;
  std::vector<RunMember> members_;
  std::vector<RunSpan> spans_;
  std::vector<int32_t> memberLines_;
  std::vector<Run> runs_;
  // Per run, for each place along the carrier the earliest member whose
  // interval holds it: the intervals' ends sorted (`at`: the earliest at the
  // end itself, `after`: up to the next end), and the undecided zones.
  struct Sweep {
    std::vector<double> ends;
    std::vector<int32_t> at, after;
  };
  struct Zone {
    double lo, hi;
    int32_t slot;
  };
  struct RunTable {
    Sweep pass, in;
    std::vector<Zone> zones;  // by lo
    double zoneWidth = 0;     // the widest zone
  };
  std::vector<RunTable> tables_;
  static int32_t Earliest(const Sweep& s, double v) {
    const auto it = std::upper_bound(s.ends.begin(), s.ends.end(), v);
    if (it == s.ends.begin()) return -1;
    const size_t k = static_cast<size_t>(it - s.ends.begin()) - 1;
    return s.ends[k] == v ? s.at[k] : s.after[k];
  }
  void MakeTables();
  // The grid with runs: its members left out, each run listed once per cell.
  std::vector<size_t> runStart_;
  std::vector<uint32_t> runItems_;
};

}  // namespace corner
