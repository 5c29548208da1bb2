#include "cli/report.h"

namespace cli {

std::unique_ptr<view::MoveReport> ClassifyMoves(const formats::CornerInput& input, corner::Drawing before,
                                                std::vector<corner::Move> moves,
                                                std::vector<corner::LineOutcome> outcomes, double length,
                                                const std::string& rule, const std::string& drawingName) {
  view::MoveReportInput in;
  in.before = std::move(before);
  in.moves = std::move(moves);
  in.outcomes = std::move(outcomes);
  in.length = length;
  in.rule = rule;
  in.drawingName = drawingName;
  in.names = [&input](corner::PartnerKind kind, int32_t index) {
    const formats::EntityLabel e =
        kind == corner::PartnerKind::Line ? input.LineLabel(index) : input.PartnerLabel(kind, index);
    return view::EntityName{e.kind, e.handle, e.line};
  };
  return std::make_unique<view::MoveReport>(std::move(in));
}

}  // namespace cli
