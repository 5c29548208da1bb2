#include "tools/host_picture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "common/MyFunc.h"
#include "exchange/kinds.h"
#include "tools/host_colors.h"
#include "tools/host_geometry.h"
#include "tools/host_process.h"
#include "tools/host_text.h"
#include "view/picture_marks.h"

namespace host {
namespace {

// Page layout, in pixels.
constexpr int kHeaderHeight = 60;
constexpr int kFooterHeight = 56;
constexpr int kMargin = 20;
// Longest path data of one element, in characters.
constexpr size_t kMaxPathChars = 200000;
// Room around the drawing, as a part of its larger extent.
constexpr double kViewPadding = 0.02;
// Decimals of picture coordinates (a tenth of a pixel).
constexpr int kCoordDecimals = 1;
// Texts smaller than this on the page cannot be read and are left out.
constexpr double kMinTextPx = 1.5;
// The length the scale bar aims at on the page.
constexpr double kScaleBarPx = 200;
// Every text's font list, escaped for an attribute.
const std::string kFont = XmlEscape(view::kFontFamily);

// Drawing coordinates -> page coordinates: uniform scale, y upwards.
struct Mapping {
  double s = 1, ox = 0, oy = 0, vx1 = 0, vy2 = 0;
  double X(double x) const { return ox + (x - vx1) * s; }
  double Y(double y) const { return oy + (vy2 - y) * s; }
};

Mapping Fit(const Bounds& view, const PictureOptions& options) {
  Bounds v = view;
  if (v.empty) v = Rect(0, 0, 1, 1);
  // A little room around the drawing, so that marks at its edge show whole.
  const double pad = std::max(v.Width(), v.Height()) * kViewPadding;
  v.x1 -= pad;
  v.x2 += pad;
  v.y1 -= pad;
  v.y2 += pad;
  double w = v.Width(), h = v.Height();
  const double minExtent = std::max({w, h, 1e-9}) * 1e-3;
  if (w < minExtent) {
    v.x1 -= minExtent / 2;
    v.x2 += minExtent / 2;
    w = v.Width();
  }
  if (h < minExtent) {
    v.y1 -= minExtent / 2;
    v.y2 += minExtent / 2;
    h = v.Height();
  }
  const double areaW = options.width - 2 * kMargin;
  const double areaH = options.height - kHeaderHeight - kFooterHeight - 2 * kMargin;
  Mapping m;
  m.s = std::min(areaW / w, areaH / h);
  m.vx1 = v.x1;
  m.vy2 = v.y2;
  m.ox = kMargin + (areaW - w * m.s) / 2;
  m.oy = kHeaderHeight + kMargin + (areaH - h * m.s) / 2;
  return m;
}

std::string F(double v) { return Fixed(v, kCoordDecimals); }

// Dash pattern of a host line type (1 is solid).
const char* Dash(int32_t ltp) {
  switch (ltp) {
    case 0:
    case 1: return "";
    case 2: return "6 3";
    case 3: return "10 3";
    case 4: return "2 2";
    case 5: return "10 3 2 3";
    case 6: return "10 3 2 3 2 3";
    case 7: return "6 3 2 3";
    case 8: return "14 4 2 4";
    case 9: return "14 4 2 4 2 4";
    default: return "6 3";
  }
}

// Path data of one style, cut into elements of at most about kMaxPathChars
// at subpath starts: the SVG reader refuses overly long attribute values.
class PathData {
 public:
  void operator+=(const std::string& s) { parts_.back() += s; }
  void NewSubpath() {
    if (parts_.back().size() > kMaxPathChars) parts_.emplace_back();
  }
  // One <path> element a part, each with the same attributes.
  void Write(std::string& svg, const std::string& attributes) const {
    for (const std::string& d : parts_)
      if (!d.empty()) svg += "<path " + attributes + " d=\"" + d + "\"/>\n";
  }

 private:
  std::vector<std::string> parts_{1};
};

// Path data collected per stroke style, so that a large drawing is a few
// long paths rather than one element per entity.
class StrokeBatches {
 public:
  PathData& For(int32_t col, int32_t ltp, double widthPx = 1) {
    return paths_[Key{PenRgb(col), Dash(ltp), widthPx}];
  }
  void Write(std::string& svg) const {
    for (const auto& [k, d] : paths_) {
      std::string attributes =
          "fill=\"none\" stroke=\"" + CssColor(k.rgb) + "\" stroke-width=\"" + Fixed(k.width, 2) + "\"";
      if (*k.dash) attributes += std::string(" stroke-dasharray=\"") + k.dash + "\"";
      d.Write(svg, attributes);
    }
  }

