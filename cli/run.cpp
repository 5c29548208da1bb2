#include "cli/run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "formats/input.h"
#include "corner/literal.h"
#include "corner/local_search.h"
#include "platform/platform.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "view/move_report.h"

namespace cli {
namespace {

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

bool SameFile(const std::u16string& a, const std::u16string& b) {
  std::error_code ec;
  const bool same = std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b), ec);
  return !ec && same;
}

// The same file, or the same place for a file not yet there.
bool SamePlace(const std::u16string& a, const std::u16string& b) {
  if (SameFile(a, b)) return true;
  std::error_code ec;
  const auto pa = std::filesystem::absolute(std::filesystem::path(a), ec).lexically_normal();
  const auto pb = std::filesystem::absolute(std::filesystem::path(b), ec).lexically_normal();
  return !ec && pa == pb;
}

// The file's name without its folders, for the page's heading.
std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The local rule over the whole drawing, on the drawing's own arrays.
std::vector<corner::LineOutcome> DecideLocal(const formats::CornerInput& input, const Options& o,
                                             Progress& progress) {
  corner::LocalOptions lo = input.hints;
  lo.direction = o.direction;
  lo.threads = o.threads > 0 ? o.threads : platform::AvailableProcessors();
  const corner::LocalSearch search(input.drawing, o.length, lo);
  progress.Stage("searching");
  return search.DecideAll([&](int64_t done, int64_t total) { progress.Update(done, total); });
}

// The literal rule: line by line in file order, each line seeing the ends
// already moved, on the drawing's own arrays (changed in place). It moves
// both ends of a line: lines of which only one end may move (a GIS part's
// end segments) are not processed, like those whose ends may not move (they
// stay partners). `outcomes` gets each processed line's outcome.
std::vector<corner::Move> DecideLiteral(formats::CornerInput& input, const Options& o, Progress& progress,
                                        std::vector<corner::LineOutcome>& outcomes) {
  // Lines between two progress updates.
  constexpr int32_t kProgressEvery = 1024;
  std::vector<corner::Segment>& lines = input.drawing.lines;
  corner::LiteralSearch search(input.drawing, o.length);
  progress.Stage("searching");
  std::vector<corner::Move> moves;
  const int32_t n = static_cast<int32_t>(lines.size());
  outcomes.assign(lines.size(), corner::LineOutcome{});
  for (int32_t i = 0; i < n; ++i) {
    if (i % kProgressEvery == 0) progress.Update(i, n);
    if (lines[static_cast<size_t>(i)].moveEnds != 3) continue;
    corner::LineOutcome& outcome = outcomes[static_cast<size_t>(i)];
    if (!search.LineCorner(i, &outcome)) continue;
    const corner::Segment& now = lines[static_cast<size_t>(i)];
    for (int8_t k = 0; k < 2; ++k) {
      const corner::EndOutcome& e = outcome.end[k];
      if (e.verdict != corner::EndVerdict::Moved) continue;
      corner::Move m;
      m.line = i;
      m.end = k;
      m.oldX = k == 0 ? outcome.before.x1 : outcome.before.x2;
      m.oldY = k == 0 ? outcome.before.y1 : outcome.before.y2;
      m.newX = k == 0 ? now.x1 : now.x2;
      m.newY = k == 0 ? now.y1 : now.y2;
      m.dist = e.dist;
      m.partnerKind = e.kind;
      m.partnerIndex = e.index;
      moves.push_back(m);
    }
  }
  return moves;
}

// Extended or trimmed: the moved end went away from, or toward, the other
// end. Lines count by entity (a polyline's two end segments are one line).
void CountMoves(const formats::CornerInput& input, const std::vector<corner::Segment>& before,
                const std::vector<corner::Move>& moves, RunCounts& c) {
  std::vector<uint64_t> changed;
  for (const corner::Move& m : moves) {
    const corner::Segment& s = before[static_cast<size_t>(m.line)];
    const double ox = m.end == 0 ? s.x2 : s.x1, oy = m.end == 0 ? s.y2 : s.y1;
    const double out = (m.newX - m.oldX) * (m.oldX - ox) + (m.newY - m.oldY) * (m.oldY - oy);
    (out > 0 ? c.extended : c.trimmed) += 1;
    const uint64_t entity = input.LineEntity(m.line);
    if (changed.empty() || changed.back() != entity) changed.push_back(entity);
  }
  std::sort(changed.begin(), changed.end());
  c.linesChanged = std::unique(changed.begin(), changed.end()) - changed.begin();
}

}  // namespace

