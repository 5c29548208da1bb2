// JwwGaibu: the exchange store TJGdata and its entity records.
//
// TJGdata reads the host's exchange file into typed entity lists, keeps the
// drawing's settings, builds the reply as a list of command lines with change
// suppression, re-emits the stored selection, lets a tool add entities and
// saves the reply. Portable standard C++; files go through platform/.
//
// Implementation files by concern:
//   store.cpp        construction, DataInit/DataFree, index, attributes, AddEntity
//   reader.cpp       OpenTempFile, lines of the text, header and state lines
//   entity_lines.cpp entity lines: polylines, dimensions, solids, plain lines
//   read_fields.*    lexical rules (field splitting) and numbers of fields
//   read_rules.h     TJGReader: one reading pass, field table and command table
//   reply.cpp        reply buffer, S_Init, S_Comment, SaveTempFile
//   attr_cmds.cpp    attribute commands, ConvCol/ConvLtp/ColToRGB
//   entity_cmds.cpp  entity commands
//   reemit.cpp       S_EntAll, S_EntAllp and the per-kind emitters
//   adders.cpp       A_ setters and adders
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/reply_lines.h"

namespace platform {
struct TextLoadError;  // platform.h: why a text file could not be loaded
enum class WriteFailure : uint8_t;  // platform.h: why a file could not be written
}

// ---------------------------------------------------------------------------
// Entity records: plain values; a string field owns its text. Records compare
// equal when every field does (doubles by value).

struct TJwwEntAttr {
  int32_t IPNo = 0;  // numbered point the entity refers to ("hhp"), 0 none
  int32_t LGrp = 0;  // layer group 0..15
  int32_t Lay = 0;   // layer 0..15
  int32_t Col = 0;   // colour number (pen, text kind or point colour)
  int32_t Ltp = 0;   // line type
  int32_t Wid = 0;   // line width
  int32_t Attr = 0;  // bits 1, 2, 4, 8, 16 from "z1" .. "z5"
  bool operator==(const TJwwEntAttr&) const = default;
};

// Attr bits of "z1" and "z3": an entity with either is no corner partner.
inline constexpr int32_t kAttrNoCornerPartner = 1 | 4;

struct TJwwEntLine {
  TJwwEntAttr att;
  int32_t CrvNo = 0;  // polyline number, 0 for a single line
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const TJwwEntLine&) const = default;
};

struct TJwwEntCircle {
  TJwwEntAttr att;
  double cx = 0, cy = 0, cr = 0;
  bool operator==(const TJwwEntCircle&) const = default;
};

struct TJwwEntArc {
  TJwwEntAttr att;
  double cx = 0, cy = 0, cr = 0, sa = 0, ea = 0, he = 0, ka = 0;
  bool operator==(const TJwwEntArc&) const = default;
};

struct TJwwEntText {
  TJwwEntAttr att;
  int32_t no = 0, cc = 0, cn = 0;
  double mw = 0, mh = 0, md = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::u16string fo, st;
  bool operator==(const TJwwEntText&) const = default;
};

struct TJwwEntPnt {
  TJwwEntAttr att;
  double px = 0, py = 0;
  bool operator==(const TJwwEntPnt&) const = default;
};

struct TJwwEntMark {
  TJwwEntAttr att;
  double px = 0, py = 0, bai = 0, ang = 0;
  int32_t cod = 0;
  bool operator==(const TJwwEntMark&) const = default;
};

struct TJwwEntDim {
  TJwwEntAttr att;
  TJwwEntLine lin;
  TJwwEntText txt;
  bool operator==(const TJwwEntDim&) const = default;
};

struct TJwwEntBlk {
  TJwwEntAttr att;
  double px = 0, py = 0;
  std::u16string nam;
  bool operator==(const TJwwEntBlk&) const = default;
};

struct TJwwEntSld2 {
  TJwwEntAttr att;
  int32_t Color = 0;  // fill colour, packed RGB
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const TJwwEntSld2&) const = default;
};

struct TJwwEntSld3 {
  TJwwEntAttr att;
  int32_t Color = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
  bool operator==(const TJwwEntSld3&) const = default;
};

struct TJwwEntSld4 {
  TJwwEntAttr att;
  int32_t Color = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0, x4 = 0, y4 = 0;
  bool operator==(const TJwwEntSld4&) const = default;
};

