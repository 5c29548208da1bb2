/*
 * Carries one exchange file through a single TJGdata store: the constructor opens it, Build takes
 * the drawing, hints and counts from it, and Render puts the moves into that same store before it
 * produces the reply. Build therefore has to run before the search, and the store has to live
 * until Render.
 */
#include "formats/exchange_input.h"

#include <string_view>

#include "bridge/store_drawing.h"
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
    drawing = bridge::StoreDrawing(jg_);
    // Ties of the local rule go by the order the host delivered the entities in.
    bridge::StoreOrder(jg_, hints);
    for (const corner::Segment& s : drawing.lines) counts.partners += s.partner;
    for (const corner::Circle& c : drawing.circles) counts.partners += c.partner;
    for (const corner::Arc& a : drawing.arcs) counts.partners += a.partner;
    counts.entities = jg_.EntN;
    counts.movingLines = jg_.EntLineN;
  }

  // Uses the count left by opening the file, so a probe can ask without Build.
  bool Empty() const { return jg_.EntN == 0; }

  std::string Format() const override { return "exchange file"; }
  bool IsExchangeFile() const override { return true; }

  EntityLabel LineLabel(int32_t line) const override {
    // Labels count from 1: line index 0 is shown as 1.
    return {"line", "", static_cast<uint64_t>(line) + 1};
  }
  EntityLabel PartnerLabel(corner::PartnerKind kind, int32_t index) const override {
    static const char* const kNames[] = {"line", "circle", "arc"};
    // None leaves before the lookup, which has no word for it; the words must stay in the order of
    // the other kinds' values.
    if (kind == corner::PartnerKind::None) return {};
    return {kNames[static_cast<int>(kind)], "", static_cast<uint64_t>(index) + 1};
  }

  bool Render(const std::vector<corner::Move>& moves, std::string& bytes, std::string&) override {
    // Must come first, since the reply is drawn from the store these moves change.
    bridge::WriteBackMoves(jg_, moves);
    jg_.SendMem(u"hd");
    jg_.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
    bytes = jg_.ReplyBytes();
    return true;
  }

 private:
  TJGdata jg_;
};

}  // namespace

bool LooksLikeExchangeFile(const std::u16string& path, const std::string& bytes) {
  // The first line's first word, after a byte-order mark.
  size_t at = 0;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
  // UTF-16 text is accepted on its mark alone, as its two-byte characters would not match the
  // one-byte words.
  if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) return true;
  while (at < bytes.size() && (bytes[at] == '\r' || bytes[at] == '\n' || bytes[at] == ' ')) ++at;
  // Bounded by what is left, so an empty file gives an empty view that matches no word.
  const std::string_view first(bytes.data() + at, std::min<size_t>(bytes.size() - at, 16));
  for (std::string_view w : kFirstWords) {
    // Compares only the beginning, so hs also accepts a line such as hs 1 1.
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
