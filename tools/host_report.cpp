/*
 * Builds the report of one trial as a single string, in a fixed order: header, selection and
 * reply, the table of entities by kind, the changed lines, the file names. One lambda appends a
 * text and its line feed, and it is handed to the section on changed lines so that this lands in
 * the same string. How far that section goes depends on the reply: only a replaced selection whose
 * lines can be paired gets movement details, from the classified view when there is one, else from
 * the plain list of ends. The trial is only read.
 */
#include "tools/host_report.h"

#include <algorithm>
#include <cstdio>

#include "exchange/kinds.h"
#include "tools/host_text.h"

namespace host {
namespace {

// Counts bytes and does not cut: a text already as long as the column comes back whole and pushes
// the rest of its row to the right.
std::string Pad(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string PadLeft(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string Side(int side) { return side == 1 ? "first end" : "second end"; }

// A template because the caller passes its lambda, whose type has no name. Call it only for paired
// lines; otherwise the ends cannot be told apart from lines that merely shifted.
template <class Line>
void LineSection(const LineChanges& c, const TrialView* view, Line& line) {
  line("lines changed: " + std::to_string(c.changed) + " of " + std::to_string(c.sent));
  line("moved ends: " + std::to_string(c.ends.size()) + " (first ends " +
       std::to_string(c.EndsOnSide(1)) + ", second ends " + std::to_string(c.EndsOnSide(2)) + ")");
  // Largest gives a null pointer when it has no end to name, and the line is then left out. Line
  // indices count from 0 and are printed from 1.
  if (const MovedEnd* big = c.Largest())
    line("largest end movement: " + Num(big->distance) + " (line " + std::to_string(big->line + 1) +
         ", " + Side(big->side) + " " + Pt(big->fromX, big->fromY) + " -> " +
         Pt(big->toX, big->toY) + ")");
  if (view) {
    line("");
    for (const std::string& s : view->reconciliation.Lines()) line(s);
    // The parameter has the same name as the namespace; a name before :: is looked up without
    // regard to variables, so this still finds the namespace.
    const view::MoveReport& r = *view->report;
    line("");
    line("classes (the length " + Num(r.Length()) + ", the drawing's extent " + Num(r.Extent()) +
         "; rounding: moved by less than " + Num(view::kRoundingPart * r.Extent()) + "):");
    for (const std::string& s : r.CountLines()) line(s);
    if (!r.Rows().empty()) {
      line("");
      line("moved ends and ends left open, far partners first and rounding last (line numbers count the "
           "selection's lines from 1):");
      for (const std::string& s : r.ListLines(kReportMaxListedEnds, kMovesCsvName)) line(s);
    }
  } else if (!c.ends.empty()) {
    line("");
    line("moved ends (line numbers count the selection's lines from 1):");
    // With 250 moved ends 200 are listed and the closing line says 50 more; with 200 or fewer
    // there is no closing line.
    const size_t n = std::min(c.ends.size(), kReportMaxListedEnds);
    for (size_t k = 0; k < n; ++k) {
      const MovedEnd& e = c.ends[k];
      line("  line " + std::to_string(e.line + 1) + " " + Side(e.side) + ": " +
           Pt(e.fromX, e.fromY) + " -> " + Pt(e.toX, e.toY) + ", moved " + Num(e.distance));
    }
    if (c.ends.size() > n) line("  ... and " + std::to_string(c.ends.size() - n) + " more");
  }
}

}  // namespace

// The drawing, the sent selection, the reply and the result of the trial are all dereferenced
// without a test, so the caller must have filled them.
std::string FormatReport(const Trial& t, const TrialOptions& opt, const ReportInfo& info) {
  std::string r;
  auto line = [&r](const std::string& s) { r += s + "\n"; };
  line("k418 trial of " + info.drawingName);
  line("tool: " + info.toolName + (info.answer.empty() ? "" : " (" + info.answer + ")"));
  if (!t.tool.Succeeded()) line("tool ended: " + t.tool.Describe());
  if (t.lengthUsed) line("length the tool kept: " + Num(*t.lengthUsed));
  // Without the tick the tool ran its literal rule, as it always did.
  if (t.localRuleUsed) line("rule the tool ran: local (its check box ticked: ends meet only what is drawn near them)");
  for (const std::string& s : t.toolSaid) line("tool said: " + s);
  if (t.leftOut > 0)
    line("note: " + std::to_string(t.leftOut) +
         " entities of the drawing file are degenerate (zero length or size), cannot be "
         "written and were left out");
  std::string sel = "selection: ";
  if (opt.window)
    sel += std::to_string(t.selectedCount) + " of " + std::to_string(t.drawing->EntN) +
           " entities inside the window " + Pt(opt.window->x1, opt.window->y1) + " - " +
           Pt(opt.window->x2, opt.window->y2);
  else
    sel += "all " + std::to_string(t.selectedCount) + " entities";
  line(sel);
  line(std::string("exchange file: ") + (t.sent->MojiCode ? "UTF-8" : "ANSI code page") +
       (t.drawing->Zusun ? ", paper units (\"bz\")" : ""));
  line(std::string("reply: ") + ReplyKindText(t.replyKind));
  if (t.reply->Zusun != t.drawing->Zusun &&
      (t.replyKind == ReplyKind::Replace || t.replyKind == ReplyKind::Add))
    line(std::string("note: the reply ") + (t.reply->Zusun ? "is" : "is not") +
         " in paper units and the drawing " + (t.drawing->Zusun ? "is" : "is not"));
  line("");

  const KindCounts before = CountKinds(*t.drawing), after = CountKinds(*t.result);
  line(Pad("entities", 22) + PadLeft("before", 8) + PadLeft("after", 8));
  ForEachKind([&](auto kind) {
    // The kind's number is the index into both counts. A kind is skipped only when absent before
    // and after, so one that vanished still shows its row with 0.
    const auto i = static_cast<size_t>(kind.yn);
    if (before[i] == 0 && after[i] == 0) return;
    line(Pad("  " + std::string(kind.kName), 22) + PadLeft(std::to_string(before[i]), 8) +
         PadLeft(std::to_string(after[i]), 8));
  });
  line(Pad("  all", 22) + PadLeft(std::to_string(t.drawing->EntN), 8) +
       PadLeft(std::to_string(t.result->EntN), 8));
  if (t.replyKind == ReplyKind::Replace) {
    // Block insertions go with the selection and the tool does not draw them again.
    int32_t blocks = 0;
    // The selection flags run parallel to the drawing's entities; the second bound ends the loop
    // where there are fewer flags than entities.
    for (int32_t i = 0; i < t.drawing->EntN && static_cast<size_t>(i) < t.selected.size(); ++i)
      if (t.selected[static_cast<size_t>(i)] && t.drawing->EntNo[static_cast<size_t>(i)].yn == kYnBlk)
        ++blocks;
    // The note appears only when the reply holds no block insertion at all.
    if (blocks > 0 && CountKinds(*t.reply)[kYnBlk] == 0)
      line("note: " + std::to_string(blocks) + " selected block insertions were not drawn again");
  }
  line("");

  const LineChanges& c = t.changes;
  // The reply kind is tested before the pairing, because line changes are reported only for a
  // selection that was replaced.
  if (t.replyKind != ReplyKind::Replace) {
    line("lines changed: 0 (the selection was not replaced)");
  } else if (!c.paired) {
    line("lines changed: unknown: " + std::to_string(c.sent) + " lines were sent and " +
         std::to_string(c.returned) + " came back, so they cannot be paired");
  } else {
    LineSection(c, info.view, line);
  }
  if (!info.files.empty()) {
    line("");
    std::string files = "files:";
    for (const std::string& f : info.files) files += " " + f;
    line(files);
  }
  return r;
}

}  // namespace host