int Run(const Options& o, Console& console, RunCounts* countsOut) {
  Progress progress(console.terminal && !o.quiet, console.progress);
  auto fail = [&](const std::string& message) {
    progress.Finish();
    console.err("k418-corner: " + message);
    return kExitRefused;
  };

  if (!o.inPlace && !o.dryRun && SameFile(o.input, o.output)) {
    console.err("k418-corner: " + o.outputName + " is the input; use --in-place to replace it");
    return kExitUsage;
  }

  // The report and the page never replace the input, and every output is a
  // file of its own.
  const std::pair<const std::u16string*, const std::string*> outputs[] = {
      {o.inPlace || o.dryRun ? nullptr : &o.output, &o.outputName},
      {o.report.empty() ? nullptr : &o.report, &o.reportName},
      {o.page.empty() ? nullptr : &o.page, &o.pageName}};
  for (size_t k = 0; k < std::size(outputs); ++k) {
    if (!outputs[k].first) continue;
    if (k > 0 && SamePlace(o.input, *outputs[k].first)) {
      console.err("k418-corner: " + *outputs[k].second + " is the input drawing; name another file");
      return kExitUsage;
    }
    for (size_t j = 0; j < k; ++j) {
      if (outputs[j].first && SamePlace(*outputs[j].first, *outputs[k].first)) {
        console.err("k418-corner: " + *outputs[k].second + " is named for two outputs; -o, --report and "
                    "--page each need a file of their own");
        return kExitUsage;
      }
    }
  }

  progress.Stage("reading");
  std::string bytes;
  if (!platform::ReadFileBytes(o.input, bytes)) {
    return fail(o.inputName + ": cannot be read (missing, a folder or no permission)");
  }
  formats::ReadOptions ro;
  ro.layers = o.layers;
  ro.partnerLayers = o.partnerLayers;
  ro.polylines = o.polylines;
  ro.layer = o.layer;
  ro.where = o.where;
  ro.driver = o.driver;
  ro.allowDegrees = o.allowDegrees;
  ro.inPlace = o.inPlace;
  std::string error;
  std::unique_ptr<formats::CornerInput> input = formats::OpenDrawing(o.input, o.inputName, bytes, ro, error);
  if (!input) return fail(error);

  const Rule rule = o.rule != Rule::Default ? o.rule : input->IsExchangeFile() ? Rule::Literal : Rule::Local;
  RunCounts counts;
  uint64_t lastEntity = UINT64_MAX;
  for (size_t i = 0; i < input->drawing.lines.size(); ++i) {
    const corner::Segment& s = input->drawing.lines[i];
    if (!s.moveEnds || (rule == Rule::Literal && s.moveEnds != 3)) continue;
    const uint64_t entity = input->LineEntity(static_cast<int32_t>(i));
    counts.lines += entity != lastEntity;
    lastEntity = entity;
    counts.ends += (s.moveEnds & 1) + ((s.moveEnds >> 1) & 1);
  }
  if (counts.lines == 0) {
    progress.Finish();
    if (!o.quiet) {
      const std::string why = input->NothingToProcess();
      console.out(o.inputName + ": " +
                  (!why.empty() ? why
                                : "nothing to process (no line to move" +
                                      std::string(o.layers.empty() ? "" : " on the layers given") + ")") +
                  "; nothing written");
    }
    if (countsOut) *countsOut = counts;
    return kExitDone;
  }

  const std::string ruleName = rule == Rule::Local ? "local" : "literal";
  std::vector<corner::Segment> before = input->drawing.lines;
  std::vector<corner::Move> moves;
  std::vector<corner::LineOutcome> outcomes;
  if (rule == Rule::Local) {
    outcomes = DecideLocal(*input, o, progress);
    moves = corner::ApplyOutcomes(input->drawing, outcomes);
  } else {
    moves = DecideLiteral(*input, o, progress, outcomes);
  }
  CountMoves(*input, before, moves, counts);

  progress.Stage("writing");
  std::string out;
  if (!input->WritesDataset() && !input->Render(moves, out, error)) return fail(o.inputName + ": " + error);
  std::string where;
  if (o.dryRun) {
    where = "nothing written (dry run)";
  } else if (input->WritesDataset()) {
    // A dataset written by its library, beside the target and renamed over
    // it, or in place in one transaction.
    if (!input->WriteDataset(moves, o.inPlace ? o.input : o.output, o.inPlace, error)) {
      return fail((o.inPlace ? o.inputName : o.outputName) + ": " + error);
    }
    where = o.inPlace ? "written in place" : "written to " + o.outputName;
  } else {
    const std::u16string& target = o.inPlace ? o.input : o.output;
    const std::string& name = o.inPlace ? o.inputName : o.outputName;
    if (!platform::WriteFileAtomic(target, out)) {
      return fail(name + ": cannot be written (no permission, a folder, or the disk is full); " +
                  (o.inPlace ? "the input is unchanged" : "nothing written"));
    }
    where = o.inPlace ? "written in place" : "written to " + o.outputName;
  }
  out = std::string();
  const int64_t unchanged = counts.ends - counts.extended - counts.trimmed;
  const std::string summary = std::to_string(counts.extended) + " ends extended, " +
                              std::to_string(counts.trimmed) + " trimmed, " + std::to_string(unchanged) +
                              " unchanged; " + std::to_string(counts.linesChanged) + " of " +
                              std::to_string(counts.lines) + " lines changed";
  // The moves classified against the drawing as the search took it, for the
  // counts under the summary, moves.csv and the page.
  std::unique_ptr<view::MoveReport> report;
  if (!o.quiet || !o.report.empty() || !o.page.empty()) {
    corner::Drawing taken;
    taken.lines = std::move(before);
    taken.circles = input->drawing.circles;
    taken.arcs = input->drawing.arcs;
    report = ClassifyMoves(*input, std::move(taken), std::move(moves), std::move(outcomes), o.length, ruleName,
                           FileName(o.inputName));
  }
  if (!o.report.empty() && !platform::WriteFileAtomic(o.report, report->Csv())) {
    return fail(o.reportName + ": cannot be written");
  }
  if (!o.page.empty()) {
    view::PageOptions page;
    page.note = summary;
    if (!platform::WriteFileAtomic(o.page, report->Html(page))) return fail(o.pageName + ": cannot be written");
  }
  progress.Finish();
  for (const std::string& w : input->Warnings()) console.err("k418-corner: warning: " + w);
  if (!o.quiet) {
    console.out(o.inputName + ": " + summary + " (rule " + ruleName + ", length " + Number(o.length) + "); " +
                where);
    console.out("  " + report->CountsLine());
    if (report->FarPartnerWarning()) console.err("k418-corner: warning: " + std::string(view::kFarPartnerWarning));
  }
  if (countsOut) *countsOut = counts;
  return kExitDone;
}

}  // namespace cli
