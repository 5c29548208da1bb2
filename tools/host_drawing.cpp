/*
 * Loads a drawing into a store, measures and selects its entities, and writes a store back as
 * exchange text. LoadDrawing reads into a temporary store and passes on what Writable accepts,
 * counting the rest. Work on single entities goes through VisitEntity, which hands a kind tag and
 * the record to an overloaded helper; the tag chooses the test, the bounds or the target list.
 * ComposeDrawing fills the store's own reply buffer in a fixed order, and SaveDrawing composes
 * before it saves, so both change the store they are given.
 */
#include "tools/host_drawing.h"

#include <algorithm>
#include <cmath>

#include "common/MyFunc.h"
#include "tools/host_geometry.h"
#include "tools/host_text.h"

namespace host {

void Bounds::Add(double x, double y) {
  // One non-finite coordinate drops the whole point, so a NaN cannot spread into the limits.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  // The first point replaces the initial zeros; taking the minimum with them would pull the origin
  // into the box.
  if (empty) {
    x1 = x2 = x;
    y1 = y2 = y;
    empty = false;
    return;
  }
  x1 = std::min(x1, x);
  x2 = std::max(x2, x);
  y1 = std::min(y1, y);
  y2 = std::max(y2, y);
}

void Bounds::Add(const Bounds& b) {
  // An empty box still holds zeros, which must not be added as a point at the origin.
  if (b.empty) return;
  Add(b.x1, b.y1);
  Add(b.x2, b.y2);
}

bool Bounds::Inside(const Bounds& outer) const {
  // An empty box lies in nothing, so an entity without a finite point is not selected by a window.
  // Shared edges count as inside.
  if (empty || outer.empty) return false;
  return x1 >= outer.x1 && x2 <= outer.x2 && y1 >= outer.y1 && y2 <= outer.y2;
}

// Add sorts the coordinates: Rect(5, 1, 2, 4) gives x 2 to 5 and y 1 to 4.
Bounds Rect(double xa, double ya, double xb, double yb) {
  Bounds b;
  b.Add(xa, ya);
  b.Add(xb, yb);
  return b;
}

// Entities are appended to `dwg`, whose lists are not cleared first. On failure neither `dwg` nor
// `leftOut` is touched.
bool LoadDrawing(const std::filesystem::path& file, TJGdata& dwg, int32_t* leftOut) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  std::string bytes;
  // The bytes are not used further; reading them shows that the file can be read, as the call of
  // OpenTempFile below yields no result to test.
  if (!ReadFile(file, bytes)) return false;
  TJGdata read;
  read.OpenTempFile(PathU16(file));
  CopySettings(read, dwg);
  int32_t dropped = 0;
  for (int32_t i = 0; i < read.EntN; ++i) {
    const TJwwEntNo& e = read.EntNo[static_cast<size_t>(i)];
    if (Writable(read, e)) CopyEntity(read, e, dwg);
    else ++dropped;
  }
  if (leftOut) *leftOut = dropped;
  return true;
}

