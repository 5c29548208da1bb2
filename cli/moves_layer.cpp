/*
 * Turns the rows of the move report into plain GIS features and hands them to
 * formats::WriteMovesLayer in one call, with the CRS text of the input. Without a dataset name it
 * succeeds at once and builds nothing.
 */
#include "cli/moves_layer.h"

#include <vector>

#include "formats/gis_input.h"

namespace cli {

bool WriteMovesLayer(const Options& o, const formats::CornerInput& input, const view::MoveReport& report,
                     std::string& error) {
  if (o.movesLayer.empty()) return true;
  std::vector<formats::MoveFeature> features;
  features.reserve(report.Rows().size());
  for (const view::EndRow& r : report.Rows()) {
    formats::MoveFeature f;
    f.moved = view::IsMoved(r.cls);
    f.oldX = r.oldX, f.oldY = r.oldY, f.newX = r.newX, f.newY = r.newY;
    f.cls = view::EndClassName(r.cls);
    f.distance = r.dist;
    const view::EntityName line = report.Name(corner::PartnerKind::Line, r.line);
    f.feature = line.handle.empty() ? std::to_string(line.line) : line.handle;
    f.part = static_cast<int64_t>(line.line);
    // An end of 0 is written as 1.
    f.end = r.end + 1;
    const view::EntityName partner = report.Name(r.partnerKind, r.partnerIndex);
    if (r.partnerKind != corner::PartnerKind::None && r.partnerIndex >= 0) {
      f.partner = partner.handle.empty() ? partner.kind + " " + std::to_string(partner.line) : partner.handle;
      f.partnerPart = static_cast<int64_t>(partner.line);
    }
    features.push_back(std::move(f));
  }
  const std::string layer = o.movesName.empty() ? formats::kMovesLayerName : o.movesName;
  if (!formats::WriteMovesLayer(features, o.movesLayer, layer, input.CrsWkt(), error)) {
    error = o.movesLayerName + ": " + error;
    return false;
  }
  return true;
}

}  // namespace cli
