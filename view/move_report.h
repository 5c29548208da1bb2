// What people look at after a corner run: every moved end (and every end left
// open near a partner) classified, the counts per class, and the outputs built
// on them: the rows of moves.csv, the report's section, the page moves.html.
//
// A MoveReport is built from the drawing as the search was given it, the moves
// it made (new points as they were written back) and, when known, each line's
// outcome (the partners of the ends that stayed). Each entity is named by the
// caller's namer (a DXF entity's type, handle and line in the file); without
// one an entity is "line 12", "circle 3", "arc 7", counting from 1 in its list
// (the host's own lists).
//
// The report knows neither the host's store nor any file format: callers write
// its texts where they belong (atomically, through their own writer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corner/corner.h"

namespace view {

// A move shorter than this part of the drawing's extent is the result of the
// arithmetic (the last digits of a recomputed crossing), not a corner.
inline constexpr double kRoundingPart = 1e-9;
// More far-partner moves than this part of all moves earns the warning, which
// names the part.
inline constexpr double kFarPartnerWarnPart = 0.2;
inline constexpr const char* kFarPartnerWarning =
    "more than a fifth of the moves went to far lines' extensions: select a smaller region, or use the "
    "local rule";

// The class of one row. The first four are moved ends, the rest ends left
// open near a partner (within the length of it, not moved), with the reason.
enum class EndClass : uint8_t {
  Rounding,          // moved by less than kRoundingPart of the extent
  Corner,            // the new point lies on the partner as drawn, or within the length of its end
  FarPartner,        // the new point lies on the partner's extension, farther than the length from it,
                     // and on nothing else drawn
  Unknown,           // moved, but the partner is not known
  OpenSamePartner,   // both ends' nearest crossings are on one entity
  OpenSamePoint,     // both ends' nearest crossings coincide
  OpenCollapsed,     // the moved ends would have coincided
  OpenBeyondLength,  // the end lies within the length of its partner, its crossing beyond it
  OpenRefused,       // the local rule's own guards kept the end
};
inline constexpr int kEndClassCount = 9;

// The short name of a class ("rounding", "corner", "far partner", "unknown",
// "open: same partner at both ends", ...), as the page, the CSV and the
// report write it.
const char* EndClassName(EndClass c);
bool IsMoved(EndClass c);
// The colour of a class on pictures and the page ("#rrggbb"), and its rank
// of interest: far partners first, rounding last. A shaded cell of a picture
// takes the colour of its highest-ranked class, so that rare far partners and
// open ends show through a crowd of corners; the report lists rows by rank.
const char* ClassColour(EndClass c);
int ClassRank(EndClass c);

// One row of the table: a moved end (old and new point), or an end left open
// (old point the end, new point the nearest crossing that was not taken).
struct EndRow {
  int32_t line = -1;
  int8_t end = 0;  // 0 the first end, 1 the second
  double oldX = 0, oldY = 0, newX = 0, newY = 0;
  double dist = 0;  // from the old to the new point
  corner::PartnerKind partnerKind = corner::PartnerKind::None;
  int32_t partnerIndex = -1;
  EndClass cls = EndClass::Unknown;
};

// The file's entity behind an element of the drawing, as moves.csv and the
// page name it.
struct EntityName {
  std::string kind;    // "line", "circle", "arc" (the host's lists); a DXF type ("LINE", "INSERT" ...)
  std::string handle;  // the DXF handle; empty when the entity has none
  uint64_t line = 0;   // its number in its list from 1 (the host's lists), or its line in the file (DXF)
};
// Names the entity behind element `index` of the drawing's list of `kind`.
using EntityNamer = std::function<EntityName(corner::PartnerKind kind, int32_t index)>;

struct MoveReportInput {
  corner::Drawing before;                     // the drawing as the search was given it
  std::vector<corner::Move> moves;            // every moved end, in the order moved
  std::vector<corner::LineOutcome> outcomes;  // one per line, or empty when unknown
  // With `sparseOutcomes`, `outcomes` holds only the lines with an end that
  // stayed for a reason (corner::HasStayedEnd), `outcomeLines` their lines.
  bool sparseOutcomes = false;
  std::vector<int32_t> outcomeLines;
  // Only the counts are wanted: rows are classified and counted, not kept
  // (Rows() is then empty).
  bool countsOnly = false;
  EntityNamer names;              // empty: the lists' own kinds and numbers
  double length = 0;              // the maximum length of the run
  // The lines the run processed, as its summary counts them (a polyline is
  // one); -1: every line of `before` the rule may move.
  int64_t linesProcessed = -1;
  std::string rule = "literal";   // "literal" or "local"
  std::string drawingName;        // as the user named the drawing
};

// Rows per class, indexed by EndClass.
struct ClassCounts {
  size_t n[kEndClassCount] = {};
  size_t operator[](EndClass c) const { return n[static_cast<int>(c)]; }
  size_t Moved() const;  // rounding + corner + far partner + unknown
  size_t Open() const;
  size_t Total() const { return Moved() + Open(); }
};

struct PageOptions {
  std::string title;  // the page's heading; empty: "moves of DRAWING"
  std::string note;   // one more line under the heading (e.g. the reconciliation's sum)
  std::string units = "drawing units";  // what the coordinates measure, for the scale bar
};

class MoveReport {
 public:
  explicit MoveReport(MoveReportInput input);
  // Only the counts of `input`'s rows (as with countsOnly), keeping nothing
  // of it: no rows, no drawing, no moves.
  static MoveReport CountsOf(const MoveReportInput& input);