struct TJwwEntSldC {
  TJwwEntAttr att;
  int32_t Color = 0;
  double cx = 0, cy = 0, cr = 0, he = 0, ka = 0, sa = 0, da = 0;
  int32_t fl = 0;
  bool operator==(const TJwwEntSldC&) const = default;
};

struct TJwwEntSldD {
  TJwwEntAttr att;
  int32_t Color = 0;
  double cx = 0, cy = 0, cr = 0, he = 0, ka = 0, sa = 0, da = 0, ri = 0;
  bool operator==(const TJwwEntSldD&) const = default;
};

// One index entry: kind code (1..15) and position in that kind's list.
struct TJwwEntNo {
  int32_t yn = 0;
  int32_t no = 0;
  bool operator==(const TJwwEntNo&) const = default;
};

// A numbered point of the host ("hp" line).
struct TJwwIndPoint {
  bool flg = false;
  double x = 0, y = 0;
  int32_t sta = 0;
  bool operator==(const TJwwIndPoint&) const = default;
};

// One segment of a polyline being written.
struct TJwwPLine {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const TJwwPLine&) const = default;
};

// One of the drawing's ten text kinds.
struct TJwwMojisyu {
  double mw = 0, mh = 0, md = 0;
  int32_t mc = 0;
  bool operator==(const TJwwMojisyu&) const = default;
};

// Kind codes of the entity index.
enum : int32_t {
  kYnLine = 1, kYnCirc = 2, kYnArc = 3, kYnText = 4, kYnPnt = 5, kYnMark = 6, kYnDim = 7,
  kYnBlk = 8, kYnSld2 = 9, kYnSld3 = 10, kYnSld4 = 11, kYnSldC = 12, kYnSldE = 13,
  kYnSldO = 14, kYnSldG = 15
};

// The text command words, by text code 0 to 9.
inline constexpr const char16_t* kTextWords[] = {u"ch", u"cv", u"cs", u"cr", u"co",
                                                 u"cp", u"ct", u"ck", u"cz", u"c2"};
// Text code of "cs", the only text word that completes a dimension.
inline constexpr int32_t kDimTextCode = 2;
// Pen colour number that stands for the entity's own solid RGB colour.
inline constexpr int32_t kSolidPen = 10;
// The drawing's text kinds are 1 to this (Mojisyu); any other kind has a free size.
inline constexpr int32_t kTextKinds = 10;
// Layer groups, and layers in each; a layer's position is group × 16 + layer.
inline constexpr int32_t kLayerGroups = 16, kLayersPerGroup = 16;
// Numbered points ("hp") are 1 to this; IPoints has one more entry (0 unused).
inline constexpr int32_t kMaxPointNumber = 99;

// The host's pen colour table: packed RGB (r + 256 g + 65536 b) of a pen
// colour number 1 to 9 or 101 to 116; 0 for any other number (ColToRGB).
int32_t PenColourRgb(int32_t col);

// What S_EntAll and S_EntAllp impose on every entity they write, from their
// arguments a1 .. a8. kKeepOverride keeps the entity's own value; the layer
// group and layer are kept by any value outside 0 to 15; solidRgb counts
// only when col is kSolidPen.
inline constexpr int32_t kKeepOverride = -1;
struct EntOverrides {
  int32_t lgrp = kKeepOverride;   // a1: layer group
  int32_t lay = kKeepOverride;    // a2: layer
  int32_t col = kKeepOverride;    // a3: pen colour (point colour of points and markers)
  int32_t ltp = kKeepOverride;    // a4: line type
  int32_t wid = kKeepOverride;    // a5: line width
  int32_t textCol = kKeepOverride;  // a6: text colour; makes a text a free-size one
  int32_t cc = kKeepOverride;     // a7: the texts' "cc" value
  int32_t solidRgb = 0;           // a8: solid RGB colour, with col = kSolidPen
};

// ---------------------------------------------------------------------------

class TJGdata {
 public:
  TJGdata();            // Create: all fields zero, then DataInit
  virtual ~TJGdata();   // Destroy: DataFree

  TJGdata(const TJGdata&) = delete;
  TJGdata& operator=(const TJGdata&) = delete;

