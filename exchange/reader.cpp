// Reading the host's exchange file: OpenTempFile reads the text in pieces,
// cuts them into lines and hands each line to the command table; this file holds the
// drawing's name, the header lines and the state lines (layers, attributes,
// grouping, numbered points). The entity lines are in entity_lines.cpp.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "common/MyFunc.h"
#include "exchange/file_queries.h"
#include "exchange/JwwGaibu.h"
#include "exchange/kinds.h"
#include "exchange/read_ahead.h"
#include "exchange/read_rules.h"
#include "platform/platform.h"

namespace {

using View = std::u16string_view;

// Field 0 from index i to its end (SubStrFrom on a view).
View Tail(View s, size_t i) { return i < s.size() ? s.substr(i) : View(); }

// SubStr on a view: up to c code units from index i; i < 0 counts as 0,
// c < 0 gives an empty text.
View Cut(View s, int64_t i, int64_t c) {
  if (c < 0) return View();
  if (i < 0) i = 0;
  if (static_cast<uint64_t>(i) >= s.size()) return View();
  return s.substr(static_cast<size_t>(i), static_cast<size_t>(c));
}

bool Contains(View s, View word) { return s.find(word) != View::npos; }

// First position of `word` in `s`, -1 when absent (StrPos).
int64_t Pos(View word, View s) {
  const size_t p = s.find(word);
  return p == View::npos ? -1 : static_cast<int64_t>(p);
}

// The code unit at index 2 of a layer line read as a hexadecimal digit;
// anything else, or nothing, gives 0.
int32_t HexDigitAt2(View w) {
  if (w.size() < 3) return 0;
  const char16_t c = w[2];
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return 0;
}

// The "cc" value: the code unit at index 2 as a decimal digit, 9 read as 0.
int32_t TextValueDigit(View w) {
  if (w.size() < 3) return 0;
  const char16_t c = w[2];
  if (c < u'0' || c > u'8') return 0;
  return c - u'0';
}

// Command words begin with a letter or '#'; a field 0 that begins otherwise
// (a number) can only be a plain line.
bool CanBeWord(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'#';
}

// An entry of a fixed-length table, or nullptr when the index is outside it
// (the reader state may have been set from outside, or the tables released).
template <class V>
auto* Slot(V& v, int64_t i) {
  return (i >= 0 && static_cast<uint64_t>(i) < v.size()) ? &v[static_cast<size_t>(i)] : nullptr;
}

// A value of a layer or attribute line: while the force flag is set it is
// the file's first of its kind and also becomes the host's current setting.
void TakeValue(bool& force, int32_t& current, int32_t& reader, int32_t value) {
  if (force) {
    current = value;
    force = false;
  }
  reader = value;
}


}  // namespace

// ---------------------------------------------------------------------------

// True when the file was loaded and read; false when it is missing or cannot
// be read or decoded, and the store is then as it was (MojiCode false).
bool TJGdata::OpenTempFile(const std::u16string& fn, platform::TextLoadError* why) {
  MojiCode = false;
  if (why != nullptr) *why = platform::TextLoadError{};
  if (!FileExist(fn)) return false;
  // The text comes in pieces of whole lines; a NUL ends it. A second thread
  // decodes the pieces and cuts them into lines and fields (with their
  // numbers) while this one reads the piece before into the store.
  TJGReader reader(*this);
  platform::TextEncoding encoding = platform::TextEncoding::Ansi;
  const bool read = jwc_read::ReadPiecesAhead(
      [&](const jwc_read::PieceConsumer& consume) { return platform::ReadTextFile(fn, encoding, consume, why); },
      [&](const jwc_read::SplitPiece& piece) { return reader.ReadSplit(piece); });
  if (!read) return false;
  MojiCode = encoding == platform::TextEncoding::Utf8;
  return true;
}

void TJGdata::ReadTempLine(const std::u16string& line) {
  TJGReader reader(*this);
  reader.Line(line);
}

// ---------------------------------------------------------------------------

bool TJGReader::ReadAll(View text) {
  return jwc_read::ForEachLine(text, fl_, [&] { Apply(); });
}