  // Moved ends in the order moved, then the ends left open by line and end
  // (none when only the counts were wanted).
  const std::vector<EndRow>& Rows() const { return rows_; }
  const ClassCounts& Counts() const { return counts_; }
  // Ends the search found already closed (touching something drawn within
  // the closing tolerance: never moved).
  size_t AlreadyClosed() const { return closed_; }
  // More than kFarPartnerWarnPart of the moves went to far partners.
  bool FarPartnerWarning() const;
  // The larger side of the drawing's extent (before and after).
  double Extent() const { return extent_; }
  double Length() const { return in_.length; }
  const std::string& Rule() const { return in_.rule; }
  const std::string& DrawingName() const { return in_.drawingName; }
  const corner::Drawing& Before() const { return in_.before; }
  // The drawing with every moved end at its new point.
  corner::Drawing After() const;

  // The entity behind an element (nothing for PartnerKind::None or index -1).
  EntityName Name(corner::PartnerKind kind, int32_t index) const;
  // How people read it: the kind and the handle, or the kind and the number
  // when there is no handle ("line 12", "LWPOLYLINE 2F").
  std::string Label(corner::PartnerKind kind, int32_t index) const;
  // "line", "circle", "arc" ("" for none); "first" or "second".
  static const char* KindName(corner::PartnerKind kind);
  static const char* EndName(int8_t end);

  // moves.csv: a header and one line per row (the page's table): entity_kind,
  // entity_handle, entity_line, end (1 the first, 2 the second end), old_x,
  // old_y, new_x, new_y, distance, partner_kind, partner_handle, partner_line,
  // class. Numbers round-trip exactly; fields with commas or quotes are quoted;
  // a row without partner leaves its three columns empty.
  std::string Csv() const;
  // The counts per class, one line each ("  corner: 812"), and the warning line
  // when FarPartnerWarning.
  std::vector<std::string> CountLines() const;
  // The same counts in one line, for a summary: "moved ends: 812 (rounding 3,
  // corner 809, far partner 0); left open near a partner: 4 (same partner at
  // both ends 1, crossing beyond the length 3); already closed: 950"; classes
  // without rows are left out of the parentheses, except the three of the
  // moved ends; the closed ends only when there are some.
  std::string CountsLine() const;
  // The report's list: every row, or the first `maxListed` of them, highest
  // rank first (in move order within a class), followed by a line that counts
  // the rest and points to `csvName`.
  std::vector<std::string> ListLines(size_t maxListed, const std::string& csvName) const;
  // moves.html: one self-contained page (no network, no external script).
  std::string Html(const PageOptions& options = {}) const;

 private:
  MoveReportInput in_;
  std::vector<EndRow> rows_;
  ClassCounts counts_;
  size_t closed_ = 0;
  double extent_ = 0;
  // The outcome of every line, or those of the lines with a stayed end, known.
  bool OutcomesKnown() const { return in_.sparseOutcomes || !in_.outcomes.empty(); }
  void Keep(const EndRow& r);
  void Classify(const MoveReportInput& in);
};

}  // namespace view