  // --- store: records, index, attributes ---
  void DataInit();
  void DataFree();
  void StopJwwGaibu();
  void SetEntNo(int32_t a_yn, int32_t a_no);
  void SetEntAttr(TJwwEntAttr& at);
  void CopyEntAttr(TJwwEntAttr& a1, const TJwwEntAttr& a2);

  // --- reading the host's file ---
  // False when nothing was read; `why`, when given, tells why a file that is
  // there could not be read (cause None for a missing file).
  bool OpenTempFile(const std::u16string& fn, platform::TextLoadError* why = nullptr);

  // --- reply buffer and saving ---
  void SendMem(const std::u16string& s);
  void S_Init();
  void S_Comment(const std::u16string& s);
  // Writes the reply to `fn`; on failure no file remains there and `why`,
  // when given, tells the reason.
  bool SaveTempFile(const std::u16string& fn, platform::WriteFailure* why = nullptr);
  // The reply file's bytes, as SaveTempFile writes them.
  std::string ReplyBytes() const;

  // --- attribute commands ---
  void S_LGrp(int32_t lgrp);
  void S_Lay(int32_t lay);
  void S_Col(int32_t col, int32_t mode);
  void S_Ltp(int32_t ltp, int32_t mode);
  void S_Wid(int32_t wid);
  void S_Mjs(int32_t mjs, double mw, double mh, double md, int32_t col, int32_t mode);
  void S_Mbs(int32_t mbs);
  void S_Font(const std::u16string& fnt);
  void S_PCol(int32_t col, int32_t mode);
  void S_SCol(int32_t col);
  void S_SColRGB(int32_t r, int32_t g, int32_t b);
  void S_Attr(int32_t att);
  void S_Attr(bool at1, bool at2, bool at3, bool at4, bool at5);
  void S_Attr(int32_t at1, int32_t at2, int32_t at3, int32_t at4, int32_t at5);

  // --- entity commands ---
  void S_Area();
  void S_Line(double x1, double y1, double x2, double y2);
  void S_PLineStart();
  void S_PLineEnd();
  void S_PLineSet(double px1, double py1, double px2, double py2);
  void S_PLineReset();
  void S_PLine();
  void S_Ten(double x, double y);
  void S_Mark(double x, double y, double bai, double ang, int32_t cod);
  void S_Circle(double x, double y, double r);
  void S_Arc(double x, double y, double r, double sa, double ea, double h, double ka);
  void S_Text(int32_t no, double x1, double y1, double x2, double y2, const std::u16string& m);
  void S_Dim(double lx1, double ly1, double lx2, double ly2, double tx1, double ty1, double tx2,
             double ty2, const std::u16string& m);
  void S_Solid2(double x1, double y1, double x2, double y2);
  void S_Solid3(double x1, double y1, double x2, double y2, double x3, double y3);
  void S_Solid4(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                double y4);
  void S_SolidC(double x, double y, double r, double h, double ka, double sa, double da, int32_t cod);
  void S_SolidD(double x, double y, double r, double h, double ka, double sa, double da, int32_t cod);
  void S_SolidO(double x, double y, double r, double h, double ka, double sa, double da, double ri);
  void S_SolidG(double x, double y, double r, double h, double ka, double sa, double da, double ri);

  // --- re-emitting the store ---
  void S_EntAll(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                int32_t a8);
  void S_EntAllp(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                 int32_t a8);

  // --- adding entities: attribute setters ---
  void A_LGrp(int32_t lgrp);
  void A_Lay(int32_t lay);
  void A_Col(int32_t col, int32_t mode);
  void A_Ltp(int32_t ltp, int32_t mode);
  void A_Wid(int32_t wid);
  void A_Mjs(int32_t mjs, double mw, double mh, double md, int32_t col, int32_t mode);
  void A_Mbs(int32_t mbs);
  void A_Font(const std::u16string& fnt);
  void A_PCol(int32_t col, int32_t mode);
  void A_SCol(int32_t col);
  void A_SColRGB(int32_t r, int32_t g, int32_t b);
  void A_Attr(int32_t att);

