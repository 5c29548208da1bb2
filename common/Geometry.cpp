// Plane geometry on doubles. Every formula is evaluated in the order it is
// written (left to right, no fused multiply-add) so results are bit-exact.
#include <cmath>

#include "common/MyFunc.h"
#include "math/exact_math.h"

namespace {

// sin, cos and atan2 are the correctly rounded ones on every target: C
// libraries round them differently (glibc misrounds about one argument in a
// thousand, mingw-w64 uses the x87 unit), and the reply's digits must not
// depend on the platform. The other functions used here (sqrt, fmod, trunc,
// fabs) are exact or correctly rounded by IEEE 754 everywhere.
using math::ExactAtan2;
using math::ExactCos;
using math::ExactSin;

// Step of the grid that the discriminant of a line-circle intersection is
// rounded to, so near-tangent lines count as touching.
constexpr double kDiscGrid = kEqualTol;
// A full turn in degrees, for NormDeg.
constexpr double kFullTurnDeg = 360.0;

}  // namespace

double RotX(double x, double y, double cx, double cy, double a) {
  return cx + ExactCos(a) * (x - cx) - ExactSin(a) * (y - cy);
}

double RotY(double x, double y, double cx, double cy, double a) {
  return cy + ExactSin(a) * (x - cx) + ExactCos(a) * (y - cy);
}

void RotPointDeg(double x, double y, double cx, double cy, double a, double& ox, double& oy) {
  const double rad = a * kRadPerDeg;
  ox = RotX(x, y, cx, cy, rad);
  oy = RotY(x, y, cx, cy, rad);
}

double VecAngle(double dx, double dy) {
  if (std::fabs(dx) < kZeroVecTol && std::fabs(dy) < kZeroVecTol) return 0;
  double a = ExactAtan2(dy, dx);
  if (SameVal(a, 0)) return 0;
  if (a < 0) a += kFullTurn;
  return a;
}

double VecAngleDeg(double dx, double dy) { return VecAngle(dx, dy) / kRadPerDeg; }

double NormDeg(double d) {
  // fmod is exact, and while |d| >= 360 each step of the loops below is exact
  // too, so reducing first gives the loops' result without their running
  // time (they would never end for huge values). NaN and infinities come out
  // as NaN.
  d = std::fmod(d, kFullTurnDeg);
  while (d < 0) d += kFullTurnDeg;
  while (d >= kFullTurnDeg) d -= kFullTurnDeg;
  if (std::fabs(d) <= kEqualTol || std::fabs(std::fabs(d) - kFullTurnDeg) <= kEqualTol) return 0;
  return d;
}

double Dist2P(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

bool SameVal(double a, double b) { return std::fabs(a - b) <= kEqualTol; }

bool SamePoint(double x1, double y1, double x2, double y2) {
  return std::fabs(x2 - x1) <= kEqualTol && std::fabs(y2 - y1) <= kEqualTol;
}

double EllipseAngleDeg(double px, double py, double cx, double cy, double /*r*/, double he, double ka) {
  if (!(he > 0)) he = 1;
  double X, Y;
  RotPointDeg(px, py, cx, cy, -ka, X, Y);
  return VecAngleDeg(X - cx, (Y - cy) / he);
}

bool InSegment(double x1, double y1, double x2, double y2, double px, double py, double& d) {
  const double theta = VecAngle(x2 - x1, y2 - y1);
  const double rx = RotX(px, py, x1, y1, -theta);
  const double re = RotX(x2, y2, x1, y1, -theta);
  d = RotY(px, py, x1, y1, -theta) - y1;
  if (x1 - kEqualTol > rx) return false;
  if (re + kEqualTol < rx) return false;
  return true;
}

int CrossLineLine(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2,
                  double by2, double& x, double& y) {
  const bool aVertical = std::fabs(ax1 - ax2) <= kEqualTol;
  const bool bVertical = std::fabs(bx1 - bx2) <= kEqualTol;
  double px, py;
  if (aVertical && bVertical) return 0;
  if (aVertical) {
    const double mb = (by2 - by1) / (bx2 - bx1);
    px = ax1;
    py = (ax1 - bx1) * mb + by1;
  } else if (bVertical) {
    const double ma = (ay2 - ay1) / (ax2 - ax1);
    px = bx1;
    py = (bx1 - ax1) * ma + ay1;
  } else {
    const double ma = (ay2 - ay1) / (ax2 - ax1);
    const double mb = (by2 - by1) / (bx2 - bx1);
    const double ca = ay1 - ma * ax1;
    const double cb = by1 - mb * bx1;
    if (std::fabs(ma - mb) <= kEqualTol) return 0;
    px = (cb - ca) / (ma - mb);
    py = ma * px + ca;
  }
  x = px;
  y = py;
  double da, db;
  const bool onA = InSegment(ax1, ay1, ax2, ay2, px, py, da);
  const bool onB = InSegment(bx1, by1, bx2, by2, px, py, db);
  return onA && onB ? 1 : 2;
}

int CrossLineCircle(double ax1, double ay1, double ax2, double ay2, double cx, double cy, double r,
                    double& x1, double& y1, double& x2, double& y2) {
  const double theta = VecAngle(ax2 - ax1, ay2 - ay1);
  const double ux = ExactCos(theta);
  const double uy = ExactSin(theta);
  const double nx = -ExactSin(theta);
  const double ny = ExactCos(theta);
  const double d = RotY(ax1, ay1, cx, cy, -theta) - cy;
  const double disc = r * r - d * d;
  const double t = std::trunc(disc / kDiscGrid + 0.5) * kDiscGrid;
  if (t < 0) return 0;
  double h;
  int result;
  if (std::fabs(t) <= kEqualTol) {
    h = 0;
    result = 1;
  } else {
    h = std::sqrt(disc);
    result = 2;
  }
  x1 = cx + h * ux + d * nx;
  y1 = cy + h * uy + d * ny;
  x2 = cx - h * ux + d * nx;
  y2 = cy - h * uy + d * ny;
  return result;
}

int CrossLineEllipse(double ax1, double ay1, double ax2, double ay2, double cx, double cy, double r,
                     double he, double t, double& x1, double& y1, double& x2, double& y2) {
  if (std::fabs(r) < kEqualTol) {
    x1 = ax1;
    y1 = ay1;
    x2 = ax2;
    y2 = ay2;
    return 0;
  }
  // Into the ellipse's own frame, where it is the circle of radius r about the origin.
  const double pax = RotX(ax1 - cx, ay1 - cy, 0, 0, -t);
  const double pay = RotY(ax1 - cx, ay1 - cy, 0, 0, -t) / he;
  const double pbx = RotX(ax2 - cx, ay2 - cy, 0, 0, -t);
  const double pby = RotY(ax2 - cx, ay2 - cy, 0, 0, -t) / he;
  double q1x = pax, q1y = pay, q2x = pbx, q2y = pby;
  const int k = CrossLineCircle(pax, pay, pbx, pby, 0, 0, r, q1x, q1y, q2x, q2y);
  // And back.
  x1 = RotX(q1x, q1y * he, 0, 0, t) + cx;
  y1 = RotY(q1x, q1y * he, 0, 0, t) + cy;
  x2 = RotX(q2x, q2y * he, 0, 0, t) + cx;
  y2 = RotY(q2x, q2y * he, 0, 0, t) + cy;
  return k;
}
