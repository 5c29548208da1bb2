// Reading the host's exchange file: OpenTempFile loads the text once, cuts it
// into lines and hands each line to the command table; this file holds the
// drawing's name, the header lines and the state lines (layers, attributes,
// grouping, numbered points). The entity lines are in entity_lines.cpp.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/MyFunc.h"
#include "exchange/JwwGaibu.h"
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

void TJGReader::Apply() {
  const int32_t n = fl_.n;
  const View w = fl_[0];
  if (w.empty()) return;  // a line of blanks (n is 1 then)

  if (Contains(w, u"file=")) {  // the drawing's file name, anywhere in field 0
    g_.ZumenFile.assign(Tail(w, 5));
    return;
  }
  if (CanBeWord(w[0])) {
    if (HeaderLine(w, n) || StateLine(w, n) || EntityLine(w, n)) return;
  }
  if (n == 4) PlainLine();  // four numbers: a line
}

// Header lines: the drawing's scales, sizes, text kinds, area and colours.
// Fields beyond those named are ignored.
bool TJGReader::HeaderLine(View w, int32_t n) {
  if (w == u"hk") {
    if (n < 2) return false;
    g_.Jikukaku = Num(1);
    return true;
  }
  if (w == u"hs") {
    if (n < 17) return false;
    for (int32_t k = 0; k < 16; ++k) g_.LGrpScale[static_cast<size_t>(k)] = Num(k + 1);
    return true;
  }
  if (w == u"hzs") {
    if (n < 3) return false;
    g_.ZumenXsize = Num(1);
    g_.ZumenYsize = Num(2);
    return true;
  }
  if (w == u"hcw" || w == u"hch" || w == u"hcd" || w == u"hcc") {
    if (n < 11) return false;
    const char16_t which = w[2];
    for (int32_t k = 1; k <= 10; ++k) {
      TJwwMojisyu& m = g_.Mojisyu[static_cast<size_t>(k)];
      if (which == u'w') m.mw = Num(k);
      if (which == u'h') m.mh = Num(k);
      if (which == u'd') m.md = Num(k);
      if (which == u'c') m.mc = Int(k);
    }
    return true;
  }
  if (w == u"bz") {
    g_.Zusun = true;
    return true;
  }
  if (w == u"hn") {
    if (n < 5) return false;
    g_.AreaX1 = Num(1);
    g_.AreaY1 = Num(2);
    g_.AreaX2 = Num(3);
    g_.AreaY2 = Num(4);
    return true;
  }
  if (w == u"hrgb") {
    if (n < 9) return false;
    // The k-th value goes to entry k - 1; values beyond the table's 356
    // entries are ignored.
    const int32_t last = std::min<int32_t>(n - 1, static_cast<int32_t>(g_.RGB.size()));
    for (int32_t k = 1; k <= last; ++k) g_.RGB[static_cast<size_t>(k - 1)] = Int(k);
    return true;
  }
  return false;
}

