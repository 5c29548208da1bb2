/*
 * Builds the whole CSV text in memory, looking up the labels of the moved line and its partner for
 * each move and leaving the writing to the caller.
 */
#include "cli/report.h"

#include <charconv>

namespace cli {
namespace {

// The shortest text that reads back as the same double.
std::string Real(double v) {
  if (v == 0) v = 0;  // no negative zero
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string Field(const std::string& s) {
  // Only text with a comma, quote or line break is quoted, with inner quotes doubled: a"b becomes
  // "a""b".
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

}  // namespace

std::string MovesCsv(const formats::CornerInput& input, const std::vector<corner::Move>& moves) {
  std::string csv =
      "entity_kind,entity_handle,entity_line,end,old_x,old_y,new_x,new_y,distance,partner_kind,"
      "partner_handle,partner_line\n";
  for (const corner::Move& m : moves) {
    const formats::EntityLabel e = input.LineLabel(m.line);
    const formats::EntityLabel p = input.PartnerLabel(m.partnerKind, m.partnerIndex);
    // Ends are 0 or 1 in a move and 1 or 2 in the file. A partner line number of 0 leaves its cell
    // empty.
    csv += Field(e.kind) + ',' + Field(e.handle) + ',' + std::to_string(e.line) + ',' +
           std::to_string(m.end + 1) + ',' + Real(m.oldX) + ',' + Real(m.oldY) + ',' + Real(m.newX) +
           ',' + Real(m.newY) + ',' + Real(m.dist) + ',' + Field(p.kind) + ',' + Field(p.handle) +
           ',' + (p.line ? std::to_string(p.line) : std::string()) + '\n';
  }
  return csv;
}

}  // namespace cli
