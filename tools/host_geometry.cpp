/*
 * Turns arc, ellipse and text records into the numbers the picture is drawn from. Angles arrive in
 * degrees and become radians here; the start and span from ArcSweepOf serve as the parameter t of
 * Ellipse::At. PlaceText works apart from these, on a text record and the drawing's scale
 * settings.
 */
#include "tools/host_geometry.h"

#include <cmath>

#include "common/MyFunc.h"
#include "corner/literal_rule.h"

namespace host {
namespace {

// A text vector whose length is within this of 1 is a unit direction.
constexpr double kUnitVectorTol = 1e-9;

bool HalfWidth(char16_t c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0xFF61 && c <= 0xFF9F); }

}  // namespace

ArcSweep ArcSweepOf(double saDeg, double eaDeg) {
  // The literal rule's range, as in the tool.
  double s = 0, span = 0;
  ArcSweep sw;
  corner::ArcRange(saDeg, eaDeg, s, span, &sw.full);
  sw.start = s * kPi / 180;
  sw.span = span * kPi / 180;
  return sw;
}

void Ellipse::At(double t, double& x, double& y) const {
  const double k = ka * kPi / 180;
  const double lx = r * std::cos(t), ly = r * he * std::sin(t);
  x = cx + lx * std::cos(k) - ly * std::sin(k);
  y = cy + lx * std::sin(k) + ly * std::cos(k);
}

// Setting the derivative of x or y in At to zero gives tan t = -he tan k or he / tan k; each has a
// second solution half a turn on.
std::array<double, 4> Ellipse::ExtremeParams() const {
  const double k = ka * kPi / 180;
  const double tx = std::atan2(-he * std::sin(k), std::cos(k));
  const double ty = std::atan2(he * std::cos(k), std::sin(k));
  return {tx, tx + kPi, ty, ty + kPi};
}

TextPlacement PlaceText(const TJGdata& d, const TJwwEntText& t) {
  TextPlacement p;
  p.x = t.x1;
  p.y = t.y1;
  const double len = std::sqrt(t.x2 * t.x2 + t.y2 * t.y2);
  // A zero vector has no direction, so the default (1, 0) stays.
  if (len > kEqualTol) {
    p.ux = t.x2 / len;
    p.uy = t.y2 / len;
  }
  double unitScale = 1;
  if (!d.Zusun && t.att.LGrp >= 0 && t.att.LGrp < 16)
    unitScale = d.LGrpScale[static_cast<size_t>(t.att.LGrp)];
  if (!(unitScale > 0)) unitScale = 1;

  double paperLength = 0;
  int count = 0;
  for (size_t i = 0; i < t.st.size(); ++i) {
    const char16_t c = t.st[i];
    // A surrogate pair counts once, at full width.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < t.st.size()) ++i;  // one character
    paperLength += HalfWidth(c) ? t.mw / 2 : t.mw;
    ++count;
  }
  if (count > 1) paperLength += t.md * (count - 1);

  // With mw 4, md 1 and mh 4, two half-width characters and a full-width one measure 2 + 2 + 4 + 2
  // = 10; a vector of length 20 then gives height 8.
  if (len > kEqualTol && std::fabs(len - 1) > kUnitVectorTol && paperLength > kEqualTol) {
    p.length = len;
    p.height = t.mh * len / paperLength;
  } else {
    p.height = t.mh * unitScale;
    p.length = paperLength * unitScale;
  }
  // The negated test also turns NaN into 0, which TextElement leaves out as too small; NaN itself
  // would pass its size check.
  if (!(p.height > 0)) p.height = 0;
  return p;
}

}  // namespace host
