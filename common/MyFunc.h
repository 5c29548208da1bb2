// MyFunc: text and number helpers, and plane geometry.
// Pure standard C++ (sin, cos and atan2 from math/).
// Text is UTF-16; lengths and positions count code units, 0-based.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Tolerances and constants of the geometry (each with its purpose).

// Equal coordinates/angles, degenerate geometry, vertical and parallel tests.
inline constexpr double kEqualTol = 1e-10;
// A vector shorter than this in both components has no direction.
inline constexpr double kZeroVecTol = 1e-14;
// Radians per degree as the system defines it: pi written to 14 decimals / 180.
inline constexpr double kRadPerDeg = 3.14159265358979 / 180.0;
// Full turn as the system defines it (2 pi written to 14 decimals).
inline constexpr double kFullTurn = 6.28318530717958;
// Pi at full double precision (used for the tilt handed to CrossLineEllipse).
inline constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Reading and writing numbers (locale independent).

int32_t Str2Int(const std::u16string& s);
std::u16string Int2Str(int32_t i);
double Str2Dbl(const std::u16string& s);
std::u16string Dbl2Str(double d);

// The buffer Dbl2Chars and Int2Chars write into. Their longest text has 22
// characters ("-1.79769313486231E-308"); the formatter writes its digits in
// whole blocks, so it needs room beyond the text.
inline constexpr size_t kNumberTextMax = 40;
// Dbl2Str and Int2Str into a buffer of kNumberTextMax bytes, without
// allocating (the reply's lines are built from these); return the length.
size_t Dbl2Chars(double d, char* out);
size_t Int2Chars(int32_t i, char* out);

// ---------------------------------------------------------------------------
// Cutting text (0-based, code units).

int32_t StrLen(const std::u16string& s);
std::u16string StrChar(const std::u16string& s, int32_t i);
int32_t StrPos(const std::u16string& sub, const std::u16string& s);
std::u16string SubStrFrom(const std::u16string& s, int32_t i);
std::u16string SubStr(const std::u16string& s, int32_t i, int32_t c);
std::u16string DelSpace(const std::u16string& s);

// ---------------------------------------------------------------------------
// Classifying characters.

bool IsHankaku(const std::u16string& s);
int32_t SurrogateKind(const std::u16string& s);

// ---------------------------------------------------------------------------
// Colours. (The unit's file and keyboard queries: exchange/file_queries.h.)

int32_t RGBValue(int32_t r, int32_t g, int32_t b);

// ---------------------------------------------------------------------------
// Plane geometry. Angles counter-clockwise; radians unless the name says Deg.

double RotX(double x, double y, double cx, double cy, double a);
double RotY(double x, double y, double cx, double cy, double a);
void RotPointDeg(double x, double y, double cx, double cy, double a, double& ox, double& oy);
double VecAngle(double dx, double dy);
double VecAngleDeg(double dx, double dy);
double NormDeg(double d);
double Dist2P(double x1, double y1, double x2, double y2);
bool SameVal(double a, double b);
bool SamePoint(double x1, double y1, double x2, double y2);
double EllipseAngleDeg(double px, double py, double cx, double cy, double r, double he, double ka);
bool InSegment(double x1, double y1, double x2, double y2, double px, double py, double& d);
int CrossLineLine(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2,
                  double by2, double& x, double& y);
int CrossLineCircle(double ax1, double ay1, double ax2, double ay2, double cx, double cy, double r,
                    double& x1, double& y1, double& x2, double& y2);
int CrossLineEllipse(double ax1, double ay1, double ax2, double ay2, double cx, double cy, double r,
                     double he, double t, double& x1, double& y1, double& x2, double& y2);