bool TJGReader::ReadSplit(const jwc_read::SplitPiece& piece) {
  for (size_t i = 0; i < piece.lines.size(); ++i) {
    piece.Fields(i, fl_);
    ahead_ = piece.numbers.empty() ? nullptr : piece.numbers.data() + piece.lines[i].first;
    Apply();
  }
  ahead_ = nullptr;
  return !piece.endsText;
}

void TJGReader::Line(View line) {
  jwc_read::SplitLine(line, fl_);
  Apply();
}

// ---------------------------------------------------------------------------
// The command table: one row per command word, tried in this order; the
// first row whose word matches and whose field count fits reads the line.
// Words that are prefixes of others ("lg" of "lgn", "cn" of "cn$", "hp" of
// nothing but itself) come after them.

namespace {
constexpr int32_t kAnyCount = std::numeric_limits<int32_t>::max();
}  // namespace

const TJGReader::Command* TJGReader::FindCommand(View w, int32_t n, int32_t& arg) {
  using M = Match;
  using R = TJGReader;
  static constexpr Command kCommands[] = {
      // Header lines: the drawing's settings. Fields beyond those named are ignored.
      {u"hk", M::Equal, 2, kAnyCount, &R::AxisAngle, 0},
      {u"hs", M::Equal, 17, kAnyCount, &R::LayerGroupScales, 0},
      {u"hzs", M::Equal, 3, kAnyCount, &R::SheetSize, 0},
      {u"hcw", M::Equal, 11, kAnyCount, &R::TextKindValues, u'w'},
      {u"hch", M::Equal, 11, kAnyCount, &R::TextKindValues, u'h'},
      {u"hcd", M::Equal, 11, kAnyCount, &R::TextKindValues, u'd'},
      {u"hcc", M::Equal, 11, kAnyCount, &R::TextKindValues, u'c'},
      {u"bz", M::Equal, 1, kAnyCount, &R::PaperUnits, 0},
      {u"hn", M::Equal, 5, kAnyCount, &R::Area, 0},
      {u"hrgb", M::Equal, 9, kAnyCount, &R::RgbTable, 0},
      // State lines: layers, attributes, grouping and numbered points, taken
      // by the entities that follow.
      {u"lgn", M::Prefix, 1, kAnyCount, &R::LayerGroupName, 0},
      {u"lyn", M::Prefix, 1, kAnyCount, &R::LayerNameLine, 0},
      {u"lg", M::Prefix, 1, kAnyCount, &R::SetLayerGroup, 0},
      {u"ly", M::Prefix, 1, kAnyCount, &R::SetLayer, 0},
      {u"lc", M::Prefix, 1, kAnyCount, &R::SetPenColour, 0},
      {u"lt", M::Prefix, 1, kAnyCount, &R::SetLineType, 0},
      {u"lw", M::Prefix, 1, kAnyCount, &R::SetLineWidth, 0},
      {u"cn$", M::Prefix, 1, kAnyCount, &R::SetFont, 0},
      {u"cn", M::Prefix, 1, kAnyCount, &R::SetTextKind, 0},
      {u"cc", M::Prefix, 1, kAnyCount, &R::SetTextValue, 0},
      {u"z1", M::Equal, 1, kAnyCount, &R::SetMark, 1},
      {u"z2", M::Equal, 1, kAnyCount, &R::SetMark, 2},
      {u"z3", M::Equal, 1, kAnyCount, &R::SetMark, 4},
      {u"z4", M::Equal, 1, kAnyCount, &R::SetMark, 8},
      {u"z5", M::Equal, 1, kAnyCount, &R::SetMark, 16},
      {u"pn", M::Prefix, 1, kAnyCount, &R::SetPointColour, 0},
      {u"pl", M::Equal, 1, kAnyCount, &R::PolylineStart, 0},
      {u"msg", M::Equal, 1, kAnyCount, &R::DimensionStart, 0},
      {u"#", M::Equal, 1, kAnyCount, &R::GroupsEnd, 0},
      {u"hp", M::Prefix, 3, kAnyCount, &R::NumberedPoint, 0},
      {u"hhp", M::Prefix, 1, kAnyCount, &R::NextPointNumber, 0},
      // Entity lines (entity_lines.cpp).
      {u"ci", M::Equal, 4, 4, &R::Circle, 0},
      {u"ci", M::Equal, 8, kAnyCount, &R::Arc, 0},
      {u"", M::TextWord, 6, kAnyCount, &R::TextLine, 0},
      {u"pt", M::Equal, 3, 3, &R::Point, 0},
      {u"pt", M::Equal, 6, kAnyCount, &R::Marker, 0},
      {u"BL", M::Equal, 4, kAnyCount, &R::Block, 0},
      {u"sl", M::Equal, 5, 5, &R::Solid, 0},
      {u"sl", M::Equal, 7, 7, &R::Solid, 0},
      {u"sl", M::Equal, 9, kAnyCount, &R::Solid, 0},
      {u"sc", M::Equal, 9, kAnyCount, &R::RoundSolid<SolidCKind>, 0},
      {u"se", M::Equal, 9, kAnyCount, &R::RoundSolid<SolidEKind>, 0},
      {u"so", M::Equal, 9, kAnyCount, &R::RoundSolid<SolidOKind>, 0},
      {u"sg", M::Equal, 9, kAnyCount, &R::RoundSolid<SolidGKind>, 0},
  };
  // Rows by the first code unit of their word (text words begin with 'c'):
  // only rows of one first code unit can match the same field 0, so their
  // order among themselves is all that the table's order decides.
  struct ByFirst {
    std::array<std::array<uint8_t, 12>, 128> rows{};
    std::array<uint8_t, 128> count{};
  };
  static const ByFirst kByFirst = [] {
    ByFirst b;
    for (size_t i = 0; i < std::size(kCommands); ++i) {
      const char16_t c0 = kCommands[i].match == M::TextWord ? u'c' : kCommands[i].word[0];
      b.rows[c0][b.count[c0]++] = static_cast<uint8_t>(i);
    }
    return b;
  }();
  if (w[0] >= kByFirst.count.size()) return nullptr;
  const size_t c0 = w[0];
  for (uint8_t k = 0; k < kByFirst.count[c0]; ++k) {
    const Command& c = kCommands[kByFirst.rows[c0][k]];
    if (n < c.minFields || n > c.maxFields) continue;
    switch (c.match) {
      case M::Equal:
        if (w != c.word) continue;
        arg = c.arg;
        return &c;
      case M::Prefix:
        if (!w.starts_with(c.word)) continue;
        arg = c.arg;
        return &c;
      case M::TextWord:
        for (int32_t code = 0; code < static_cast<int32_t>(std::size(kTextWords)); ++code) {
          if (w == kTextWords[code]) {
            arg = code;
            return &c;
          }
        }
        continue;
    }
  }
  return nullptr;
}

