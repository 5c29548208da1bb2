// MoveReport::Html: the page template with the report's data filled in. The
// drawing and the rows travel as base64 of little-endian arrays (doubles and
// 32-bit integers), read by the page into typed arrays: a million lines are
// about 43 MB of text and decode in a fraction of a second.
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <unordered_map>
#include <utility>

#include "view/move_report.h"
#include "view/page_template.h"
#include "view/picture_marks.h"
#include "view/view_text.h"

namespace view {
namespace {

// Puts a move report into the page template as three texts: the title, a JSON object with the
// figures and classes, and a run of script elements with the drawing and the rows. Html builds
// them and Fill sets them in. The four row arrays are parallel, entry i of each belonging to the
// same EndRow, so they must be filled together. The element ids, the order of the numbers and the
// packed bits are a contract with the page's script: a change here needs the same change there.
static_assert(std::endian::native == std::endian::little,
              "the page reads its arrays as little-endian");

// Classes listed in the page's header and filter also when none, per rule:
// those the rule can give (the local rule keeps an end only by its guards).
constexpr bool kAlwaysListedLiteral[kEndClassCount] = {true, true, true, false, true, true, false, true, false};
constexpr bool kAlwaysListedLocal[kEndClassCount] = {true, true, true, false, false, false, false, false, true};

// The lines the rule may move (both ends for the literal rule, either for the
// local rule), each one once.
int64_t MovableLines(const corner::Drawing& d, bool literal) {
  int64_t n = 0;
  for (const corner::Segment& s : d.lines) n += literal ? s.moveEnds == 3 : s.moveEnds != 0;
  return n;
}

// A JSON string; '<', '>' and '&' as escapes, so that no text closes the script.
std::string Json(const std::string& s) {
  // The loop reads unsigned char because a signed one would make the bytes of UTF-8 text negative,
  // and they would be caught by the test for control characters. As it is, they pass unchanged.
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default:
        if (c < 0x20) {
          static const char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// JSON has no infinity or NaN; one such value would make the whole object unreadable, so it is
// written as 0.
std::string JsonNumber(double v) { return std::isfinite(v) ? Exact(v) : "0"; }

// Writes the vector's raw bytes, so T has to be a plain number type. An empty vector still gets
// its element, unlike in LabelBlock, which writes none.
template <class T>
void Block(std::string& out, const char* id, const std::vector<T>& v) {
  out += "<script type=\"application/octet-stream\" id=\"";
  out += id;
  out += "\">";
  AppendBase64(out, v.data(), v.size() * sizeof(T));
  out += "</script>\n";
}

// The names of the rows' entities and partners, when the caller names them:
// each distinct element's label once (a JSON list), and per row the index of
// its entity's and its partner's label (-1: none).
void NameBlocks(std::string& out, const MoveReport& report) {
  std::unordered_map<uint64_t, int32_t> seen;
  std::vector<int32_t> rowName, rowPartnerName;
  rowName.reserve(report.Rows().size());
  rowPartnerName.reserve(report.Rows().size());
  std::string list = "[";
  auto index = [&](corner::PartnerKind kind, int32_t i) -> int32_t {
    if (kind == corner::PartnerKind::None || i < 0) return -1;
    const uint64_t key = static_cast<uint64_t>(static_cast<int>(kind) + 1) << 32 | static_cast<uint32_t>(i);
    const auto [it, added] = seen.emplace(key, static_cast<int32_t>(seen.size()));
    if (added) {
      if (it->second) list += ',';
      list += Json(report.Label(kind, i));
    }
    return it->second;
  };
  for (const EndRow& r : report.Rows()) {
    rowName.push_back(index(corner::PartnerKind::Line, r.line));
    rowPartnerName.push_back(index(r.partnerKind, r.partnerIndex));
  }
  out += "<script type=\"application/json\" id=\"k418-names\">" + list + "]</script>\n";
  Block(out, "k418-row-name", rowName);
  Block(out, "k418-row-partner-name", rowPartnerName);
}

// The template with each placeholder, in the order they stand, replaced once:
// a value that happens to hold a placeholder's name stays as it is.
std::string Fill(const std::string& tmpl,
                 std::initializer_list<std::pair<const char*, const std::string*>> values) {
  std::string out;
  size_t from = 0;
  for (const auto& [key, value] : values) {
    // The search starts behind the last placeholder found in the template and does not look into
    // inserted values. A key that is absent, or listed out of order, is skipped and leaves from
    // where it was.
    const size_t at = tmpl.find(key, from);
    if (at == std::string::npos) continue;
    out.append(tmpl, from, at - from);
    out += *value;
    from = at + std::strlen(key);
  }
  out.append(tmpl, from, std::string::npos);
  return out;
}

}  // namespace

std::string MoveReport::Html(const PageOptions& options) const {
  const corner::Drawing& d = in_.before;
  const std::string title =
      options.title.empty() ? "moves of " + in_.drawingName : options.title;

  const bool literal = in_.rule != "local";
  // The lines the summary counts; the lines drawn too when they are more
  // (those in blocks, dimensions, on locked layers, the pieces of polylines).
  const int64_t processed = in_.linesProcessed >= 0 ? in_.linesProcessed : MovableLines(d, literal);
  const std::string drawn = std::to_string(d.lines.size());
  const std::string lineCount =
      processed == static_cast<int64_t>(d.lines.size())
          ? drawn + " lines, "
          : std::to_string(processed) + " lines processed, of " + drawn + " line segments drawn; ";
  std::string meta = "{\"title\":" + Json(title);
  meta += ",\"sub\":" + Json("rule " + in_.rule + ", length " + Short(in_.length) + "; " + lineCount +
                             std::to_string(d.circles.size()) + " circles, " +
                             std::to_string(d.arcs.size()) + " arcs");
  meta += ",\"note\":" + Json(options.note);
  meta += ",\"warning\":" + Json(FarPartnerWarning() ? kFarPartnerWarning : "");
  meta += ",\"length\":" + JsonNumber(in_.length);
  meta += ",\"units\":" + Json(options.units);
  meta += ",\"moved\":" + std::to_string(counts_.Moved());
  meta += ",\"open\":" + std::to_string(counts_.Open());
  meta += ",\"closed\":" + std::to_string(closed_);
  meta += ",\"counts\":[";
  for (int i = 0; i < kEndClassCount; ++i) meta += (i ? "," : "") + std::to_string(counts_.n[i]);
  meta += "],\"classes\":[";
  const bool* always = literal ? kAlwaysListedLiteral : kAlwaysListedLocal;
  for (int i = 0; i < kEndClassCount; ++i) {
    const auto c = static_cast<EndClass>(i);
    meta += std::string(i ? "," : "") + "{\"name\":" + Json(EndClassName(c)) +
            ",\"moved\":" + (IsMoved(c) ? "true" : "false") + ",\"colour\":\"" + ClassColour(c) +
            "\",\"rank\":" + std::to_string(ClassRank(c)) + ",\"always\":" + (always[i] ? "true" : "false") +
            "}";
  }
  meta += "]}";

  std::vector<double> lines, circles, arcs, points;
  lines.reserve(d.lines.size() * 4);
  for (const corner::Segment& s : d.lines) lines.insert(lines.end(), {s.x1, s.y1, s.x2, s.y2});
  circles.reserve(d.circles.size() * 3);
  for (const corner::Circle& c : d.circles) circles.insert(circles.end(), {c.cx, c.cy, c.r});
  arcs.reserve(d.arcs.size() * 7);
  for (const corner::Arc& a : d.arcs) arcs.insert(arcs.end(), {a.cx, a.cy, a.r, a.sa, a.ea, a.he, a.ka});
  std::vector<int32_t> rowLine, rowPartner;
  std::vector<uint8_t> rowBits;
  points.reserve(rows_.size() * 5);
  rowLine.reserve(rows_.size());
  rowPartner.reserve(rows_.size());
  rowBits.reserve(rows_.size());
  for (const EndRow& r : rows_) {
    points.insert(points.end(), {r.oldX, r.oldY, r.newX, r.newY, r.dist});
    rowLine.push_back(r.line);
    rowPartner.push_back(r.partnerIndex);
    rowBits.push_back(static_cast<uint8_t>((r.end & 1) | (static_cast<int>(r.partnerKind) + 1) << 1 |
                                           static_cast<int>(r.cls) << 3));
  }
  std::string data;
  data.reserve((lines.size() + circles.size() + arcs.size() + points.size()) * 11 + rows_.size() * 12);
  Block(data, "k418-lines", lines);
  Block(data, "k418-circles", circles);
  Block(data, "k418-arcs", arcs);
  Block(data, "k418-row-points", points);
  Block(data, "k418-row-line", rowLine);
  Block(data, "k418-row-partner", rowPartner);
  Block(data, "k418-row-bits", rowBits);
  if (in_.names) NameBlocks(data, *this);

  const std::string escapedTitle = HtmlEscape(title);
  return Fill(kMovesPageTemplate,
              {{"@TITLE@", &escapedTitle}, {"@META@", &meta}, {"@DATA@", &data}});
}

}  // namespace view