  // --- adding entities: adders (working attributes / explicit attributes) ---
  void A_Line(double ax1, double ay1, double ax2, double ay2);
  void A_Line(const TJwwEntAttr& at, double ax1, double ay1, double ax2, double ay2);
  void A_Ten(double ax, double ay);
  void A_Ten(const TJwwEntAttr& at, double ax, double ay);
  void A_Mark(double ax, double ay, double abai, double aang, int32_t acod);
  void A_Mark(const TJwwEntAttr& at, double ax, double ay, double abai, double aang, int32_t acod);
  void A_Circle(double ax, double ay, double ar);
  void A_Circle(const TJwwEntAttr& at, double ax, double ay, double ar);
  void A_Arc(double ax, double ay, double ar, double asa, double aea, double ah, double aka);
  void A_Arc(const TJwwEntAttr& at, double ax, double ay, double ar, double asa, double aea,
             double ah, double aka);
  void A_Text(int32_t ano, double ax1, double ay1, double ax2, double ay2, const std::u16string& am);
  void A_Text(const TJwwEntAttr& at, int32_t ano, double ax1, double ay1, double ax2, double ay2,
              const std::u16string& am);
  void A_Dim(double lx1, double ly1, double lx2, double ly2, double tx1, double ty1, double tx2,
             double ty2, const std::u16string& m);
  void A_Dim(const TJwwEntAttr& at, double lx1, double ly1, double lx2, double ly2, double tx1,
             double ty1, double tx2, double ty2, const std::u16string& m);
  void A_Solid2(double ax1, double ay1, double ax2, double ay2);
  void A_Solid2(const TJwwEntAttr& at, double ax1, double ay1, double ax2, double ay2);
  void A_Solid3(double ax1, double ay1, double ax2, double ay2, double ax3, double ay3);
  void A_Solid3(const TJwwEntAttr& at, double ax1, double ay1, double ax2, double ay2, double ax3,
                double ay3);
  void A_Solid4(double ax1, double ay1, double ax2, double ay2, double ax3, double ay3, double ax4,
                double ay4);
  void A_Solid4(const TJwwEntAttr& at, double ax1, double ay1, double ax2, double ay2, double ax3,
                double ay3, double ax4, double ay4);
  void A_SolidC(double ax, double ay, double ar, double ah, double aka, double asa, double ada,
                int32_t acod);
  void A_SolidC(const TJwwEntAttr& at, double ax, double ay, double ar, double ah, double aka,
                double asa, double ada, int32_t acod);
  void A_SolidD(double ax, double ay, double ar, double ah, double aka, double asa, double ada,
                int32_t acod);
  void A_SolidD(const TJwwEntAttr& at, double ax, double ay, double ar, double ah, double aka,
                double asa, double ada, int32_t acod);
  void A_SolidO(double ax, double ay, double ar, double ah, double aka, double asa, double ada,
                double ari);
  void A_SolidO(const TJwwEntAttr& at, double ax, double ay, double ar, double ah, double aka,
                double asa, double ada, double ari);
  void A_SolidG(double ax, double ay, double ar, double ah, double aka, double asa, double ada,
                double ari);
  void A_SolidG(const TJwwEntAttr& at, double ax, double ay, double ar, double ah, double aka,
                double asa, double ada, double ari);

  // --- public fields, in declaration order ---
  bool MojiCode = false;
  double Jikukaku = 0;
  std::u16string ZumenFile;
  std::array<double, kLayerGroups> LGrpScale{};
  double ZumenXsize = 0, ZumenYsize = 0;
  std::array<TJwwMojisyu, kTextKinds + 1> Mojisyu{};  // index 1..10; entry 0 unused
  std::array<int32_t, 356> RGB{};
  bool Zusun = false;
  double AreaX1 = 0, AreaY1 = 0, AreaX2 = 0, AreaY2 = 0;
  int32_t CurLGrp = 0, CurLay = 0;
  int32_t CurCol = 0, CurLtp = 0, CurWid = 0;
  int32_t CurMjs = 0;
  double CurMjsW = 0, CurMjsH = 0, CurMjsD = 0;
  int32_t CurMjsC = 0;
  std::u16string CurFont;
  std::vector<TJwwIndPoint> IPoints;
  int32_t IPointN = 0;
  bool WidF = false;
  std::vector<int32_t> LGrpStat;
  std::vector<std::u16string> LGrpName;
  std::vector<int32_t> LayStat;
  std::vector<std::u16string> LayName;

