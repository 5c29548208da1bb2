/*
 * Copies the entities that TJGdata reads into the engine's arrays, and puts moved line ends back
 * into TJGdata's own arrays before it composes the reply. Both sides use the same index for a
 * line, which the moves and labels rely on. Build must run once after construction to fill the
 * drawing; the format test needs only the entity count and skips it.
 */
#include "formats/exchange_input.h"

#include <string_view>

#include "exchange/JwwGaibu.h"

namespace formats {
namespace {

// First lines of the host's files: the drawing's settings come first.
constexpr std::string_view kFirstWords[] = {"file=", "hk", "hs", "hzs", "hcw", "hch", "hcd",
                                            "hcc",   "bz", "hn", "hrgb", "lg", "ly"};

class ExchangeInput : public CornerInput {
 public:
  explicit ExchangeInput(const std::u16string& path) { jg_.OpenTempFile(path); }

  void Build() {
    jg_.S_Init();
    for (int32_t i = 0; i < jg_.EntLineN; ++i) {
      const TJwwEntLine& l = jg_.EntLine[static_cast<size_t>(i)];
      corner::Segment s;
      s.x1 = l.x1, s.y1 = l.y1, s.x2 = l.x2, s.y2 = l.y2;
      // Either mark only stops a line from being met by others; it is still in the drawing and
      // counted as a moving line.
      s.partner = (l.att.Attr & kAttrNoCornerPartner) == 0;
      drawing.lines.push_back(s);
      counts.partners += s.partner;
    }
    for (int32_t i = 0; i < jg_.EntCircN; ++i) {
      const TJwwEntCircle& c = jg_.EntCirc[static_cast<size_t>(i)];
      drawing.circles.push_back({c.cx, c.cy, c.cr, (c.att.Attr & kAttrNoCornerPartner) == 0});
      counts.partners += drawing.circles.back().partner;
    }
    for (int32_t i = 0; i < jg_.EntArcN; ++i) {
      const TJwwEntArc& a = jg_.EntArc[static_cast<size_t>(i)];
      drawing.arcs.push_back({a.cx, a.cy, a.cr, a.sa, a.ea, a.he, a.ka, (a.att.Attr & kAttrNoCornerPartner) == 0});
      counts.partners += drawing.arcs.back().partner;
    }
    // Ties of the local rule go by the order the host delivered the entities in.
    hints.lineOrder.resize(drawing.lines.size());
    hints.circleOrder.resize(drawing.circles.size());
    hints.arcOrder.resize(drawing.arcs.size());
    for (int32_t k = 0; k < jg_.EntN; ++k) {
      const TJwwEntNo& e = jg_.EntNo[static_cast<size_t>(k)];
      std::vector<uint64_t>* order = e.yn == kYnLine   ? &hints.lineOrder
                                     : e.yn == kYnCirc ? &hints.circleOrder
                                     : e.yn == kYnArc  ? &hints.arcOrder
                                                                : nullptr;
      // Other kinds, and numbers outside the arrays, are passed over but still use up a position
      // k.
      if (order && e.no >= 0 && static_cast<size_t>(e.no) < order->size()) {
        (*order)[static_cast<size_t>(e.no)] = static_cast<uint64_t>(k);
      }
    }
    counts.entities = jg_.EntN;
    counts.movingLines = jg_.EntLineN;
  }

  bool Empty() const { return jg_.EntN == 0; }

  std::string Format() const override { return "exchange file"; }
  bool IsExchangeFile() const override { return true; }

  EntityLabel LineLabel(int32_t line) const override {
    return {"line", "", static_cast<uint64_t>(line) + 1};
  }
  EntityLabel PartnerLabel(corner::PartnerKind kind, int32_t index) const override {
    // Indexed by the enum's value, so the names must keep the order of PartnerKind; None has no
    // name and returns first.
    static const char* const kNames[] = {"line", "circle", "arc"};
    if (kind == corner::PartnerKind::None) return {};
    return {kNames[static_cast<int>(kind)], "", static_cast<uint64_t>(index) + 1};
  }

  bool Render(const std::vector<corner::Move>& moves, std::string& bytes, std::string&) override {
    for (const corner::Move& m : moves) {
      // A move holds the new position itself, not an offset, and lines without a move keep the
      // values they were read with.
      TJwwEntLine& l = jg_.EntLine[static_cast<size_t>(m.line)];
      (m.end == 0 ? l.x1 : l.x2) = m.newX;
      (m.end == 0 ? l.y1 : l.y2) = m.newY;
    }
    jg_.SendMem(u"hd");
    jg_.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
    // Taken last, so that the bytes hold both the "hd" and the redrawn entities.
    bytes = jg_.ReplyBytes();
    return true;
  }

 private:
  // Lives as long as the input, because Render writes from the entities read at the start.
  TJGdata jg_;
};

}  // namespace

bool LooksLikeExchangeFile(const std::u16string& path, const std::string& bytes) {
  // The first line's first word, after a byte-order mark.
  size_t at = 0;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
  // UTF-16 text is accepted by its mark alone, as the single-byte words below could not match it.
  if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) return true;
  while (at < bytes.size() && (bytes[at] == '\r' || bytes[at] == '\n' || bytes[at] == ' ')) ++at;
  // Sixteen bytes cover the longest word; an empty or blank file gives an empty view, which
  // matches none.
  const std::string_view first(bytes.data() + at, std::min<size_t>(bytes.size() - at, 16));
  for (std::string_view w : kFirstWords) {
    if (first.substr(0, w.size()) == w) return true;
  }
  // Otherwise: whatever the reader takes entities from.
  ExchangeInput probe(path);
  return !probe.Empty();
}

std::unique_ptr<CornerInput> ReadExchangeFile(const std::u16string& path) {
  auto input = std::make_unique<ExchangeInput>(path);
  input->Build();
  return input;
}

}  // namespace formats