void TJGReader::Apply() {
  const int32_t n = fl_.n;
  const View w = fl_[0];
  if (w.empty()) return;  // a line of blanks (n is 1 then)

  if (Contains(w, u"file=")) {  // the drawing's file name, anywhere in field 0
    g_.ZumenFile.assign(Tail(w, 5));
    return;
  }
  if (CanBeWord(w[0])) {
    int32_t arg = 0;
    if (const Command* c = FindCommand(w, n, arg)) {
      (this->*c->apply)(arg);
      return;
    }
  }
  if (n == 4) PlainLine();  // four numbers: a line
}

// ---------------------------------------------------------------------------
// Header lines.

void TJGReader::AxisAngle(int32_t) { g_.Jikukaku = Num(1); }

void TJGReader::LayerGroupScales(int32_t) {
  for (int32_t k = 0; k < kLayerGroups; ++k) g_.LGrpScale[static_cast<size_t>(k)] = Num(k + 1);
}

void TJGReader::SheetSize(int32_t) {
  g_.ZumenXsize = Num(1);
  g_.ZumenYsize = Num(2);
}

// "hcw", "hch", "hcd", "hcc": width, height, spacing or colour of the ten text kinds.
void TJGReader::TextKindValues(int32_t which) {
  for (int32_t k = 1; k <= kTextKinds; ++k) {
    TJwwMojisyu& m = g_.Mojisyu[static_cast<size_t>(k)];
    if (which == u'w') m.mw = Num(k);
    if (which == u'h') m.mh = Num(k);
    if (which == u'd') m.md = Num(k);
    if (which == u'c') m.mc = Int(k);
  }
}

