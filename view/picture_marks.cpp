/*
 * Turns classified end moves into SVG text and finds the part of a drawing worth a closer picture.
 * SvgMarks maps the rows to pixels, keeps those within the area and, by how many remain, draws
 * octagons with dashed links or a shading of grid cells. The `shaded` flag it returns, with the
 * same `after`, is what SvgMarkLegend needs for its legend to match the marks. BusiestWindow
 * stands apart: it works in drawing units and needs no map.
 */
#include "view/picture_marks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "common/portable.h"

#include "view/view_text.h"

namespace view {
namespace {

// Sizes of the marks, pixels.
constexpr double kRingPx = 7;
constexpr double kDotPx = 2.5;
// Where an end was, on every picture.
constexpr const char* kWasColour = "#e0301e";
// Opacity of a shading cell: from kShadeBase up to kShadeMax for the fullest
// cell, by the logarithm of the ends in it, so the drawing shows through.
constexpr double kShadeBase = 0.2, kShadeMax = 0.7;

std::string F(double v) {
  char buf[32];
  const double r = std::round(v * 10) / 10;
  // A value such as -0.04 rounds to negative zero, which would print with a minus sign; the test
  // against 0 swaps in plain zero.
  const auto p = k418::ToChars(buf, buf + sizeof buf, r == 0 ? 0.0 : r, std::chars_format::fixed, 1);
  std::string s(buf, p.ptr);
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

// An opacity with two decimals.
std::string Opacity(double a) {
  char buf[16];
  const auto p = k418::ToChars(buf, buf + sizeof buf, a, std::chars_format::fixed, 2);
  return std::string(buf, p.ptr);
}

// A closed octagon of radius r: round enough at a few pixels, and far
// cheaper to draw by the thousand than true circles.
void Octagon(std::string& d, double x, double y, double r) {
  // The table serves for sines too: sin(k * 45°) is cos((k - 2) * 45°), hence index (k + 6) % 8.
  // For k = 2 that is kCos[0] = 1, the point (x, y + r).
  static const double kCos[8] = {1, 0.70710678, 0, -0.70710678, -1, -0.70710678, 0, 0.70710678};
  d += "M" + F(x + r) + " " + F(y);
  for (int k = 1; k < 8; ++k) d += "L" + F(x + r * kCos[k]) + " " + F(y + r * kCos[(k + 6) % 8]);
  d += "Z";
}

// Edges count as inside; a NaN coordinate fails the comparisons and is left out.
bool Inside(const PixelArea& a, double x, double y) {
  return x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2;
}

}  // namespace

MarksSvg SvgMarks(const std::vector<EndRow>& rows, const PictureMap& m, const PixelArea& area,
                  bool after) {
  MarksSvg out;
  std::vector<const EndRow*> in;
  for (const EndRow& r : rows) {
    const bool moved = IsMoved(r.cls);
    // An end left open is placed by its old position even with `after`; its new position is not
    // read.
    const double x = moved && after ? r.newX : r.oldX, y = moved && after ? r.newY : r.oldY;
    // Only the end that gets the ring is tested, so a link and its dot may reach outside the area.
    if (Inside(area, m.X(x), m.Y(y))) in.push_back(&r);
  }
  out.marks = in.size();
  if (in.empty()) return out;
  std::string& svg = out.svg;
  svg += "<g id=\"moved-ends\">\n";
  if (in.size() > kMaxRingMarks) {
    // Counts per cell and the cell's class.
    out.shaded = true;
    struct Cell {
      size_t n = 0;
      EndClass cls = EndClass::Rounding;
    };
    std::map<std::pair<long, long>, Cell> cells;
    for (const EndRow* r : in) {
      const bool moved = IsMoved(r->cls);
      const double x = m.X(moved && after ? r->newX : r->oldX), y = m.Y(moved && after ? r->newY : r->oldY);
      // Cells are counted from the area's corner: an end 13 px right of x1 falls in column
      // floor(13 / 6) = 2.
      Cell& c = cells[{static_cast<long>(std::floor((x - area.x1) / kShadeCellPx)),
                       static_cast<long>(std::floor((y - area.y1) / kShadeCellPx))}];
      // The first end sets the class outright, as the default Rounding only fills the field and
      // must not compete by rank.
      if (c.n == 0 || ClassRank(r->cls) > ClassRank(c.cls)) c.cls = r->cls;
      ++c.n;
    }
    // One path per colour and opacity step, so that thousands of cells stay a few elements.
    std::map<std::pair<int, int>, std::string> paths;
    size_t most = 1;
    for (const auto& [key, c] : cells) most = std::max(most, c.n);
    // Scaled so that the fullest cell gets exactly kShadeMax. With most = 7, log2(8) = 3 and per
    // is about 0.167, so a cell with one end gets about 0.37 and one with three about 0.53.
    const double per = (kShadeMax - kShadeBase) / std::log2(static_cast<double>(most) + 1);
    for (const auto& [key, c] : cells) {
      const double a = kShadeBase + per * std::log2(static_cast<double>(c.n) + 1);
      // Opacity is keyed in steps of 0.05, as an integer: 0.367 * 20 rounds to 7, written back
      // below as 0.35.
      std::string& d = paths[{static_cast<int>(c.cls), static_cast<int>(std::lround(a * 20))}];
      d += "M" + F(area.x1 + key.first * kShadeCellPx) + " " + F(area.y1 + key.second * kShadeCellPx) +
           "h" + F(kShadeCellPx) + "v" + F(kShadeCellPx) + "h-" + F(kShadeCellPx) + "Z";
    }
    for (const auto& [key, d] : paths)
      svg += "<path class=\"shade\" fill=\"" + std::string(ClassColour(static_cast<EndClass>(key.first))) + "\" fill-opacity=\"" +
             Opacity(key.second / 20.0) + "\" d=\"" + d + "\"/>\n";
  } else {
    std::string links, was;
    // Keyed by class, since a path has a single colour.
    std::map<int, std::string> went, open;
    for (const EndRow* r : in) {
      const double fx = m.X(r->oldX), fy = m.Y(r->oldY), tx = m.X(r->newX), ty = m.Y(r->newY);
      if (!IsMoved(r->cls)) {
        Octagon(open[static_cast<int>(r->cls)], fx, fy, kRingPx);
        continue;
      }
      links += "M" + F(fx) + " " + F(fy) + "L" + F(tx) + " " + F(ty);
      // The large ring goes to the end this picture is about, the small dot to the other one;
      // `after` swaps the two, here and in the styles below.
      Octagon(was, fx, fy, after ? kDotPx : kRingPx);
      Octagon(went[static_cast<int>(r->cls)], tx, ty, after ? kRingPx : kDotPx);
    }
    const std::string ring = "fill-opacity=\"0.12\" stroke-width=\"2\"";
    const std::string dot = "fill-opacity=\"0.9\" stroke-width=\"0.8\"";
    // Links come first, so that rings and dots are painted over them.
    if (!links.empty())
      svg += "<path class=\"link\" fill=\"none\" stroke=\"#555555\" stroke-width=\"1\" "
             "stroke-dasharray=\"2 2\" d=\"" + links + "\"/>\n";
    if (!was.empty())
      svg += std::string("<path class=\"was\" fill=\"") + kWasColour + "\" stroke=\"" + kWasColour + "\" " +
             (after ? dot : ring) + " d=\"" + was + "\"/>\n";
    for (const auto& [cls, d] : went)
      svg += std::string("<path class=\"went\" fill=\"") + ClassColour(static_cast<EndClass>(cls)) + "\" stroke=\"" +
             ClassColour(static_cast<EndClass>(cls)) + "\" " + (after ? ring : dot) + " d=\"" + d + "\"/>\n";
    for (const auto& [cls, d] : open)
      svg += std::string("<path class=\"open\" fill=\"none\" stroke=\"") + ClassColour(static_cast<EndClass>(cls)) +
             "\" stroke-width=\"2\" stroke-dasharray=\"3 2\" d=\"" + d + "\"/>\n";
  }
  svg += "</g>\n";
  return out;
}

std::string SvgMarkLegend(const std::vector<EndRow>& rows, double x, double y, bool after,
                          bool shaded) {
  size_t count[kEndClassCount] = {};
  // Counts the rows passed in, without regard to an area, so a class with no mark on the picture
  // still gets an entry.
  for (const EndRow& r : rows) ++count[static_cast<int>(r.cls)];
  std::string svg = "<g id=\"legend\" font-family=\"" + HtmlEscape(kFontFamily) + "\" font-size=\"13\">\n";
  auto entry = [&](const char* colour, double opacity, const std::string& text, bool dashed) {
    svg += "<circle cx=\"" + F(x) + "\" cy=\"" + F(y) + "\" r=\"" + F(kRingPx) + "\" fill=\"" + colour +
           "\" fill-opacity=\"" + Opacity(opacity) + "\" stroke=\"" + colour + "\" stroke-width=\"2\"" +
           (dashed ? " stroke-dasharray=\"3 2\"" : "") + "/>";
    svg += "<text x=\"" + F(x + 12) + "\" y=\"" + F(y + 4.5) + "\">" + HtmlEscape(text) + "</text>\n";
    // Moves x on by an estimated 7.2 px per byte of text plus room for the circle and a gap: "end
    // before" takes 24 + 72 = 96 px.
    x += 24 + 7.2 * static_cast<double>(text.size());
  };
  if (shaded) {
    const std::string text = std::string("shading: where ends ") + (after ? "went" : "were") +
                             ", darker with more; colours:";
    svg += "<text x=\"" + F(x) + "\" y=\"" + F(y + 4.5) + "\">" + text + "</text>\n";
    x += 20 + 7.2 * static_cast<double>(text.size());
  } else {
    entry(kWasColour, after ? 0.9 : 0.12, "end before", false);
  }
  for (int i = 0; i < kEndClassCount; ++i) {
    const auto c = static_cast<EndClass>(i);
    if (count[i] == 0) continue;
    entry(ClassColour(c), IsMoved(c) ? 0.12 : 0, EndClassName(c), !IsMoved(c));
  }
  svg += "</g>\n";
  return svg;
}

// Candidate squares start at multiples of half the side, so the result is the best on that grid,
// not among all positions.
std::optional<Window> BusiestWindow(const std::vector<EndRow>& rows, double side) {
  // Written as a negation so that NaN is refused along with zero and negative sides.
  if (!(side > 0) || !std::isfinite(side)) return std::nullopt;
  // Counts in cells of half the side; the best 2 x 2 block is the window.
  const double cell = side / 2;
  // The first pass leaves out moves by rounding; the second, reached only if the first found
  // nothing, counts those alone.
  for (bool withRounding : {false, true}) {
    std::map<std::pair<int64_t, int64_t>, size_t> counts;
    for (const EndRow& r : rows) {
      if (!IsMoved(r.cls) || (r.cls == EndClass::Rounding) != withRounding) continue;
      // Floor, not a plain cast, which would merge the cells on both sides of zero: with cells of
      // 5, -2 belongs to cell -1.
      ++counts[{static_cast<int64_t>(std::floor(r.newX / cell)), static_cast<int64_t>(std::floor(r.newY / cell))}];
    }
    if (counts.empty()) continue;
    size_t best = 0;
    int64_t bx = 0, by = 0;
    // A block that holds any end contains an occupied cell, so trying the four blocks around each
    // occupied cell misses none.
    for (const auto& [k, n] : counts) {
      // Blocks whose lower-left cell is (gx - 1 .. gx, gy - 1 .. gy) hold this cell;
      // the first best block in the map's order wins.
      for (int64_t ox = k.first - 1; ox <= k.first; ++ox)
        for (int64_t oy = k.second - 1; oy <= k.second; ++oy) {
          size_t sum = 0;
          for (int64_t a = 0; a < 2; ++a)
            for (int64_t b = 0; b < 2; ++b) {
              // Looked up with find because operator[] would insert empty cells into the map being
              // iterated.
              const auto it = counts.find({ox + a, oy + b});
              if (it != counts.end()) sum += it->second;
            }
          if (sum > best) {
            best = sum;
            bx = ox;
            by = oy;
          }
        }
    }
    Window w;
    w.x1 = static_cast<double>(bx) * cell;
    w.y1 = static_cast<double>(by) * cell;
    // The far edges are not part of the count: an end exactly on x2 or y2 falls in the next cell.
    w.x2 = w.x1 + side;
    w.y2 = w.y1 + side;
    w.moves = best;
    return w;
  }
  return std::nullopt;
}

}  // namespace view