namespace {

// The writers' test of coinciding points: both differences strictly below.
bool Coincide(double x1, double y1, double x2, double y2) {
  return std::fabs(x1 - x2) < kEqualTol && std::fabs(y1 - y2) < kEqualTol;
}
// Inclusive, unlike Coincide: a value of exactly kEqualTol counts as zero here, while coordinates
// that far apart count as different.
bool NearZero(double v) { return std::fabs(v) <= kEqualTol; }
bool TextWritable(const TJwwEntText& t) {
  return !(NearZero(t.x2) && NearZero(t.y2)) && !DelSpace(t.st).empty();
}
// The three corners must differ pairwise; corners on one straight line still pass.
bool Solid3Writable(double x1, double y1, double x2, double y2, double x3, double y3) {
  return !Coincide(x1, y1, x2, y2) && !Coincide(x1, y1, x3, y3) && !Coincide(x2, y2, x3, y3);
}
bool RingWritable(const TJwwEntSldD& s) {
  // The inner radius has to lie between the tolerance and the outer radius less the tolerance, so
  // a ring of no thickness fails.
  return s.cr > kEqualTol && s.ri > kEqualTol && s.ri < s.cr - kEqualTol && !NearZero(s.he);
}

// Per kind: whether the writers write the record. Points, markers and blocks always.
template <class Kind, class Record>
bool WritableRecord(Kind, const Record&) {
  return true;
}
bool WritableRecord(LineKind, const TJwwEntLine& l) { return !Coincide(l.x1, l.y1, l.x2, l.y2); }
// The signed comparison also turns down a negative radius.
bool WritableRecord(CircleKind, const TJwwEntCircle& c) { return c.cr > kEqualTol; }
bool WritableRecord(ArcKind, const TJwwEntArc& a) { return a.cr > kEqualTol && !NearZero(a.he); }
bool WritableRecord(TextKind, const TJwwEntText& t) { return TextWritable(t); }
// Needs a line of some length and a text direction. The characters are not tested, so a dimension
// with an empty text passes, unlike a text entity.
bool WritableRecord(DimensionKind, const TJwwEntDim& m) {
  return !Coincide(m.lin.x1, m.lin.y1, m.lin.x2, m.lin.y2) &&
         !(NearZero(m.txt.x2) && NearZero(m.txt.y2));
}
bool WritableRecord(Solid2Kind, const TJwwEntSld2& s) { return !Coincide(s.x1, s.y1, s.x2, s.y2); }
bool WritableRecord(Solid3Kind, const TJwwEntSld3& s) {
  return Solid3Writable(s.x1, s.y1, s.x2, s.y2, s.x3, s.y3);
}
bool WritableRecord(Solid4Kind, const TJwwEntSld4& s) {
  // A four-point solid with repeated corners is written as a three-point one.
  if (Coincide(s.x2, s.y2, s.x1, s.y1)) return Solid3Writable(s.x1, s.y1, s.x3, s.y3, s.x4, s.y4);
  // Corners 1 and 3 are opposite, as are 2 and 4 below; if they meet, no triangle is tried.
  // Neighbouring corners that meet leave three to test: (0,0), (0,0), (4,0), (4,3) passes as the
  // triangle of corners 1, 3 and 4.
  if (Coincide(s.x3, s.y3, s.x1, s.y1)) return false;
  if (Coincide(s.x4, s.y4, s.x1, s.y1)) return Solid3Writable(s.x1, s.y1, s.x2, s.y2, s.x3, s.y3);
  if (Coincide(s.x3, s.y3, s.x2, s.y2)) return Solid3Writable(s.x1, s.y1, s.x2, s.y2, s.x4, s.y4);
  if (Coincide(s.x4, s.y4, s.x2, s.y2)) return false;
  if (Coincide(s.x4, s.y4, s.x3, s.y3)) return Solid3Writable(s.x1, s.y1, s.x2, s.y2, s.x3, s.y3);
  return true;
}
bool WritableRecord(SolidCKind, const TJwwEntSldC& s) {
  // An `fl` outside this list makes the entity count as left out on loading.
  return s.cr > kEqualTol && !NearZero(s.he) &&
         (s.fl == -1 || s.fl == 0 || s.fl == 5 || s.fl == 100);
}
bool WritableRecord(SolidEKind, const TJwwEntSldC& s) {
  // Shares its record type with SolidCKind but accepts fewer codes: -1 and 5 fail here, so the
  // kind tag has to choose the test.
  return s.cr > kEqualTol && !NearZero(s.he) && (s.fl == 0 || s.fl == 100);
}
bool WritableRecord(SolidOKind, const TJwwEntSldD& s) { return RingWritable(s); }
bool WritableRecord(SolidGKind, const TJwwEntSldD& s) { return RingWritable(s); }

}  // namespace

bool Writable(const TJGdata& d, const TJwwEntNo& e) {
  bool writable = true;  // an entry the kinds do not name is left to the writers
  // Overload resolution on the tag picks the test. A kind without an overload of its own falls to
  // the template and counts as writable, so a new kind with degenerate forms needs its own
  // overload.
  VisitEntity(d, e, [&writable](auto kind, const auto& r) { writable = WritableRecord(kind, r); });
  return writable;
}

