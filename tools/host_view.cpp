/*
 * Explains a replaced selection by comparing three things: the lines sent, the lines in the reply,
 * and the host's own run of the engine on the same lines. The run tells which lines became
 * degenerate, which lets sent and reply lines be matched when their numbers differ. Each matched
 * line is then compared end by end; differing ends become moves, with the partner taken from the
 * run, and the line is counted or filed in the reconciliation. The moves go into the report, while
 * the reconciliation later words its counts for the text report and the page heading.
 */
#include "tools/host_view.h"

#include <cmath>

#include "bridge/store_drawing.h"
#include "common/MyFunc.h"
#include "corner/batch.h"
#include "tools/host_text.h"

namespace host {
namespace {

// The reply's writer leaves out a line whose ends coincide within this on
// both axes (the store's test of equal coordinates).
constexpr double kDegenerateBelow = 1e-10;

// What the host's own run of the engine found, line by line.
struct EngineRun {
  // Parallel to the lines of the drawing: the outcome at index i belongs to line i.
  std::vector<corner::LineOutcome> outcomes;
  corner::Drawing after;
  int32_t changed = 0;
};

// The tool's rule over the selection as the tool runs it, with each line's
// outcome: the literal rule line by line in index order, or the local rule
// with ties by the host's order (`sent`, the selection as the tool read it).
std::optional<EngineRun> RunEngine(const corner::Drawing& before, double ll, const TJGdata& sent, bool localRule) {
  // The engine works on the copy in run.after, so the caller keeps the unmoved lines for its
  // report.
  EngineRun run;
  run.after = before;
  corner::BatchOptions options;
  if (localRule) {
    options.rule = corner::RuleKind::Local;
    // The order for ties is needed by the local rule alone; the literal rule runs with the default
    // options.
    bridge::StoreOrder(sent, options.local);
  }
  corner::BatchResult r = corner::RunBatch(run.after, ll, options);
  run.outcomes = std::move(r.outcomes);
  run.changed = r.changed;
  return run;
}

// Both axes must be within the limit: ends (0, 0) and (0, 5e-11) are degenerate, (0, 0) and (0, 1)
// are not. The limit has to match the reply writer's, or lines would be paired with the wrong
// neighbours.
bool Degenerate(const corner::Segment& s) {
  return std::fabs(s.x1 - s.x2) < kDegenerateBelow && std::fabs(s.y1 - s.y2) < kDegenerateBelow;
}

// Turns 0-based indices into the line numbers people read: 0 and 4 give "1, 5".
std::string LineList(const std::vector<int32_t>& lines) {
  std::string s;
  for (size_t k = 0; k < lines.size(); ++k) s += (k ? ", " : "") + std::to_string(lines[k] + 1);
  return s;
}

}  // namespace

std::optional<int32_t> ToolCount(const std::vector<std::string>& toolSaid) {
  static const std::string kFinal = "status \xE5\x87\xA6\xE7\x90\x86\xE7\xB7\x9A\xE3\x83\x87\xE3\x83\xBC"
                                    "\xE3\x82\xBF\xE6\x95\xB0\xEF\xBC\x9A";  // 処理線データ数：
  // Searches from the end, so the last status line with this prefix decides. If its number is
  // malformed the result is empty; earlier status lines are not tried instead.
  for (auto it = toolSaid.rbegin(); it != toolSaid.rend(); ++it) {
    if (it->rfind(kFinal, 0) != 0) continue;
    const std::string n = it->substr(kFinal.size());
    // At most nine digits keeps the value at 999999999 or below, which fits int32_t and cannot
    // make stol throw.
    if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    return static_cast<int32_t>(std::stol(n));
  }
  return std::nullopt;
}

std::vector<std::string> Reconciliation::Lines() const {
  std::vector<std::string> out;
  // The tool's own count comes first and the engine's stands in for it; every sum below is held
  // against this one number.
  const std::optional<int32_t> count = toolCount ? toolCount : engineCount;
  if (!count) {
    out.push_back("lines changed in the reply: " + std::to_string(replyChanged) +
                  " (the tool told no count)");
    return out;
  }
  const std::string who = toolCount ? "the tool's status line" : "the engine's run";
  out.push_back("lines the tool changed (" + who + "): " + std::to_string(*count));
  if (toolCount && engineCount && *toolCount != *engineCount)
    out.push_back("  note: the host's run of the engine changed " + std::to_string(*engineCount));
  out.push_back("  changed in the reply: " + std::to_string(replyChanged));
  // Without a run of the engine the two lists of lines are empty for lack of knowledge, so only
  // the bare difference is given, not a sum.
  if (!engineCount) {
    if (*count != replyChanged)
      out.push_back("  not explained: " + std::to_string(*count - replyChanged) +
                    " (no run of the engine on the host's side to tell which lines)");
    return out;
  }
  out.push_back("  changed, but back with the same coordinates (every move below the 15 "
                "significant digits of the reply): " +
                std::to_string(sameCoordinates.size()) +
                (sameCoordinates.empty() ? "" : ": lines " + LineList(sameCoordinates)));
  out.push_back("  changed, but left out of the reply as degenerate: " +
                std::to_string(degenerate.size()) +
                (degenerate.empty() ? "" : ": lines " + LineList(degenerate)));
  // For example 7 changed in the reply, 2 back with the same coordinates and 1 degenerate give 10,
  // which agrees with a count of 10 and differs from 11.
  const auto sum = static_cast<int32_t>(replyChanged + static_cast<int32_t>(sameCoordinates.size()) +
                                        static_cast<int32_t>(degenerate.size()));
  out.push_back("  " + std::to_string(replyChanged) + " + " + std::to_string(sameCoordinates.size()) +
                " + " + std::to_string(degenerate.size()) + " = " + std::to_string(sum) +
                (sum == *count ? " (agrees)" : " (differs from " + std::to_string(*count) + ")"));
  if (!disagree.empty())
    out.push_back("  lines where the reply and the engine's run disagree: " +
                  std::to_string(disagree.size()) + ": lines " + LineList(disagree));
  return out;
}

std::string Reconciliation::Summary() const {
  const std::optional<int32_t> count = toolCount ? toolCount : engineCount;
  if (!count || !engineCount)
    return "lines changed in the reply: " + std::to_string(replyChanged);
  const auto sum = replyChanged + static_cast<int32_t>(sameCoordinates.size() + degenerate.size());
  return "lines the tool changed: " + std::to_string(*count) + (sum == *count ? " = " : " differs from ") +
         std::to_string(replyChanged) + " changed in the reply + " + std::to_string(sameCoordinates.size()) +
         " back with the same coordinates (moves below 15 digits) + " + std::to_string(degenerate.size()) +
         " left out as degenerate";
}

// The trial's sent selection and reply must both be there, as they are dereferenced at once. Pass
// the length and the rule the tool really used, since the engine run is only comparable under the
// same settings.
TrialView BuildTrialView(const Trial& t, double length, const std::string& name, bool localRule) {
  TrialView v;
  view::MoveReportInput in;
  in.before = bridge::StoreDrawing(*t.sent);
  in.length = length;
  in.rule = localRule ? "local" : "literal";
  in.drawingName = name;
  in.linesProcessed = static_cast<int64_t>(in.before.lines.size());  // the report's "of N": the lines sent
  Reconciliation& rec = v.reconciliation;
  rec.toolCount = ToolCount(t.toolSaid);

  const std::optional<EngineRun> run = RunEngine(in.before, length, *t.sent, localRule);
  const TJGdata& sent = *t.sent;
  const TJGdata& reply = *t.reply;
  // Which reply line each sent line became: the reply leaves out lines
  // the run made degenerate, the rest come back in order.
  std::vector<int32_t> replyLine(static_cast<size_t>(sent.EntLineN), -1);
  // Equal numbers are taken as line i answering line i. Otherwise the run has to account for the
  // missing lines.
  bool paired = sent.EntLineN == reply.EntLineN;
  if (paired) {
    for (int32_t i = 0; i < sent.EntLineN; ++i) replyLine[static_cast<size_t>(i)] = i;
  } else if (run) {
    // With five lines sent and the third degenerate, the reply indices become 0, 1, -1, 2, 3 and j
    // ends at 4, so the pairing holds only if the reply has four lines.
    int32_t j = 0;
    for (int32_t i = 0; i < sent.EntLineN; ++i) {
      if (Degenerate(run->after.lines[static_cast<size_t>(i)])) {
        rec.degenerate.push_back(i);
        continue;
      }
      replyLine[static_cast<size_t>(i)] = j++;
    }
    paired = j == reply.EntLineN;
    // The list was gathered on the assumption that the pairing works out; when it does not, it
    // must not enter the sum.
    if (!paired) rec.degenerate.clear();
  }
  if (run) {
    in.outcomes = run->outcomes;
    rec.engineCount = run->changed;
  }
  if (paired) {
    for (int32_t i = 0; i < sent.EntLineN; ++i) {
      const int32_t j = replyLine[static_cast<size_t>(i)];
      if (j < 0) continue;
      const TJwwEntLine& a = sent.EntLine[static_cast<size_t>(i)];
      const TJwwEntLine& b = reply.EntLine[static_cast<size_t>(j)];
      const double from[2][2] = {{a.x1, a.y1}, {a.x2, a.y2}}, to[2][2] = {{b.x1, b.y1}, {b.x2, b.y2}};
      bool changed = false, explained = true;
      for (int8_t e = 0; e < 2; ++e) {
        // Exact comparison is meant here: an end whose movement is lost in the written digits
        // counts as unchanged and is sorted out below.
        if (from[e][0] == to[e][0] && from[e][1] == to[e][1]) continue;
        changed = true;
        corner::Move m;
        // Line and end both count from 0 in a move, unlike the sides 1 and 2 in the text report.
        m.line = i;
        m.end = e;
        m.oldX = from[e][0];
        m.oldY = from[e][1];
        m.newX = to[e][0];
        m.newY = to[e][1];
        m.dist = Dist2P(m.oldX, m.oldY, m.newX, m.newY);
        if (run) {
          const corner::EndOutcome& eo = run->outcomes[static_cast<size_t>(i)].end[e];
          // A partner is only copied when the run moved this end too. If it did not, the move
          // keeps its default partner and the line goes to the disagreeing ones.
          if (eo.verdict == corner::EndVerdict::Moved) {
            m.partnerKind = eo.kind;
            m.partnerIndex = eo.index;
          } else {
            explained = false;
          }
        }
        in.moves.push_back(m);
      }
      if (changed) ++rec.replyChanged;
      if (run) {
        const bool engineChanged = run->outcomes[static_cast<size_t>(i)].changed;
        // The run changed the line but both ends came back equal, so the line is missing from the
        // reply's count and is named here to fill the gap.
        if (engineChanged && !changed) rec.sameCoordinates.push_back(i);
        if (!engineChanged && changed) explained = false;
      }
      if (!explained) rec.disagree.push_back(i);
    }
  }
  // The input is moved into the report, so nothing may read it after this point.
  v.report = std::make_unique<view::MoveReport>(std::move(in));
  return v;
}

}  // namespace host
