// The short report of one trial: what was selected and sent, what the tool
// answered, the entities before and after by kind, the lines changed, the
// largest end movement and the moved ends per side.
#pragma once

#include <string>
#include <vector>

#include "tools/host_exchange.h"
#include "tools/host_view.h"

namespace host {

struct ReportInfo {
  std::string drawingName;  // as the user named the drawing
  std::string toolName;     // the tool's file name
  std::string answer;       // how the dialog was answered, e.g. "length 5 typed, OK"
  std::vector<std::string> files;  // the files written beside the report
  const TrialView* view = nullptr; // the classified moves and the reconciliation, when built
};

// Rows (moved and open ends) listed one by one at most; the rest are counted
// and every row is in moves.csv.
inline constexpr size_t kReportMaxListedEnds = 200;
inline constexpr const char* kMovesCsvName = "moves.csv";

// The report text (UTF-8, LF line ends). Deterministic: no times, no paths.
std::string FormatReport(const Trial& t, const TrialOptions& opt, const ReportInfo& info);

}  // namespace host