void TJGReader::PaperUnits(int32_t) { g_.Zusun = true; }

void TJGReader::Area(int32_t) {
  g_.AreaX1 = Num(1);
  g_.AreaY1 = Num(2);
  g_.AreaX2 = Num(3);
  g_.AreaY2 = Num(4);
}

void TJGReader::RgbTable(int32_t) {
  // The k-th value goes to entry k - 1; values beyond the table's 356
  // entries are ignored.
  const int32_t last = std::min<int32_t>(fl_.n - 1, static_cast<int32_t>(g_.RGB.size()));
  for (int32_t k = 1; k <= last; ++k) g_.RGB[static_cast<size_t>(k - 1)] = Int(k);
}

// ---------------------------------------------------------------------------
// State lines.

// "lgn": the current layer group's name.
void TJGReader::LayerGroupName(int32_t) {
  if (auto* name = Slot(g_.LGrpName, g_.w_Set.LGrp)) LayerName(*name);
}

// "lyn": the current layer's name.
void TJGReader::LayerNameLine(int32_t) {
  const int64_t pos = int64_t{g_.w_Set.LGrp} * kLayersPerGroup + g_.w_Set.Lay;
  if (auto* name = Slot(g_.LayName, pos)) LayerName(*name);
}

// "lg": the layer group (a hexadecimal digit), and its state.
void TJGReader::SetLayerGroup(int32_t) {
  const int32_t grp = HexDigitAt2(F(0));
  TakeValue(g_.w_Flg.LGrp, g_.CurLGrp, g_.w_Set.LGrp, grp);
  if (fl_.n >= 2) {
    if (auto* st = Slot(g_.LGrpStat, grp)) *st = Int(1);
  }
  g_.w_Read.CrvFl = false;
}

// "ly": the layer (a hexadecimal digit) of the current group, and its state.
void TJGReader::SetLayer(int32_t) {
  const int32_t lay = HexDigitAt2(F(0));
  TakeValue(g_.w_Flg.Lay, g_.CurLay, g_.w_Set.Lay, lay);
  if (fl_.n >= 2) {
    const int64_t pos = int64_t{g_.w_Set.LGrp} * kLayersPerGroup + lay;
    if (auto* st = Slot(g_.LayStat, pos)) *st = Int(1);
  }
  g_.w_Read.CrvFl = false;
}

// "lc": the pen colour; the solid pen also gives the solid colour.
void TJGReader::SetPenColour(int32_t) {
  const int32_t col = IntOf(Tail(F(0), 2));
  TakeValue(g_.w_Flg.Col, g_.CurCol, g_.w_Set.Col, col);
  if (col == kSolidPen && fl_.n >= 2) g_.w_Set.SlCol = Int(1);
  g_.w_Read.CrvFl = false;
}

// "lt": the line type.
void TJGReader::SetLineType(int32_t) {
  TakeValue(g_.w_Flg.Ltp, g_.CurLtp, g_.w_Set.Ltp, IntOf(Tail(F(0), 2)));
  g_.w_Read.CrvFl = false;
}

// "lw": the line width; the reply then writes widths.
void TJGReader::SetLineWidth(int32_t) {
  TakeValue(g_.w_Flg.Wid, g_.CurWid, g_.w_Set.Wid, IntOf(Tail(F(0), 2)));
  g_.WidF = true;
  g_.w_Read.CrvFl = false;
}

// "cn$": the text font.
void TJGReader::SetFont(int32_t) {
  const View font = Tail(F(0), 3);
  if (g_.CurFont.empty()) g_.CurFont.assign(font);
  g_.w_Set.Font.assign(font);
  g_.w_Read.CrvFl = false;
}