// Copies field by field: a setting added to the store has to be added here too, or it is lost on
// loading, in the exchange file and in the result of a trial.
void CopySettings(const TJGdata& from, TJGdata& to) {
  to.MojiCode = from.MojiCode;
  to.Jikukaku = from.Jikukaku;
  to.ZumenFile = from.ZumenFile;
  to.LGrpScale = from.LGrpScale;
  to.ZumenXsize = from.ZumenXsize;
  to.ZumenYsize = from.ZumenYsize;
  to.Mojisyu = from.Mojisyu;
  to.RGB = from.RGB;
  to.Zusun = from.Zusun;
  to.AreaX1 = from.AreaX1;
  to.AreaY1 = from.AreaY1;
  to.AreaX2 = from.AreaX2;
  to.AreaY2 = from.AreaY2;
  to.CurLGrp = from.CurLGrp;
  to.CurLay = from.CurLay;
  to.CurCol = from.CurCol;
  to.CurLtp = from.CurLtp;
  to.CurWid = from.CurWid;
  to.CurMjs = from.CurMjs;
  to.CurMjsW = from.CurMjsW;
  to.CurMjsH = from.CurMjsH;
  to.CurMjsD = from.CurMjsD;
  to.CurMjsC = from.CurMjsC;
  to.CurFont = from.CurFont;
  to.IPoints = from.IPoints;
  to.IPointN = from.IPointN;
  to.WidF = from.WidF;
  to.LGrpStat = from.LGrpStat;
  to.LGrpName = from.LGrpName;
  to.LayStat = from.LayStat;
  to.LayName = from.LayName;
}

namespace {

// Appends `rec` to a list with its counter, growing the list in the store's
// blocks of 1000, and gives it an index entry of kind `yn`.
template <class T>
void Append(TJGdata& to, int32_t yn, std::vector<T>& list, int32_t& count, const T& rec) {
  // Must come before the increment: the old count is the zero-based position the record is about
  // to take.
  to.SetEntNo(yn, count);
  ++count;
  // Count 1 makes the list 1000 long and count 1001 makes it 2000, so the list is usually longer
  // than its counter. Loops must stop at the counter, not at size().
  if (count % 1000 == 1) list.resize(static_cast<size_t>(count) + 999);
  list[static_cast<size_t>(count) - 1] = rec;
}

}  // namespace

// The callers pass two different stores. Append may reallocate the target list before it copies
// the record, so a record taken from that same list would no longer be valid.
void CopyEntity(const TJGdata& f, const TJwwEntNo& e, TJGdata& t) {
  VisitEntity(f, e, [&t](auto kind, const auto& record) {
    Append(t, kind.yn, kind.Records(t), kind.Counter(t), record);
  });
}