  int32_t EntN = 0;
  std::vector<TJwwEntNo> EntNo;
  int32_t EntLineN = 0;
  std::vector<TJwwEntLine> EntLine;
  TJwwEntLine EntSunLine;
  int32_t EntCircN = 0;
  std::vector<TJwwEntCircle> EntCirc;
  int32_t EntArcN = 0;
  std::vector<TJwwEntArc> EntArc;
  int32_t EntTextN = 0;
  std::vector<TJwwEntText> EntText;
  int32_t EntPntN = 0;
  std::vector<TJwwEntPnt> EntPnt;
  int32_t EntMarkN = 0;
  std::vector<TJwwEntMark> EntMark;
  int32_t EntDimN = 0;
  std::vector<TJwwEntDim> EntDim;
  int32_t EntBlkN = 0;
  std::vector<TJwwEntBlk> EntBlk;
  int32_t EntSld2N = 0;
  std::vector<TJwwEntSld2> EntSld2;
  int32_t EntSld3N = 0;
  std::vector<TJwwEntSld3> EntSld3;
  int32_t EntSld4N = 0;
  std::vector<TJwwEntSld4> EntSld4;
  int32_t EntSldCN = 0;
  std::vector<TJwwEntSldC> EntSldC;
  int32_t EntSldEN = 0;
  std::vector<TJwwEntSldC> EntSldE;
  int32_t EntSldON = 0;
  std::vector<TJwwEntSldD> EntSldO;
  int32_t EntSldGN = 0;
  std::vector<TJwwEntSldD> EntSldG;

  int32_t t_MemN = 0;
  TReplyLines t_Mem;  // used like std::vector<std::u16string>, held compactly
  int32_t t_PLineN = 0;
  std::vector<TJwwPLine> t_PLine;

  int32_t aCol = 0, aSCol = 0;

 private:
  friend struct TJGdataTestAccess;  // tests read and set the private state

  // Grows a list for a counter that has just been incremented to `count`:
  // when count mod 1000 = 1 the length becomes count + 999 (zero-filled).
  // A list shorter than its counter (a counter set by hand, or lists released
  // by DataFree) is grown to the end of the counter's block, so the new
  // record's slot always exists.
  template <class List>
  static void GrowList(List& list, int32_t count) {
    if (count % 1000 == 1) {
      list.resize(static_cast<size_t>(count) + 999);
    } else if (count > 0 && list.size() < static_cast<size_t>(count)) {
      list.resize((static_cast<size_t>(count) + 999) / 1000 * 1000);
    }
  }

  // --- reader internals (reader.cpp, entity_lines.cpp) ---
  void ReadTempLine(const std::u16string& line);
  friend class TJGReader;  // one reading pass: field table and the command table (read_rules.h)