// "cn": the text kind; kind 0 with five fields also gives the free size and colour.
void TJGReader::SetTextKind(int32_t) {
  const int32_t mjs = IntOf(Tail(F(0), 2));
  const bool freeSize = mjs == 0 && fl_.n >= 5;
  auto takeFreeSize = [&](double& mw, double& mh, double& md, int32_t& mc) {
    if (!freeSize) return;
    mw = Num(1);
    mh = Num(2);
    md = Num(3);
    mc = Int(4);
  };
  if (g_.w_Flg.Mjs) takeFreeSize(g_.CurMjsW, g_.CurMjsH, g_.CurMjsD, g_.CurMjsC);
  TakeValue(g_.w_Flg.Mjs, g_.CurMjs, g_.w_Set.Mjs, mjs);
  takeFreeSize(g_.w_Set.MjsW, g_.w_Set.MjsH, g_.w_Set.MjsD, g_.w_Set.MjsC);
  g_.w_Read.CrvFl = false;
}

// "cc": the "cc" value of the texts that follow.
void TJGReader::SetTextValue(int32_t) {
  g_.w_Set.Mbs = TextValueDigit(F(0));
  g_.w_Read.CrvFl = false;
}

// "z1" .. "z5": a mark of the next entity (a bit already set stays as it is).
void TJGReader::SetMark(int32_t bit) { g_.w_Next.Attr |= bit; }

// "pn": the point colour.
void TJGReader::SetPointColour(int32_t) {
  g_.w_Set.PtCol = IntOf(Tail(F(0), 2));
  g_.w_Read.CrvFl = false;
}

// "pl": a polyline begins.
void TJGReader::PolylineStart(int32_t) {
  ++g_.w_Read.CrvNo;
  g_.w_Read.CrvFl = true;
  g_.w_Read.DimFl = false;
}

// "msg": a dimension group begins.
void TJGReader::DimensionStart(int32_t) {
  g_.w_Read.DimFl = true;
  g_.w_Read.CrvFl = false;
}

// "#": polyline and dimension groups end.
void TJGReader::GroupsEnd(int32_t) {
  g_.w_Read.CrvFl = false;
  g_.w_Read.DimFl = false;
}

// "lgn"/"lyn": field 0 after the word, then each further field after a blank.
void TJGReader::LayerName(std::u16string& target) {
  target.assign(Tail(F(0), 3));
  for (int32_t k = 1; k < fl_.n; ++k) {
    target.push_back(u' ');
    target.append(F(k));
  }
}

// "hp" followed by a point number and an optional suffix, then x and y.
void TJGReader::NumberedPoint(int32_t) {
  const View w = F(0);
  View text = Tail(w, 2);
  int32_t sta = 0;
  struct Suffix {
    View word;
    int32_t sta;
  };
  static constexpr Suffix kSuffixes[] = {{u"-", 1}, {u"ln", 2}, {u"ci", 3}, {u"ch", 4}};
  for (const Suffix& s : kSuffixes) {
    const int64_t p = Pos(s.word, w);
    if (p >= 0) {
      text = Cut(w, 2, p - 2);
      sta = s.sta;
    }
  }
  const int32_t idx = IntOf(text);
  if (idx < 1 || idx > kMaxPointNumber) return;
  TJwwIndPoint* pt = Slot(g_.IPoints, idx);
  if (pt == nullptr) return;
  *pt = TJwwIndPoint{true, Num(1), Num(2), sta};
  ++g_.IPointN;
}

// "hhp" followed by a point number and an optional suffix.
void TJGReader::NextPointNumber(int32_t) {
  const View w = F(0);
  int64_t e = static_cast<int64_t>(w.size());
  for (const View word : {View(u"ln"), View(u"ci"), View(u"ch")}) {
    const int64_t p = Pos(word, w);
    if (p >= 3) e = p - 3;
  }
  g_.w_Next.IPNo = IntOf(Cut(w, 3, e));
}