namespace {

// The extent is fixed by the two ends of the arc and by those extreme points of the full ellipse
// that the arc passes through.
void AddArcBounds(Bounds& b, double cx, double cy, double r, double he, double ka, double saDeg,
                  double eaDeg) {
  const ArcSweep sw = ArcSweepOf(saDeg, eaDeg);
  const Ellipse el{cx, cy, r, he, ka};
  double x, y;
  el.At(sw.start, x, y);
  b.Add(x, y);
  el.At(sw.start + sw.span, x, y);
  b.Add(x, y);
  for (double t : el.ExtremeParams()) {
    // Bring t into [start, start + span) and keep it when the arc covers it.
    double rel = std::fmod(t - sw.start, 2 * kPi);
    // fmod keeps the sign of its first argument. With start 3π/2, span π and t = 0 it gives -3π/2;
    // adding a turn gives π/2, which is within the span, so the point is kept.
    if (rel < 0) rel += 2 * kPi;
    if (rel <= sw.span) {
      el.At(t, x, y);
      b.Add(x, y);
    }
  }
}

// Adds the four corners of the text's box: along (ux, uy) by the length and along the
// perpendicular (-uy, ux) by the height. With direction (1, 0), length 10 and height 3 the box
// runs from p to (p.x + 10, p.y + 3).
void AddTextBounds(Bounds& b, const TJGdata& d, const TJwwEntText& t) {
  const TextPlacement p = PlaceText(d, t);
  b.Add(p.x, p.y);
  b.Add(p.x + p.ux * p.length, p.y + p.uy * p.length);
  b.Add(p.x - p.uy * p.height, p.y + p.ux * p.height);
  b.Add(p.x + p.ux * p.length - p.uy * p.height, p.y + p.uy * p.length + p.ux * p.height);
}

// Per kind: the points that span the record.
void AddBounds(Bounds& b, const TJGdata&, LineKind, const TJwwEntLine& l) {
  b.Add(l.x1, l.y1);
  b.Add(l.x2, l.y2);
}
void AddBounds(Bounds& b, const TJGdata&, CircleKind, const TJwwEntCircle& c) {
  const double r = std::fabs(c.cr);
  b.Add(c.cx - r, c.cy - r);
  b.Add(c.cx + r, c.cy + r);
}
void AddBounds(Bounds& b, const TJGdata&, ArcKind, const TJwwEntArc& a) {
  AddArcBounds(b, a.cx, a.cy, a.cr, a.he, a.ka, a.sa, a.ea);
}
void AddBounds(Bounds& b, const TJGdata& d, TextKind, const TJwwEntText& t) { AddTextBounds(b, d, t); }
void AddBounds(Bounds& b, const TJGdata&, PointKind, const TJwwEntPnt& p) { b.Add(p.px, p.py); }
void AddBounds(Bounds& b, const TJGdata&, MarkerKind, const TJwwEntMark& p) { b.Add(p.px, p.py); }
void AddBounds(Bounds& b, const TJGdata& d, DimensionKind, const TJwwEntDim& m) {
  b.Add(m.lin.x1, m.lin.y1);
  b.Add(m.lin.x2, m.lin.y2);
  AddTextBounds(b, d, m.txt);
}
// The insertion point stands for the whole block, so a window selects a block by that point,
// whatever the block's contents cover.
void AddBounds(Bounds& b, const TJGdata&, BlockKind, const TJwwEntBlk& k) { b.Add(k.px, k.py); }
void AddBounds(Bounds& b, const TJGdata&, Solid2Kind, const TJwwEntSld2& s) {
  b.Add(s.x1, s.y1);
  b.Add(s.x2, s.y2);
}
void AddBounds(Bounds& b, const TJGdata&, Solid3Kind, const TJwwEntSld3& s) {
  b.Add(s.x1, s.y1);
  b.Add(s.x2, s.y2);
  b.Add(s.x3, s.y3);
}
void AddBounds(Bounds& b, const TJGdata&, Solid4Kind, const TJwwEntSld4& s) {
  b.Add(s.x1, s.y1);
  b.Add(s.x2, s.y2);
  b.Add(s.x3, s.y3);
  b.Add(s.x4, s.y4);
}
// Round solids: the whole ellipse.
template <class Kind, class RoundSolid>
void AddBounds(Bounds& b, const TJGdata&, Kind, const RoundSolid& s) {
  // Equal angles ask for the full turn. No angles of the record are used, so a partial solid is
  // selected only if its full ellipse fits the window.
  AddArcBounds(b, s.cx, s.cy, s.cr, s.he, s.ka, 0, 0);
}

}  // namespace

Bounds EntityBounds(const TJGdata& d, const TJwwEntNo& e) {
  Bounds b;
  VisitEntity(d, e, [&](auto kind, const auto& record) { AddBounds(b, d, kind, record); });
  return b;
}

Bounds DrawingBounds(const TJGdata& d) {
  Bounds b;
  // Entities without a finite point give empty bounds, which Add skips; a store without entities
  // gives an empty result.
  for (int32_t i = 0; i < d.EntN; ++i) b.Add(EntityBounds(d, d.EntNo[static_cast<size_t>(i)]));
  return b;
}

std::vector<bool> SelectAll(const TJGdata& d) {
  // Sized by the counter EntN, so that position i belongs to index entry i; ApplyReply relies on
  // the same numbering.
  return std::vector<bool>(static_cast<size_t>(d.EntN), true);
}

// An entity that merely crosses the window's edge stays unselected.
std::vector<bool> SelectInWindow(const TJGdata& d, const Bounds& window) {
  std::vector<bool> sel(static_cast<size_t>(d.EntN), false);
  for (int32_t i = 0; i < d.EntN; ++i)
    sel[static_cast<size_t>(i)] = EntityBounds(d, d.EntNo[static_cast<size_t>(i)]).Inside(window);
  return sel;
}