// State lines: layer names, the current layer group, layer, colour, line type
// and width, text kind and font, marks, point colour, grouping and numbered
// points. They change the reader's state that the next entity takes.
bool TJGReader::StateLine(View w, int32_t n) {
  const bool l2 = w.size() >= 2 && w[0] == u'l';
  if (w.starts_with(u"lgn")) {  // the current layer group's name
    if (auto* name = Slot(g_.LGrpName, g_.w_LGrp)) LayerName(*name);
    return true;
  }
  if (w.starts_with(u"lyn")) {  // the current layer's name
    const int64_t pos = int64_t{g_.w_LGrp} * kLayersPerGroup + g_.w_Lay;
    if (auto* name = Slot(g_.LayName, pos)) LayerName(*name);
    return true;
  }
  if (l2 && w[1] == u'g') {  // "lg": the layer group, and its state
    const int32_t grp = HexDigitAt2(w);
    TakeValue(g_.w_FlgLGrp, g_.CurLGrp, g_.w_LGrp, grp);
    if (n >= 2) {
      if (auto* st = Slot(g_.LGrpStat, grp)) *st = Int(1);
    }
    g_.w_CrvFl = false;
    return true;
  }
  if (l2 && w[1] == u'y') {  // "ly": the layer, and its state
    const int32_t lay = HexDigitAt2(w);
    TakeValue(g_.w_FlgLay, g_.CurLay, g_.w_Lay, lay);
    if (n >= 2) {
      const int64_t pos = int64_t{g_.w_LGrp} * kLayersPerGroup + lay;
      if (auto* st = Slot(g_.LayStat, pos)) *st = Int(1);
    }
    g_.w_CrvFl = false;
    return true;
  }
  if (l2 && w[1] == u'c') {  // "lc": the pen colour (10: solid, with its colour)
    const int32_t col = IntOf(Tail(w, 2));
    TakeValue(g_.w_FlgCol, g_.CurCol, g_.w_Col, col);
    if (col == kSolidPen && n >= 2) g_.w_SlCol = Int(1);
    g_.w_CrvFl = false;
    return true;
  }
  if (l2 && w[1] == u't') {  // "lt": the line type
    TakeValue(g_.w_FlgLtp, g_.CurLtp, g_.w_Ltp, IntOf(Tail(w, 2)));
    g_.w_CrvFl = false;
    return true;
  }
  if (l2 && w[1] == u'w') {  // "lw": the line width
    TakeValue(g_.w_FlgWid, g_.CurWid, g_.w_Wid, IntOf(Tail(w, 2)));
    g_.WidF = true;
    g_.w_CrvFl = false;
    return true;
  }
  if (w.starts_with(u"cn$")) {  // the text font
    const View font = Tail(w, 3);
    if (g_.CurFont.empty()) g_.CurFont.assign(font);
    g_.w_Font.assign(font);
    g_.w_CrvFl = false;
    return true;
  }
  if (w.starts_with(u"cn")) {  // the text kind
    // Text kind 0 with five fields also gives the free size and colour.
    const int32_t mjs = IntOf(Tail(w, 2));
    const bool freeSize = mjs == 0 && n >= 5;
    auto takeFreeSize = [&](double& mw, double& mh, double& md, int32_t& mc) {
      if (!freeSize) return;
      mw = Num(1);
      mh = Num(2);
      md = Num(3);
      mc = Int(4);
    };
    if (g_.w_FlgMjs) takeFreeSize(g_.CurMjsW, g_.CurMjsH, g_.CurMjsD, g_.CurMjsC);
    TakeValue(g_.w_FlgMjs, g_.CurMjs, g_.w_Mjs, mjs);
    takeFreeSize(g_.w_MjsW, g_.w_MjsH, g_.w_MjsD, g_.w_MjsC);
    g_.w_CrvFl = false;
    return true;
  }
  if (w.starts_with(u"cc")) {  // the "cc" value of the texts that follow
    g_.w_Mbs = TextValueDigit(w);
    g_.w_CrvFl = false;
    return true;
  }
  if (w.size() == 2 && w[0] == u'z' && w[1] >= u'1' && w[1] <= u'5') {  // a mark "z1" .. "z5"
    g_.w_Attr |= 1 << (w[1] - u'1');  // a bit already set stays as it is
    return true;
  }
  if (w.starts_with(u"pn")) {  // the point colour
    g_.w_PtCol = IntOf(Tail(w, 2));
    g_.w_CrvFl = false;
    return true;
  }
  if (w == u"pl") {  // a polyline begins
    ++g_.w_CrvNo;
    g_.w_CrvFl = true;
    g_.w_DimFl = false;
    return true;
  }
  if (w == u"msg") {  // a dimension group begins
    g_.w_DimFl = true;
    g_.w_CrvFl = false;
    return true;
  }
  if (w == u"#") {  // polyline and dimension groups end
    g_.w_CrvFl = false;
    g_.w_DimFl = false;
    return true;
  }
  if (w.starts_with(u"hp") && n >= 3) {  // a numbered point
    NumberedPoint();
    return true;
  }
  if (w.starts_with(u"hhp")) {  // the numbered point the next entity refers to
    NextPointNumber();
    return true;
  }
  return false;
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
void TJGReader::NumberedPoint() {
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
void TJGReader::NextPointNumber() {
  const View w = F(0);
  int64_t e = static_cast<int64_t>(w.size());
  for (const View word : {View(u"ln"), View(u"ci"), View(u"ch")}) {
    const int64_t p = Pos(word, w);
    if (p >= 3) e = p - 3;
  }
  g_.w_IPNo = IntOf(Cut(w, 3, e));
}
