#include "cli/report.h"

namespace cli {

std::unique_ptr<view::MoveReport> ClassifyMoves(const formats::CornerInput& input, view::MoveReportInput in) {
  in.names = [&input](corner::PartnerKind kind, int32_t index) {
    const formats::EntityLabel e =
        kind == corner::PartnerKind::Line ? input.LineLabel(index) : input.PartnerLabel(kind, index);
    return view::EntityName{e.kind, e.handle, e.line};
  };
  return std::make_unique<view::MoveReport>(std::move(in));
}

}  // namespace cli