namespace {

std::u16string Hex1(int32_t v) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  // The mask keeps the index inside the table: 10 gives "A", and 16 would wrap to "0".
  return std::u16string(1, kDigits[v & 15]);
}

// Reads `n` values from `v` without a check, so the caller's array must hold that many.
std::u16string NumList(const char16_t* word, const double* v, int n) {
  std::u16string s = word;
  for (int k = 0; k < n; ++k) s += u" " + Dbl2Str(v[k]);
  return s;
}

void ComposeHeader(TJGdata& d) {
  // The file name, angle and area lines are left out when they hold nothing but empty or zero
  // values.
  if (!d.ZumenFile.empty()) d.SendMem(u"file=" + d.ZumenFile);
  if (d.Jikukaku != 0) d.SendMem(u"hk " + Dbl2Str(d.Jikukaku));
  d.SendMem(NumList(u"hs", d.LGrpScale.data(), 16));
  d.SendMem(u"hzs " + Dbl2Str(d.ZumenXsize) + u" " + Dbl2Str(d.ZumenYsize));
  double w[10], h[10], sp[10];
  std::u16string cc = u"hcc";
  // Text kinds are numbered from 1, so entry 0 of Mojisyu is not written; the arrays shift them
  // down by one.
  for (int k = 1; k <= 10; ++k) {
    w[k - 1] = d.Mojisyu[static_cast<size_t>(k)].mw;
    h[k - 1] = d.Mojisyu[static_cast<size_t>(k)].mh;
    sp[k - 1] = d.Mojisyu[static_cast<size_t>(k)].md;
    cc += u" " + Int2Str(d.Mojisyu[static_cast<size_t>(k)].mc);
  }
  d.SendMem(NumList(u"hcw", w, 10));
  d.SendMem(NumList(u"hch", h, 10));
  d.SendMem(NumList(u"hcd", sp, 10));
  d.SendMem(cc);
  if (d.AreaX1 != 0 || d.AreaY1 != 0 || d.AreaX2 != 0 || d.AreaY2 != 0) d.S_Area();
  // Trailing zeros are cut. If the last non-zero value is the third, lastRgb is 3 and then rises
  // to 8, so five zeros are sent along; a table of zeros sends no line.
  size_t lastRgb = d.RGB.size();
  while (lastRgb > 0 && d.RGB[lastRgb - 1] == 0) --lastRgb;
  if (lastRgb > 0) {
    // The reader takes "hrgb" only with at least eight values.
    lastRgb = std::max<size_t>(lastRgb, 8);
    std::u16string s = u"hrgb";
    for (size_t k = 0; k < lastRgb; ++k) s += u" " + Int2Str(d.RGB[k]);
    d.SendMem(s);
  }
  static const char16_t* const kPointSuffix[] = {u"", u"-", u"ln", u"ci", u"ch"};
  // Point numbers start at 1 and stay below 100. Unset points are skipped without renumbering the
  // others.
  for (size_t k = 1; k < d.IPoints.size() && k < 100; ++k) {
    const TJwwIndPoint& p = d.IPoints[k];
    if (!p.flg) continue;
    // Keeps the index within the five suffixes; an unknown state is written without one. Point 3
    // with state 2 starts with "hp3ln".
    const int32_t sta = (p.sta >= 0 && p.sta <= 4) ? p.sta : 0;
    d.SendMem(u"hp" + Int2Str(static_cast<int32_t>(k)) + kPointSuffix[sta] + u" " + Dbl2Str(p.x) +
              u" " + Dbl2Str(p.y));
  }
}

// The host's current settings: the first value of each kind is what the
// reader takes as current.
void ComposeCurrent(TJGdata& d) {
  d.S_LGrp(d.CurLGrp);
  d.S_Lay(d.CurLay);
  d.S_Col(d.CurCol, 0);
  d.S_Ltp(d.CurLtp, 0);
  d.S_Wid(d.CurWid);
  d.S_Mjs(d.CurMjs, d.CurMjsW, d.CurMjsH, d.CurMjsD, d.CurMjsC, 0);
  if (!d.CurFont.empty()) d.S_Font(d.CurFont);
}

