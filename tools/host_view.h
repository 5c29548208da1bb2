// The substitute host's side of view/: the selection as the engine's plain
// drawing, the moved ends read off the tool's reply with their partners from
// the engine run on the same selection, and the reconciliation of the tool's
// count of changed lines with the lines that changed in the reply.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corner/corner.h"
#include "exchange/JwwGaibu.h"
#include "tools/host_exchange.h"
#include "view/move_report.h"

namespace host {

// The count in the tool's last status line ("処理線データ数：N"), if any.
std::optional<int32_t> ToolCount(const std::vector<std::string>& toolSaid);

// Why the tool's count and the reply's count of changed lines differ.
struct Reconciliation {
  std::optional<int32_t> toolCount;    // from the tool's status line
  std::optional<int32_t> engineCount;  // lines the host's own run of the engine changed
  int32_t replyChanged = 0;            // lines whose coordinates differ in the reply
  // Lines (0-based, in the selection) the engine changed that came back with
  // the coordinates they had: every move below what 15 significant digits show.
  std::vector<int32_t> sameCoordinates;
  // Lines the engine changed that the reply left out as degenerate.
  std::vector<int32_t> degenerate;
  // Lines where the reply and the engine's run disagree otherwise.
  std::vector<int32_t> disagree;
  // The report's lines: the counts, the sum, the lines named.
  std::vector<std::string> Lines() const;
  // The sum in one line, for the page's heading.
  std::string Summary() const;
};

struct TrialView {
  std::unique_ptr<view::MoveReport> report;
  Reconciliation reconciliation;
};

// The moves of a replaced selection, classified, and the reconciliation.
// `length` is the length the tool used, `localRule` whether it ran the local
// rule (its check box ticked); `name` the drawing's name.
TrialView BuildTrialView(const Trial& t, double length, const std::string& name, bool localRule = false);

}  // namespace host
