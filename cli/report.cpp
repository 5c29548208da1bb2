#include "cli/report.h"

#include <cstdint>

namespace cli {

std::unique_ptr<view::MoveReport> ClassifyMoves(const formats::CornerInput& input, view::MoveReportInput in) {
  // The lines the rule may move, a file's entity once (a polyline's pieces
  // are one line), as the summary counts them.
  const bool literal = in.rule != "local";
  int64_t processed = 0;
  uint64_t lastEntity = UINT64_MAX;
  for (size_t i = 0; i < in.before.lines.size(); ++i) {
    const uint8_t m = in.before.lines[i].moveEnds;
    if (!m || (literal && m != 3)) continue;
    const uint64_t entity = input.LineEntity(static_cast<int32_t>(i));
    processed += entity != lastEntity;
    lastEntity = entity;
  }
  in.linesProcessed = processed;
  in.names = [&input](corner::PartnerKind kind, int32_t index) {
    const formats::EntityLabel e =
        kind == corner::PartnerKind::Line ? input.LineLabel(index) : input.PartnerLabel(kind, index);
    return view::EntityName{e.kind, e.handle, e.line};
  };
  return std::make_unique<view::MoveReport>(std::move(in));
}

}  // namespace cli