// Returns whether a line was written, which tells ComposeDrawing to reset the reply state again.
bool ComposeLayerTable(TJGdata& d) {
  bool wrote = false;
  // A missing entry reads as 0 or an empty name, so the tables may be shorter than 16 groups or
  // 256 layers.
  auto at = [](const auto& v, size_t i) { return i < v.size() ? v[i] : decltype(v[0]){}; };
  for (int32_t g = 0; g < 16; ++g) {
    // A group is written if it or one of its layers has a non-zero state or a name.
    bool any = at(d.LGrpStat, static_cast<size_t>(g)) != 0 ||
               !at(d.LGrpName, static_cast<size_t>(g)).empty();
    for (int32_t l = 0; l < 16 && !any; ++l) {
      // Layers are stored group by group: layer 3 of group 2 is entry 35.
      const auto k = static_cast<size_t>(g * 16 + l);
      any = at(d.LayStat, k) != 0 || !at(d.LayName, k).empty();
    }
    if (!any) continue;
    wrote = true;
    // The group line has to precede its layers, as a "ly" line carries just the layer's own digit.
    d.SendMem(u"lg" + Hex1(g) + u" " + Int2Str(at(d.LGrpStat, static_cast<size_t>(g))));
    if (!at(d.LGrpName, static_cast<size_t>(g)).empty())
      d.SendMem(u"lgn" + at(d.LGrpName, static_cast<size_t>(g)));
    for (int32_t l = 0; l < 16; ++l) {
      const auto k = static_cast<size_t>(g * 16 + l);
      if (at(d.LayStat, k) == 0 && at(d.LayName, k).empty()) continue;
      d.SendMem(u"ly" + Hex1(l) + u" " + Int2Str(at(d.LayStat, k)));
      if (!at(d.LayName, k).empty()) d.SendMem(u"lyn" + at(d.LayName, k));
    }
  }
  return wrote;
}

void ComposeBlocks(TJGdata& d) {
  bool any = false;
  for (int32_t i = 0; i < d.EntN; ++i) {
    const TJwwEntNo& e = d.EntNo[static_cast<size_t>(i)];
    if (e.yn != kYnBlk) continue;
    const TJwwEntBlk& b = d.EntBlk[static_cast<size_t>(e.no)];
    // Group, layer and attribute go out before the insertion they apply to.
    d.S_LGrp(b.att.LGrp);
    d.S_Lay(b.att.Lay);
    d.S_Attr(b.att.Attr);
    // The quote keeps a name with blanks in one field.
    d.SendMem(u"BL " + Dbl2Str(b.px) + u" " + Dbl2Str(b.py) + u" \"" + b.nam);
    any = true;
  }
  // The insertions have moved the layer state, so the drawing's current group and layer are sent
  // again at the end.
  if (any) {
    d.S_LGrp(d.CurLGrp);
    d.S_Lay(d.CurLay);
  }
}

}  // namespace

void ComposeDrawing(TJGdata& d) {
  d.S_Init();
  ComposeHeader(d);
  ComposeCurrent(d);
  // The layer table moves the reader's layer state: then every attribute of
  // the first entity is sent again.
  if (ComposeLayerTable(d)) d.S_Init();
  d.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, 0);
  ComposeBlocks(d);
}

bool SaveDrawing(TJGdata& d, const std::filesystem::path& file) {
  ComposeDrawing(d);
  // The path gets what ComposeDrawing has just put in the reply buffer; success is judged by a
  // regular file being there afterwards.
  d.SaveTempFile(PathU16(file));
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec);
}

KindCounts CountKinds(const TJGdata& d) {
  KindCounts n{};
  for (int32_t i = 0; i < d.EntN; ++i) {
    const int32_t yn = d.EntNo[static_cast<size_t>(i)].yn;
    // Guards the array: a code outside 1 to kKindCount is not counted.
    if (yn >= 1 && yn <= kKindCount) ++n[static_cast<size_t>(yn)];
  }
  return n;
}

}  // namespace host
