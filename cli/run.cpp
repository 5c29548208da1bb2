#include "cli/run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "formats/gis_input.h"
#include "formats/input.h"
#include "corner/batch.h"
#include "platform/platform.h"
#include "cli/moves_layer.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/review.h"
#include "view/move_report.h"

namespace cli {
namespace {

// Fifteen significant digits keep a length such as 0.1 from printing as 0.10000000000000001.
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// Compares the files themselves, so two spellings of one path or a link to it count as the same.
// An error, or an output that does not exist yet, gives false.
bool SameFile(const std::u16string& a, const std::u16string& b) {
  std::error_code ec;
  const bool same = std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b), ec);
  return !ec && same;
}

// The same file, or the same place for a file not yet there.
bool SamePlace(const std::u16string& a, const std::u16string& b) {
  // Tables of one database are told apart by their names, not here.
  if (formats::IsDatabaseConnection(a) || formats::IsDatabaseConnection(b)) return false;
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

// Where the other end of move k's line was before the search: its own
// move's old point when it moved too (the moves are in line order, the first
// end before the second), else where it is. `before` holds the lines as the
// search took them, or is empty when `lines` are they but for `moves`.
void OtherEndBefore(const std::vector<corner::Segment>& lines, const std::vector<corner::Segment>& before,
                    const std::vector<corner::Move>& moves, size_t k, double& x, double& y) {
  const corner::Move& m = moves[k];
  const auto line = static_cast<size_t>(m.line);
  if (!before.empty()) {
    x = m.end == 0 ? before[line].x2 : before[line].x1;
    y = m.end == 0 ? before[line].y2 : before[line].y1;
    return;
  }
  const size_t j = m.end == 0 ? k + 1 : k - 1;  // k - 1 wraps past 0: then out of range
  if (j < moves.size() && moves[j].line == m.line && moves[j].end != m.end) {
    x = moves[j].oldX, y = moves[j].oldY;
    return;
  }
  x = m.end == 0 ? lines[line].x2 : lines[line].x1;
  y = m.end == 0 ? lines[line].y2 : lines[line].y1;
}

// Extended or trimmed: the moved end went away from, or toward, the other
// end. Lines count by entity (a polyline's two end segments are one line).
void CountMoves(const formats::CornerInput& input, const std::vector<corner::Segment>& before,
                const std::vector<corner::Move>& moves, RunCounts& c) {
  std::vector<uint64_t> changed;
  for (size_t k = 0; k < moves.size(); ++k) {
    const corner::Move& m = moves[k];
    double ox = 0, oy = 0;
    OtherEndBefore(input.drawing.lines, before, moves, k, ox, oy);
    const double out = (m.newX - m.oldX) * (m.oldX - ox) + (m.newY - m.oldY) * (m.oldY - oy);
    (out > 0 ? c.extended : c.trimmed) += 1;
    const uint64_t entity = input.LineEntity(m.line);
    if (changed.empty() || changed.back() != entity) changed.push_back(entity);
  }
  std::sort(changed.begin(), changed.end());
  c.linesChanged = std::unique(changed.begin(), changed.end()) - changed.begin();
}

// The output must not be the input (unless in place), the report and the page
// never replace the input, and every output is a file of its own. The
// message of the first clash, or "".
std::string OutputClash(const Options& o) {
  if (!o.inPlace && !o.dryRun && SameFile(o.input, o.output)) {
    return o.outputName + " is the input; use --in-place to replace it";
  }
  // The moves layer's open ends in a file of their own (a format of one
  // layer per file).
  const std::u16string movesOpen = o.movesLayer.empty() ? std::u16string() : formats::MovesOpenCompanion(o.movesLayer);
  const std::string movesOpenName = platform::Utf16ToUtf8(movesOpen);
  const std::pair<const std::u16string*, const std::string*> outputs[] = {
      {o.inPlace || o.dryRun ? nullptr : &o.output, &o.outputName},
      {o.report.empty() ? nullptr : &o.report, &o.reportName},
      {o.page.empty() ? nullptr : &o.page, &o.pageName},
      {o.movesLayer.empty() ? nullptr : &o.movesLayer, &o.movesLayerName},
      {movesOpen.empty() ? nullptr : &movesOpen, &movesOpenName},
      {o.review.empty() ? nullptr : &o.review, &o.reviewName}};
  for (size_t k = 0; k < std::size(outputs); ++k) {
    if (!outputs[k].first) continue;
    if (k > 0 && SamePlace(o.input, *outputs[k].first)) {
      return *outputs[k].second + " is the input drawing; name another file";
    }
    for (size_t j = 0; j < k; ++j) {
      if (outputs[j].first && SamePlace(*outputs[j].first, *outputs[k].first)) {
        return *outputs[k].second + " is named for two outputs; -o, --report, --page, --moves-layer and "
                                    "--review each need a file of their own";
      }
    }
  }
  return {};
}

// Whether a file's mode lets no one write it (its owner made it read-only):
// it is not replaced, though the system would let this user (root, or a
// rename in a folder it may write) replace it.
bool ReadOnlyFile(const std::filesystem::file_status& st) {
  using std::filesystem::perms;
  return std::filesystem::is_regular_file(st) &&
         (st.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

// An output named by a folder cannot be written, and a read-only file is not
// replaced (in place or by an output): said before the input is read, not
// after the whole run. The message, or "".
std::string OutputRefusal(const Options& o) {
  const std::pair<const std::u16string*, const std::string*> outputs[] = {
      {o.dryRun ? nullptr : o.inPlace ? &o.input : &o.output, o.inPlace ? &o.inputName : &o.outputName},
      {&o.report, &o.reportName},
      {&o.page, &o.pageName},
      {&o.movesLayer, &o.movesLayerName},
      {&o.review, &o.reviewName}};
  for (const auto& [path, name] : outputs) {
    if (!path || path->empty() || formats::IsDatabaseConnection(*path)) continue;
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(std::filesystem::path(*path), ec);
    if (std::filesystem::is_directory(st)) {
      return *name + ": cannot be written (" + std::string(platform::WriteFailureText(platform::WriteFailure::IsFolder)) +
             "); nothing written";
    }
    if (ReadOnlyFile(st)) {
      const bool drawing = name == outputs[0].second;
      return *name + ": read-only, not replaced (chmod u+w it, or " +
             (drawing ? "write elsewhere with -o); " : "name another file); ") +
             (path == &o.input ? "the input is unchanged" : "nothing written");
    }
  }
  return {};
}

// Reads the input into `bytes` and opens it as a drawing of its format (which
// refers to `bytes` until it is written); null with `error` when it cannot
// be read or is refused.
std::unique_ptr<formats::CornerInput> ReadDrawing(const Options& o, std::string& bytes, std::string& error) {
  platform::ReadError why = platform::ReadError::Failed;
  // A database connection is no file: its driver reads it.
  if (!formats::IsDatabaseConnection(o.input) && !platform::ReadFileBytes(o.input, bytes, &why)) {
    error = o.inputName + ": " + std::string(platform::ReadErrorText(why));
    return nullptr;
  }
  formats::ReadOptions ro;
  ro.layers = o.layers;
  ro.partnerLayers = o.partnerLayers;
  ro.polylines = o.polylines;
  ro.blocks = o.blocks;
  ro.markLayer = o.markLayer;
  ro.layer = o.layer;
  ro.where = o.where;
  ro.driver = o.driver;
  ro.allowDegrees = o.allowDegrees;
  ro.inPlace = o.inPlace;
  ro.node = o.node;
  ro.outputLayer = o.outputLayer;
  return formats::OpenDrawing(o.input, o.inputName, bytes, ro, error);
}

// The temporary files that killed runs of before left beside the files this
// run writes (their own pattern, their writers gone); a dataset's temporary
// files also carry its library's endings (.gpkg, .gpkg-journal, .shx). A
// database has none beside it.
void RemoveLeftovers(const Options& o, const formats::CornerInput& input) {
  const auto datasetLeftovers = [](const std::u16string& dataset) {
    if (!formats::IsDatabaseConnection(dataset)) platform::RemoveStaleTempFiles(dataset, true);
  };
  if (!o.dryRun && !input.WritesDataset()) platform::RemoveStaleTempFiles(o.inPlace ? o.input : o.output);
  if (!o.dryRun && input.WritesDataset() && !o.inPlace) datasetLeftovers(o.output);
  if (!o.movesLayer.empty()) datasetLeftovers(o.movesLayer);
  if (!o.movesLayer.empty() && !formats::MovesOpenCompanion(o.movesLayer).empty()) {
    datasetLeftovers(formats::MovesOpenCompanion(o.movesLayer));
  }
  if (!o.report.empty()) platform::RemoveStaleTempFiles(o.report);
  if (!o.page.empty()) platform::RemoveStaleTempFiles(o.page);
}

// The rule asked for, or the input's own: literal for exchange files.
Rule ChooseRule(const Options& o, const formats::CornerInput& input) {
  return o.rule != Rule::Default ? o.rule : input.IsExchangeFile() ? Rule::Literal : Rule::Local;
}

// The lines the rule processes and their ends that may move, lines counted by
// entity.
RunCounts CountProcessed(const formats::CornerInput& input, Rule rule) {
  RunCounts counts;
  uint64_t lastEntity = UINT64_MAX;
  for (size_t i = 0; i < input.drawing.lines.size(); ++i) {
    const corner::Segment& s = input.drawing.lines[i];
    if (!s.moveEnds || (rule == Rule::Literal && s.moveEnds != 3)) continue;
    const uint64_t entity = input.LineEntity(static_cast<int32_t>(i));
    counts.lines += entity != lastEntity;
    lastEntity = entity;
    counts.ends += (s.moveEnds & 1) + ((s.moveEnds >> 1) & 1);
  }
  return counts;
}

// The line said when no line may move.
std::string NothingLine(const Options& o, const formats::CornerInput& input) {
  const std::string why = input.NothingToProcess();
  return o.inputName + ": " +
         (!why.empty() ? why
                       : "nothing to process (no line to move" +
                             std::string(o.layers.empty() ? "" : " on the layers given") + ")") +
         "; nothing written";
}

// What the rule decided: the moves and the outcomes of the lines with an end
// that stayed for a reason (corner::HasStayedEnd). The drawing's own lines
// are moved; `before` holds them as the search took them only when moves
// may be left out (--apply) or are classified before the writing
// (--mark-layer); else the moves' old points give them back.
struct Decision {
  std::vector<corner::Segment> before;
  std::vector<corner::Move> moves;
  std::vector<corner::LineOutcome> outcomes;
  std::vector<int32_t> outcomeLines;
};

// The engine's batch on the drawing's own arrays (moved in place).
Decision Decide(formats::CornerInput& input, const Options& o, Rule rule, Progress& progress) {
  Decision d;
  if (!o.apply.empty() || !o.markLayer.empty()) d.before = input.drawing.lines;
  corner::BatchOptions bo;
  bo.rule = rule == Rule::Local ? corner::RuleKind::Local : corner::RuleKind::Literal;
  bo.local = std::move(input.hints);  // the search is their last reader
  bo.local.direction = o.direction;
  bo.local.threads = o.threads > 0 ? o.threads : platform::AvailableProcessors();
  bo.local.closedWithin = o.closedWithin;
  bo.progress = [&](int64_t done, int64_t total) { progress.Update(done, total); };
  bo.sparseOutcomes = true;
  bo.searched = [] { platform::ReturnFreedMemory(); };
  bo.released = [] { platform::ReturnFreedMemory(); };
  progress.Stage("searching");
  corner::BatchResult r = corner::RunBatch(input.drawing, o.length, bo);
  d.moves = std::move(r.moves);
  d.outcomes = std::move(r.outcomes);
  d.outcomeLines = std::move(r.outcomeLines);
  return d;
}

// The ends that touch a line already (the local rule's closed ends), as
// moves to where they are: with --node a format splits those lines too.
std::vector<corner::Move> TouchingEnds(const Decision& d) {
  std::vector<corner::Move> ends;
  for (size_t i = 0; i < d.outcomes.size(); ++i) {
    for (int8_t k = 0; k < 2; ++k) {
      const corner::EndOutcome& e = d.outcomes[i].end[k];
      // The partner it touches, when the search kept it (else the format
      // finds it).
      if (e.verdict != corner::EndVerdict::Closed ||
          (e.kind != corner::PartnerKind::Line && e.kind != corner::PartnerKind::None)) {
        continue;
      }
      corner::Move m;
      m.line = d.outcomeLines[i];
      m.end = k;
      m.oldX = m.newX = e.x;
      m.oldY = m.newY = e.y;
      m.partnerKind = e.kind;
      m.partnerIndex = e.kind == corner::PartnerKind::Line ? e.index : -1;
      ends.push_back(m);
    }
  }
  return ends;
}

// Writes the moved drawing (a dataset by its library, any other format as
// bytes atomically), or nothing on a dry run. `where` says where it went;
// false with `error` when it could not be written (the target is then as it
// was).
// `written`, when not null, holds the moves in their written form (and
// `moves` is then empty).
bool WriteResult(formats::CornerInput& input, const Options& o, const std::vector<corner::Move>& moves,
                 const std::vector<formats::WrittenMove>* written, std::string& where, std::string& error) {
  const std::u16string& target = o.inPlace ? o.input : o.output;
  const std::string& name = o.inPlace ? o.inputName : o.outputName;
  if (!input.WritesDataset() &&
      !(written ? input.PrepareWritten(*written, error) : input.PrepareRender(moves, error))) {
    error = o.inputName + ": " + error;
    return false;
  }
  if (o.dryRun) {
    // What the writing would change, counted (a dataset's splits).
    if (input.WritesDataset()) input.DryRunDataset(moves);
    where = "nothing written (dry run)";
    return true;
  }
  if (input.WritesDataset()) {
    // A dataset written by its library, beside the target and renamed over
    // it, or in place in one transaction.
    if (!input.WriteDataset(moves, target, o.inPlace, error)) {
      error = name + ": " + error;
      return false;
    }
  } else {
    // Written as it is made: the output never exists in memory whole.
    platform::WriteFailure why = platform::WriteFailure::Other;
    const auto produce = [&](const platform::ByteSink& sink) {
      written ? input.RenderWrittenPieces(*written, sink) : input.RenderPieces(moves, sink);
    };
    if (!platform::WriteFileAtomic(target, produce, &why)) {
      error = name + ": cannot be written (" + std::string(platform::WriteFailureText(why)) + "); " +
              (o.inPlace ? "the input is unchanged" : "nothing written");
      return false;
    }
  }
  where = o.inPlace ? "written in place"
                    : "written to " + o.outputName + (o.outputLayer.empty() ? "" : ", table " + o.outputLayer);
  return true;
}

// The further drawings of the file (DXF --blocks: each block definition),
// each decided on its own with the rule of the drawing; their moves go back
// to the input before it is written. Their counts, summed.
RunCounts DecideParts(formats::CornerInput& input, const Options& o, Rule rule, Progress& progress) {
  RunCounts sum;
  for (size_t k = 0; k < input.PartCount(); ++k) {
    formats::CornerInput& part = input.Part(k);
    RunCounts c = CountProcessed(part, rule);
    if (c.lines == 0) continue;
    const Decision d = Decide(part, o, rule, progress);
    CountMoves(part, d.before, d.moves, c);
    input.AddPartMoves(k, d.moves);
    sum.lines += c.lines, sum.ends += c.ends, sum.extended += c.extended, sum.trimmed += c.trimmed;
    sum.linesChanged += c.linesChanged;
  }
  return sum;
}

std::string Summary(const RunCounts& counts) {
  const int64_t unchanged = counts.ends - counts.extended - counts.trimmed;
  return std::to_string(counts.extended) + " ends extended, " + std::to_string(counts.trimmed) + " trimmed, " +
         std::to_string(unchanged) + " unchanged; " + std::to_string(counts.linesChanged) + " of " +
         std::to_string(counts.lines) + " lines changed";
}

// Whether an output lists the classified rows (not only their counts).
bool ListsRows(const Options& o) {
  return !o.report.empty() || !o.page.empty() || !o.movesLayer.empty() || !o.markLayer.empty() ||
         !o.review.empty();
}

// Puts each moved end of `lines` back where the search took it.
void PutBackOldEnds(std::vector<corner::Segment>& lines, const std::vector<corner::Move>& moves) {
  for (const corner::Move& m : moves) {
    corner::Segment& s = lines[static_cast<size_t>(m.line)];
    (m.end == 0 ? s.x1 : s.x2) = m.oldX;
    (m.end == 0 ? s.y1 : s.y2) = m.oldY;
  }
}

// The decision's moves and outcomes and the run's names, into the report's
// input.
void TakeDecision(view::MoveReportInput& in, const Options& o, const std::string& ruleName,
                  Decision& decision) {
  in.moves = std::move(decision.moves);
  in.outcomes = std::move(decision.outcomes);
  in.sparseOutcomes = true;
  in.outcomeLines = std::move(decision.outcomeLines);
  in.length = o.length;
  in.rule = ruleName;
  in.drawingName = FileName(o.inputName);
}

// The moves classified against the drawing as the search took it, for the
// counts under the summary, moves.csv and the page; null when none of them
// is wanted. Without the decision's `before`, the drawing's lines are put
// back where the search took them and handed to the report (the drawing is
// written by then).
std::unique_ptr<view::MoveReport> Classify(formats::CornerInput& input, const Options& o,
                                           const std::string& ruleName, Decision decision) {
  const bool rows = ListsRows(o);
  if (o.quiet && !rows) return nullptr;
  view::MoveReportInput in;
  if (decision.before.empty()) {
    PutBackOldEnds(input.drawing.lines, decision.moves);
    in.before.lines = std::move(input.drawing.lines);
  } else {
    in.before.lines = std::move(decision.before);
  }
  in.before.circles = input.drawing.circles;
  in.before.arcs = input.drawing.arcs;
  TakeDecision(in, o, ruleName, decision);
  in.countsOnly = !rows;  // only the counts line is printed
  return ClassifyMoves(input, std::move(in));
}

// The counts under the summary, when nothing lists the rows, made while the
// input's bytes are set aside: the drawing's lines are put back where the
// search took them and classified, then let go with the outcomes (the
// writing needs only the moves). Null when the rows are wanted, or the lines
// are needed later (--node, a decision that keeps them).
std::unique_ptr<view::MoveReport> CountEarly(formats::CornerInput& input, const Options& o,
                                             const std::string& ruleName, Decision& decision) {
  if (o.quiet || ListsRows(o) || o.node || !decision.before.empty() || !o.apply.empty()) return nullptr;
  view::MoveReportInput in;
  PutBackOldEnds(input.drawing.lines, decision.moves);
  in.before.lines = std::move(input.drawing.lines);
  in.before.circles = std::move(input.drawing.circles);
  in.before.arcs = std::move(input.drawing.arcs);
  TakeDecision(in, o, ruleName, decision);
  auto report = std::make_unique<view::MoveReport>(view::MoveReport::CountsOf(in));
  decision.moves = std::move(in.moves);  // back for the writing; the rest goes with `in`
  return report;
}

// Keeps of the decided moves only those a reviewed moves.csv (--apply)
// accepts; false with `error` when the file cannot be read or is not one of
// this drawing and run.
bool ApplyReview(formats::CornerInput& input, const Options& o, const std::string& ruleName,
                 const std::string& run, Decision& decision, std::string& error) {
  std::string csv;
  platform::ReadError why = platform::ReadError::Failed;
  if (!platform::ReadFileBytes(o.apply, csv, &why)) {
    error = o.applyName + ": " + std::string(platform::ReadErrorText(why));
    return false;
  }
  Decision copy = decision;
  Options full = o;
  full.report = u"-";  // the rows are wanted
  const std::unique_ptr<view::MoveReport> rows = Classify(input, full, ruleName, std::move(copy));
  std::vector<bool> accepted;
  if (!ReadReview(csv, o.applyName, run, *rows, accepted, error)) return false;
  std::vector<uint8_t> keep(decision.before.size(), 0);  // per line: bit k keeps end k's move
  for (size_t i = 0; i < accepted.size(); ++i) {
    const view::EndRow& r = rows->Rows()[i];
    if (accepted[i]) keep[static_cast<size_t>(r.line)] |= static_cast<uint8_t>(1 << r.end);
  }
  std::erase_if(decision.moves, [&](const corner::Move& m) {
    return (keep[static_cast<size_t>(m.line)] >> m.end & 1) == 0;
  });
  return true;
}

// A mark's radius (--mark-layer), as a share of the length: small beside
// the gaps it marks, yet seen at the zoom that shows them.
constexpr double kMarkRadiusShare = 0.2;

// The report's rows as marks in the output: each moved end at its new point,
// each end left open at the end, in its class's colour.
bool MarkMoves(formats::CornerInput& input, const Options& o, const view::MoveReport& report, std::string& error) {
  std::vector<formats::Mark> marks;
  marks.reserve(report.Rows().size());
  for (const view::EndRow& row : report.Rows()) {
    const bool moved = view::IsMoved(row.cls);
    const uint32_t rgb = static_cast<uint32_t>(std::strtoul(view::ClassColour(row.cls) + 1, nullptr, 16));
    marks.push_back({moved ? row.newX : row.oldX, moved ? row.newY : row.oldY, rgb});
  }
  if (input.AddMarks(marks, o.length * kMarkRadiusShare, error)) return true;
  error = o.inputName + ": " + error;
  return false;
}

// Writes moves.csv, the one to review and the page when asked; false with
// `error` when one could not be written.
bool WriteReports(const Options& o, const view::MoveReport* report, const std::string& summary,
                  const std::string& run, std::string& error) {
  platform::WriteFailure why = platform::WriteFailure::Other;
  if (!o.review.empty() && !platform::WriteFileAtomic(o.review, ReviewCsv(*report, run), &why)) {
    error = o.reviewName + ": cannot be written (" + std::string(platform::WriteFailureText(why)) + ")";
    return false;
  }
  if (!o.report.empty() && !platform::WriteFileAtomic(o.report, report->Csv(), &why)) {
    error = o.reportName + ": cannot be written (" + std::string(platform::WriteFailureText(why)) + ")";
    return false;
  }
  if (!o.page.empty()) {
    view::PageOptions page;
    page.note = summary;
    if (!platform::WriteFileAtomic(o.page, report->Html(page), &why)) {
      error = o.pageName + ": cannot be written (" + std::string(platform::WriteFailureText(why)) + ")";
      return false;
    }
  }
  return true;
}

// The run's steps; `written` is set once the drawing is written.
int RunSteps(const Options& o, Console& console, RunCounts* countsOut, bool& written) {
  Progress progress(console.terminal && !o.quiet, console.progress);
  progress.Observe(console.stages);
  const auto fail = [&](const std::string& message) {
    progress.Finish();
    console.err("k418-corner: " + message);
    return kExitRefused;
  };
  if (const std::string clash = OutputClash(o); !clash.empty()) {
    console.err("k418-corner: " + clash);
    return kExitUsage;
  }
  if (const std::string refusal = OutputRefusal(o); !refusal.empty()) {
    console.err("k418-corner: " + refusal);
    return kExitRefused;
  }

  progress.Stage("reading");
  std::string bytes, error;
  const std::unique_ptr<formats::CornerInput> input = ReadDrawing(o, bytes, error);
  if (!input) return fail(error);
  if (const std::string wrong = input->OptionError(); !wrong.empty()) {
    progress.Finish();
    console.err("k418-corner: " + o.inputName + ": " + wrong);
    return kExitUsage;
  }
  RemoveLeftovers(o, *input);
  const Rule rule = ChooseRule(o, *input);
  RunCounts counts = CountProcessed(*input, rule);
  if (counts.lines == 0 && input->PartCount() == 0) {
    progress.Finish();
    if (!o.quiet) {
      console.out(NothingLine(o, *input));
      for (const std::string& n : input->Notes()) console.out("  " + n);
    }
    if (countsOut) *countsOut = counts;
    return kExitDone;
  }

  const std::string ruleName = rule == Rule::Local ? "local" : "literal";
  // Only a review names the run (its digest reads every byte of the input).
  const std::string run = o.review.empty() && o.apply.empty() ? std::string() : RunIdentity(bytes, o, ruleName);
  // A dataset is read again and written by its library: its bytes only told
  // its format (and named the run).
  if (input->WritesDataset()) std::string().swap(bytes);
  // The search needs none of the input's bytes: a large file's go back to
  // the system meanwhile and are read again, into the same place, for what
  // follows (a file changed in between is refused).
  platform::FileStamp stamp;
  const bool setAside = platform::SetAsideBytes(o.input, bytes, stamp);
  Decision decision = Decide(*input, o, rule, progress);
  const bool early = o.apply.empty() && !o.quiet;  // the counts made now, when only they are printed
  if (early) CountMoves(*input, decision.before, decision.moves, counts);
  std::unique_ptr<view::MoveReport> report = early ? CountEarly(*input, o, ruleName, decision) : nullptr;
  // Counted early, the moves are needed only by the writer: a byte writer
  // that takes their written form gets it, and the whole moves go.
  std::vector<formats::WrittenMove> writtenMoves;
  const bool compact = report && !input->WritesDataset() && input->TakesWrittenMoves();
  if (compact) {
    writtenMoves = formats::WrittenMoves(decision.moves);
    std::vector<corner::Move>().swap(decision.moves);
  }
  platform::ReturnFreedMemory();  // the search's index, before the bytes come back
  if (setAside && !platform::ReadFileBytesAgain(o.input, bytes, stamp)) {
    return fail(o.inputName + ": changed or gone while it was processed; nothing written");
  }
  if (!o.apply.empty() && !ApplyReview(*input, o, ruleName, run, decision, error)) return fail(error);
  if (!early) CountMoves(*input, decision.before, decision.moves, counts);
  const RunCounts inBlocks = DecideParts(*input, o, rule, progress);

  progress.Stage("writing");
  if (!o.markLayer.empty()) {
    report = Classify(*input, o, ruleName, decision);  // a copy: the moves are written next
    if (!MarkMoves(*input, o, *report, error)) return fail(error);
  }
  std::string where;
  if (o.node) input->SetTouchingEnds(TouchingEnds(decision));
  if (!WriteResult(*input, o, decision.moves, compact ? &writtenMoves : nullptr, where, error)) return fail(error);
  std::vector<formats::WrittenMove>().swap(writtenMoves);
  written = !o.dryRun;
  std::string().swap(bytes);  // the input is written: the report needs none of its bytes
  const std::string summary = Summary(counts);
  if (!report) report = Classify(*input, o, ruleName, std::move(decision));
  if (!WriteReports(o, report.get(), summary, run, error) || (report && !WriteMovesLayer(o, *input, *report, error))) {
    return fail(error);
  }
  progress.Finish();

  for (const std::string& w : input->Warnings()) console.err("k418-corner: warning: " + w);
  if (!o.quiet) {
    console.out(o.inputName + ": " + summary + " (rule " + ruleName + ", length " + Number(o.length) + "); " +
                where);
    console.out("  " + report->CountsLine());
    if (input->PartCount() > 0) {
      const size_t n = input->PartCount();
      console.out("  in " + std::to_string(n) + (n == 1 ? " block definition" : " block definitions") +
                  " (--blocks): " + Summary(inBlocks));
    }
    for (const std::string& n : input->Notes()) console.out("  " + n);
    if (report->FarPartnerWarning()) console.err("k418-corner: warning: " + std::string(view::kFarPartnerWarning));
  }
  if (countsOut) *countsOut = counts;
  return kExitDone;
}

}  // namespace

int Run(const Options& o, Console& console, RunCounts* countsOut) {
  bool written = false;
  // Out of memory anywhere (a drawing too large for this machine): one line
  // naming the file, and the outputs as they were (all written or none).
  try {
    return RunSteps(o, console, countsOut, written);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  } catch (const std::system_error& e) {
    // A thread that could not be started: no memory for its stack.
    if (e.code() != std::errc::resource_unavailable_try_again) throw;
  }
  const std::string state = !written  ? (o.inPlace ? "the input is unchanged" : "nothing written")
                            : o.inPlace ? "written in place, but not the report or the page"
                                        : "written to " + o.outputName + ", but not the report or the page";
  console.err("k418-corner: " + o.inputName + ": not enough memory to process it; " + state);
  return kExitRefused;
}

}  // namespace cli
