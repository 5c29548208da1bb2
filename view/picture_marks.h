// The marks of a corner run on a picture (SVG, in pixels): where each moved
// end was and where it went, coloured by its class, and the ends left open.
// Marks keep their size in pixels at every scale; where more marks fall on a
// picture than rings can show apart, the picture gets a density shading
// instead (cells of a few pixels, darker with more ends, in the colour of
// the rarest class among them). Also: which part of a drawing holds the most
// moves, for a picture zoomed on it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "view/move_report.h"

namespace view {

// The font list of every text of the pictures and the page: the CJK faces
// cover Japanese, Chinese and Korean alike; IPAGothic, then any sans-serif
// face, where they are not installed.
inline constexpr const char* kFontFamily =
    "'Noto Sans CJK JP', 'Noto Sans CJK SC', 'Noto Sans CJK KR', IPAGothic, sans-serif";

// Above this many marks on a picture, the marks become a shading.
inline constexpr size_t kMaxRingMarks = 400;
// Side of a shading cell, pixels.
inline constexpr double kShadeCellPx = 6;

// Drawing units -> picture pixels: uniform scale s, y upwards; (vx1, vy2) is
// the drawing point at the pixel (ox, oy).
struct PictureMap {
  double s = 1, ox = 0, oy = 0, vx1 = 0, vy2 = 0;
  double X(double x) const { return ox + (x - vx1) * s; }
  double Y(double y) const { return oy + (vy2 - y) * s; }
};

// The part of the picture the drawing occupies, pixels.
struct PixelArea {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct MarksSvg {
  std::string svg;       // the <g id="moved-ends"> group
  size_t marks = 0;      // rows marked within the area
  bool shaded = false;   // drawn as a shading
};
// The marks of every row inside `area`; `after` puts the ring where the end
// went (else where it was).
MarksSvg SvgMarks(const std::vector<EndRow>& rows, const PictureMap& m, const PixelArea& area,
                  bool after);
// The legend of the marks, its left end at (x, y): the classes present.
std::string SvgMarkLegend(const std::vector<EndRow>& rows, double x, double y, bool after,
                          bool shaded);

// A square of the drawing, in drawing units, and the moved ends inside it.
struct Window {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  size_t moves = 0;
};
// The square of side `side` with the most moved ends (moves by rounding count
// only where there is no other); none without moved ends.
std::optional<Window> BusiestWindow(const std::vector<EndRow>& rows, double side);

}  // namespace view