 private:
  struct Key {
    int32_t rgb;
    const char* dash;
    double width;
    bool operator<(const Key& o) const {
      if (rgb != o.rgb) return rgb < o.rgb;
      if (width != o.width) return width < o.width;
      return std::string_view(dash) < std::string_view(o.dash);
    }
  };
  std::map<Key, PathData> paths_;
};

// Starts a subpath; a new element may begin here unless the subpath belongs
// to the shape before it (a ring's hole).
void MoveTo(PathData& d, double x, double y, bool mayCut = true) {
  if (mayCut) d.NewSubpath();
  d += "M" + F(x) + " " + F(y);
}
void LineTo(PathData& d, double x, double y) { d += "L" + F(x) + " " + F(y); }

// An elliptic arc (or the whole ellipse) as a subpath of its own.
void EllipsePath(PathData& d, const Mapping& m, const Ellipse& el, const ArcSweep& sw,
                 bool mayCut = true) {
  const double rx = std::fabs(el.r) * m.s, ry = std::fabs(el.r * el.he) * m.s;
  if (!(rx > 0) || !(ry > 0)) return;
  // Counter-clockwise in the drawing stays counter-clockwise on the page,
  // which is SVG's negative sweep (its y runs down); a negative axis ratio
  // mirrors the ellipse.
  const bool ccw = (el.he >= 0) == (el.r >= 0);
  const std::string head = "A" + F(rx) + " " + F(ry) + " " + Fixed(-el.ka, 4) + " ";
  const int pieces = sw.span > kPi ? 2 : 1;  // a full turn needs two arcs
  double x, y;
  el.At(sw.start, x, y);
  MoveTo(d, m.X(x), m.Y(y), mayCut);
  for (int k = 1; k <= pieces; ++k) {
    el.At(sw.start + sw.span * k / pieces, x, y);
    d += head + "0 " + (ccw ? "0 " : "1 ") + F(m.X(x)) + " " + F(m.Y(y));
  }
}

void TextElement(std::string& svg, const TJGdata& d, const TJwwEntText& t, const Mapping& m) {
  const TextPlacement p = PlaceText(d, t);
  const double px = p.height * m.s;
  if (px < kMinTextPx || t.st.empty()) return;
  const double deg = std::atan2(p.uy, p.ux) * 180 / kPi;
  svg += "<text transform=\"translate(" + F(m.X(p.x)) + " " + F(m.Y(p.y)) + ")";
  if (std::fabs(deg) > 1e-9) svg += " rotate(" + Fixed(-deg, 3) + ")";
  svg += "\" font-size=\"" + F(px) + "\" fill=\"" + CssColor(PenRgb(t.att.Col)) + "\">" +
         XmlEscape(U8(t.st)) + "</text>\n";
}

int32_t SolidRgb(const TJwwEntAttr& att, int32_t color) {
  return att.Col == kSolidPen ? color : PenRgb(att.Col);
}

// Round solids: a full ellipse, or the sector from sa over da degrees; with
// an inner radius a ring.
void RoundSolid(PathData& d, const Mapping& m, double cx, double cy, double r, double he,
                double ka, double sa, double da, double inner) {
  const bool full = std::fabs(da) <= kEqualTol || std::fabs(da) >= 360;
  ArcSweep sw;
  if (full) {
    sw = ArcSweepOf(0, 0);
  } else {
    const double a = da > 0 ? sa : sa + da;
    sw = ArcSweepOf(a, a + std::fabs(da));
  }
  const Ellipse outer{cx, cy, r, he, ka};
  EllipsePath(d, m, outer, sw);
  if (inner > 0) {
    const Ellipse in{cx, cy, inner, he, ka};
    if (full) {
      EllipsePath(d, m, in, sw, false);
    } else {
      // Back along the inner arc to close the ring sector.
      double x, y;
      in.At(sw.start + sw.span, x, y);
      LineTo(d, m.X(x), m.Y(y));
      const double rx = std::fabs(inner) * m.s, ry = std::fabs(inner * he) * m.s;
      const int pieces = sw.span > kPi ? 2 : 1;
      for (int k = pieces - 1; k >= 0; --k) {
        in.At(sw.start + sw.span * k / pieces, x, y);
        d += "A" + F(rx) + " " + F(ry) + " " + Fixed(-ka, 4) + " 0 " + (he >= 0 ? "1 " : "0 ") +
             F(m.X(x)) + " " + F(m.Y(y));
      }
    }
  } else if (!full) {
    LineTo(d, m.X(cx), m.Y(cy));
  }
  d += "Z";
}

// What the entities are drawn into: strokes batched by style, solid fills
// by colour (rings with the even-odd rule), and the text elements.
struct Layers {
  const TJGdata& d;
  const Mapping& m;
  StrokeBatches strokes;
  std::map<int32_t, PathData> fills, evenOddFills;
  std::string texts;
};

// One entity of each kind.
void Draw(Layers& g, LineKind, const TJwwEntLine& l) {
  PathData& p = g.strokes.For(l.att.Col, l.att.Ltp);
  MoveTo(p, g.m.X(l.x1), g.m.Y(l.y1));
  LineTo(p, g.m.X(l.x2), g.m.Y(l.y2));
}

void Draw(Layers& g, CircleKind, const TJwwEntCircle& c) {
  EllipsePath(g.strokes.For(c.att.Col, c.att.Ltp), g.m, Ellipse{c.cx, c.cy, c.cr, 1, 0},
              ArcSweepOf(0, 0));
}

void Draw(Layers& g, ArcKind, const TJwwEntArc& a) {
  EllipsePath(g.strokes.For(a.att.Col, a.att.Ltp), g.m, Ellipse{a.cx, a.cy, a.cr, a.he, a.ka},
              ArcSweepOf(a.sa, a.ea));
}

void Draw(Layers& g, TextKind, const TJwwEntText& t) { TextElement(g.texts, g.d, t, g.m); }

void Draw(Layers& g, PointKind, const TJwwEntPnt& p) {
  PathData& s = g.strokes.For(p.att.Col, 1);
  const double x = g.m.X(p.px), y = g.m.Y(p.py);
  MoveTo(s, x - 2, y - 2);
  LineTo(s, x + 2, y + 2);
  MoveTo(s, x - 2, y + 2);
  LineTo(s, x + 2, y - 2);
}

void Draw(Layers& g, MarkerKind, const TJwwEntMark& p) {
  const double x = g.m.X(p.px), y = g.m.Y(p.py);
  PathData& s = g.strokes.For(p.att.Col, 1);
  MoveTo(s, x - 3, y);
  s += "a3 3 0 1 0 6 0a3 3 0 1 0 -6 0";
}

void Draw(Layers& g, DimensionKind, const TJwwEntDim& dm) {
  PathData& s = g.strokes.For(dm.lin.att.Col, dm.lin.att.Ltp);
  const double x1 = g.m.X(dm.lin.x1), y1 = g.m.Y(dm.lin.y1);
  const double x2 = g.m.X(dm.lin.x2), y2 = g.m.Y(dm.lin.y2);
  MoveTo(s, x1, y1);
  LineTo(s, x2, y2);
  for (const auto& [x, y] : {std::pair{x1, y1}, std::pair{x2, y2}}) {
    MoveTo(s, x - 3, y + 3);  // the dimension's end ticks
    LineTo(s, x + 3, y - 3);
  }
  TextElement(g.texts, g.d, dm.txt, g.m);
}

void Draw(Layers& g, BlockKind, const TJwwEntBlk& b) {
  PathData& s = g.strokes.For(b.att.Col, 1);
  const double x = g.m.X(b.px), y = g.m.Y(b.py);
  MoveTo(s, x - 3, y - 3);
  s += "h6v6h-6Z";
}

// A two-point solid is a wide band along its two points.
void Draw(Layers& g, Solid2Kind, const TJwwEntSld2& s) {
  PathData& band = g.fills[SolidRgb(s.att, s.Color)];
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (len <= kEqualTol) return;
  const double half = 1.5 / g.m.s;  // three pixels wide
  const double nx = -dy / len * half, ny = dx / len * half;
  MoveTo(band, g.m.X(s.x1 + nx), g.m.Y(s.y1 + ny));
  LineTo(band, g.m.X(s.x2 + nx), g.m.Y(s.y2 + ny));
  LineTo(band, g.m.X(s.x2 - nx), g.m.Y(s.y2 - ny));
  LineTo(band, g.m.X(s.x1 - nx), g.m.Y(s.y1 - ny));
  band += "Z";
}

void Draw(Layers& g, Solid3Kind, const TJwwEntSld3& s) {
  PathData& p = g.fills[SolidRgb(s.att, s.Color)];
  MoveTo(p, g.m.X(s.x1), g.m.Y(s.y1));
  LineTo(p, g.m.X(s.x2), g.m.Y(s.y2));
  LineTo(p, g.m.X(s.x3), g.m.Y(s.y3));
  p += "Z";
}

void Draw(Layers& g, Solid4Kind, const TJwwEntSld4& s) {
  PathData& p = g.fills[SolidRgb(s.att, s.Color)];
  MoveTo(p, g.m.X(s.x1), g.m.Y(s.y1));
  LineTo(p, g.m.X(s.x2), g.m.Y(s.y2));
  LineTo(p, g.m.X(s.x3), g.m.Y(s.y3));
  LineTo(p, g.m.X(s.x4), g.m.Y(s.y4));
  p += "Z";
}

// "sc" and "se": a full ellipse or a sector.
template <class Kind>
void Draw(Layers& g, Kind, const TJwwEntSldC& s) {
  RoundSolid(g.fills[SolidRgb(s.att, s.Color)], g.m, s.cx, s.cy, s.cr, s.he, s.ka, s.sa, s.da, 0);
}

// "so" and "sg": a ring or a ring sector.
template <class Kind>
void Draw(Layers& g, Kind, const TJwwEntSldD& s) {
  RoundSolid(g.evenOddFills[SolidRgb(s.att, s.Color)], g.m, s.cx, s.cy, s.cr, s.he, s.ka, s.sa,
             s.da, s.ri);
}

void Entities(std::string& svg, const TJGdata& d, const Mapping& m) {
  Layers g{d, m, {}, {}, {}, {}};
  for (int32_t n = 0; n < d.EntN; ++n) {
    VisitEntity(d, d.EntNo[static_cast<size_t>(n)],
                [&g](auto kind, const auto& record) { Draw(g, kind, record); });
  }
  svg += "<g id=\"solids\">\n";
  for (const auto& [rgb, p] : g.fills) p.Write(svg, "fill=\"" + CssColor(rgb) + "\"");
  for (const auto& [rgb, p] : g.evenOddFills)
    p.Write(svg, "fill=\"" + CssColor(rgb) + "\" fill-rule=\"evenodd\"");
  svg += "</g>\n<g id=\"strokes\" stroke-linecap=\"round\">\n";
  g.strokes.Write(svg);
  svg += "</g>\n<g id=\"texts\" font-family=\"" + kFont + "\">\n" + g.texts + "</g>\n";
}

// A round length near `target`: 1, 2 or 5 times a power of ten.
double NiceLength(double target) {
  if (!(target > 0) || !std::isfinite(target)) return 1;
  const double p = std::pow(10.0, std::floor(std::log10(target)));
  for (double f : {5.0, 2.0, 1.0})
    if (f * p <= target) return f * p;
  return p;
}

void Footer(std::string& svg, const Mapping& m, const PictureOptions& options) {
  const double len = NiceLength(kScaleBarPx / m.s);
  const double px = len * m.s;
  const double x0 = kMargin, y0 = options.height - kFooterHeight / 2.0;
  svg += "<g id=\"scale-bar\" font-family=\"" + kFont + "\" font-size=\"13\">\n";
  for (int k = 0; k < 4; ++k)
    svg += "<rect x=\"" + F(x0 + px * k / 4) + "\" y=\"" + F(y0) + "\" width=\"" + F(px / 4) +
           "\" height=\"6\" fill=\"" + (k % 2 ? "#ffffff" : "#222222") +
           "\" stroke=\"#222222\" stroke-width=\"1\"/>";
  svg += "\n<text x=\"" + F(x0) + "\" y=\"" + F(y0 - 5) + "\">0</text>";
  svg += "<text x=\"" + F(x0 + px) + "\" y=\"" + F(y0 - 5) + "\" text-anchor=\"middle\">" +
         XmlEscape(Num(len)) + "</text>";
  svg += "<text x=\"" + F(x0 + px + 40) + "\" y=\"" + F(y0 + 7) + "\" fill=\"#555555\">" +
         std::string(options.paperUnits ? "mm on paper" : "drawing units") + "</text>\n</g>\n";
}

}  // namespace

std::string RenderSvg(const TJGdata& d, const std::vector<view::EndRow>& rows,
                      const PictureOptions& options) {
  const Mapping m = Fit(options.view, options);
  std::string svg;
  svg.reserve(static_cast<size_t>(d.EntN) * 40 + 4096);
  const std::string w = std::to_string(options.width), h = std::to_string(options.height);
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
         "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
  svg += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";
  svg += "<g id=\"header\" font-family=\"" + kFont + "\">\n<text x=\"" + F(kMargin) +
         "\" y=\"26\" font-size=\"20\" font-weight=\"bold\">" + XmlEscape(options.title) + "</text>\n";
  svg += "<text x=\"" + F(kMargin) + "\" y=\"48\" font-size=\"14\" fill=\"#444444\">" +
         XmlEscape(options.note) + "</text>\n</g>\n";
  svg += "<rect x=\"" + F(kMargin / 2.0) + "\" y=\"" + F(kHeaderHeight + kMargin / 2.0) +
         "\" width=\"" + F(options.width - kMargin) + "\" height=\"" +
         F(options.height - kHeaderHeight - kFooterHeight - kMargin) +
         "\" fill=\"none\" stroke=\"#dddddd\"/>\n";
  // The drawing and its marks stay inside the frame, also on a zoomed page.
  svg += "<clipPath id=\"sheet\"><rect x=\"" + F(kMargin / 2.0) + "\" y=\"" +
         F(kHeaderHeight + kMargin / 2.0) + "\" width=\"" + F(options.width - kMargin) +
         "\" height=\"" + F(options.height - kHeaderHeight - kFooterHeight - kMargin) +
         "\"/></clipPath>\n<g clip-path=\"url(#sheet)\">\n";
  Entities(svg, d, m);
  if (options.window) {
    const Bounds& b = *options.window;
    svg += "<rect id=\"selection-window\" x=\"" + F(m.X(b.x1)) + "\" y=\"" + F(m.Y(b.y2)) +
           "\" width=\"" + F(b.Width() * m.s) + "\" height=\"" + F(b.Height() * m.s) +
           "\" fill=\"none\" stroke=\"#3366cc\" stroke-dasharray=\"8 4\"/>\n";
  }
  view::PictureMap pm;
  pm.s = m.s;
  pm.ox = m.ox;
  pm.oy = m.oy;
  pm.vx1 = m.vx1;
  pm.vy2 = m.vy2;
  const view::PixelArea area{kMargin / 2.0, kHeaderHeight + kMargin / 2.0,
                             options.width - kMargin / 2.0,
                             static_cast<double>(options.height - kFooterHeight) - kMargin / 2.0};
  const bool after = options.side == PictureSide::After;
  const view::MarksSvg marks = view::SvgMarks(rows, pm, area, after);
  svg += marks.svg;
  svg += "</g>\n";
  Footer(svg, m, options);
  if (marks.marks > 0)
    svg += view::SvgMarkLegend(rows, options.width * 0.32, options.height - kFooterHeight / 2.0, after,
                               marks.shaded);
  svg += "</svg>\n";
  return svg;
}

std::vector<view::EndRow> RowsOf(const std::vector<MovedEnd>& moved) {
  std::vector<view::EndRow> rows;
  rows.reserve(moved.size());
  for (const MovedEnd& e : moved) {
    view::EndRow r;
    r.line = e.line;
    r.end = static_cast<int8_t>(e.side - 1);
    r.oldX = e.fromX;
    r.oldY = e.fromY;
    r.newX = e.toX;
    r.newY = e.toY;
    r.dist = e.distance;
    r.cls = view::EndClass::Unknown;
    rows.push_back(r);
  }
  return rows;
}

bool SvgToPng(const std::filesystem::path& svg, const std::filesystem::path& png,
              std::string& error) {
  ProcessRequest request;
  request.argv = {"rsvg-convert", "--format=png", "--output=" + png.string(), svg.string()};
  request.captureStderr = true;
  const ProcessResult r = RunProcess(request);
  if (!r.Succeeded()) {
    error = "rsvg-convert " + r.Describe() + (r.err.empty() ? "" : ": " + r.err);
    return false;
  }
  return true;
}

}  // namespace host