  // --- reply internals (reply.cpp, attr_cmds.cpp, entity_cmds.cpp, reemit.cpp, adders.cpp) ---
  // Ranges of the reply's settings; values outside are sent and stored as 0.
  static constexpr int32_t kMaxWidth = 30000;      // line width
  static constexpr int32_t kMaxMbs = 8;            // "cc" text value
  static constexpr int32_t kMaxRGB = 16777215;     // packed solid colour
  static constexpr int32_t kMaxComponent = 255;    // one RGB component
  // Marker codes the host knows; others become the default marker.
  static constexpr int32_t kMinMarkCode = -7, kMaxMarkCode = 11, kDefaultMarkCode = -3;
  // Two points coincide when both coordinate differences are strictly below kEqualTol.
  static bool PointsCoincide(double x1, double y1, double x2, double y2);
  // A radius, ratio or vector component at most kEqualTol (in magnitude) counts as zero.
  static bool NearZero(double v);
  // The dimension label: `m`, or the line's length on a 1e-10 grid when `m` is blank.
  static std::u16string DimLabel(const std::u16string& m, double lx1, double ly1, double lx2,
                                 double ly2);
  void AppendLine(std::u16string_view s);  // SendMem
  void AppendAscii(std::string_view s);    // SendMem of a line of ASCII characters only
  // A command word and numbers, each after one blank (Dbl2Str), and an
  // integer after one blank when given (see TReplyLines::SetNumbers).
  void AppendNumbers(std::string_view word, std::initializer_list<double> values,
                     const int32_t* tail = nullptr);
  // Appends a caller's text to a reply line; CR, LF and NUL become blanks, so
  // the text cannot end its line early or cut the reply short.
  static void AppendText(std::u16string& line, const std::u16string& text);
  // Appends a text line: its command word and numbers, one blank, a double
  // quote and the caller's text (by AppendText).
  void AppendTextLine(std::u16string_view word, std::initializer_list<double> values,
                      const std::u16string& text);
  void S_EntDispatch(const TJwwEntNo& e, const EntOverrides& o);
  template <class T>
  T& AddEntity(std::vector<T>& list, int32_t& count, int32_t yn);
  void SetTextSettings(TJwwEntText& t);
  // Text kind of S_Mjs/A_Mjs: mode 1 converts `col`; a kind outside 0..10
  // becomes the drawing's, with the drawing's free size when that is 0.
  void ResolveMjs(int32_t& mjs, double& mw, double& mh, double& md, int32_t& col, int32_t mode);
  // Four-point solid with repeated corners: returns 4 (keep all), 3 (keep the
  // corners listed in `keep`, 0-based, in order) or 0 (nothing remains).
  static int ReduceSolid4(const double x[4], const double y[4], int keep[3]);
  int32_t ConvCol(int32_t col);
  int32_t ConvLtp(int32_t ltp);
  int32_t ColToRGB(int32_t col);
  // The per-kind emitters: the record at position `no` of the kind's list,
  // with the overrides its kind uses (reemit.cpp).
  void S_EntLine(int32_t no, const EntOverrides& o);
  void S_EntPLine(int32_t no, int32_t look, int32_t& run, const EntOverrides& o);
  void S_EntCircle(int32_t no, const EntOverrides& o);
  void S_EntArc(int32_t no, const EntOverrides& o);
  void S_EntText(int32_t no, const EntOverrides& o);
  void S_EntPnt(int32_t no, const EntOverrides& o);
  void S_EntMark(int32_t no, const EntOverrides& o);
  void S_EntDim(int32_t no, const EntOverrides& o);
  void S_EntSld2(int32_t no, const EntOverrides& o);
  void S_EntSld3(int32_t no, const EntOverrides& o);
  void S_EntSld4(int32_t no, const EntOverrides& o);
  void S_EntSldC(int32_t no, const EntOverrides& o);
  void S_EntSldD(int32_t no, const EntOverrides& o);
  void S_EntSldO(int32_t no, const EntOverrides& o);
  void S_EntSldG(int32_t no, const EntOverrides& o);

  // --- private state, grouped by who uses it; each default is given once, here ---
  // Force flags, one per host setting. While reading, a set flag means that
  // the next value of its kind is the file's first (and the host's current
  // setting); while writing the reply, that the next command of its kind is
  // written even when its value is unchanged. S_Init sets them all.
  struct ForceFlags {
    bool LGrp = true, Lay = true, Col = true, Ltp = true, Wid = true, Mjs = true, Mbs = true,
         Font = true, PCol = true, SCol = true;
  };
  // The working settings, one set that three users share in turn: the reader
  // keeps the entity being read in it, the attribute commands the values last
  // written to the reply, and the adders take it as the new entities'
  // attributes (so a setter can make the next reply command of its kind be
  // suppressed). S_Init returns it to these values.
  struct WorkingSettings {
    int32_t LGrp = 0, Lay = 0;
    int32_t Col = 1, Ltp = 1, Wid = 0;
    int32_t Mjs = 1;  // text kind, with the free size and colour below
    double MjsW = 2.0, MjsH = 2.0, MjsD = 0.0;
    int32_t MjsC = 1;
    int32_t Mbs = 0;  // "cc" value
    std::u16string Font = u"<\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF>";  // "<ＭＳ ゴシック>"
    int32_t PtCol = 1;
    int32_t SlCol = 0;  // solid RGB colour
  };
  // The next entity's numbered point and marks: set by the reader's state
  // lines (used up by each entity) and by A_Attr; S_Init keeps them.
  struct NextEntity {
    int32_t IPNo = 0;
    int32_t Attr = 0;
  };
  // What only the reader carries from line to line: the open groups.
  struct ReadGroups {
    int32_t CrvNo = 0;   // number of the last polyline opened
    bool CrvFl = false;  // inside a polyline
    bool DimFl = false;  // inside a dimension group
  };
  ForceFlags w_Flg;
  WorkingSettings w_Set;
  NextEntity w_Next;
  ReadGroups w_Read;
};
