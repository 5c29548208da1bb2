// The C library's sin, cos and atan2, replaced by the correctly rounded ones
// for every program this file is linked into (CMake does so on Windows, where
// mingw-w64's come from the x87 unit and differ from the Linux build's). The
// core keeps calling std::sin and friends; it gets these.
#include "platform/exact_math.h"

extern "C" {

double sin(double x) { return platform::ExactSin(x); }
double cos(double x) { return platform::ExactCos(x); }
double atan2(double y, double x) { return platform::ExactAtan2(y, x); }
// The compiler joins sin(x) and cos(x) of one argument into this call.
void sincos(double x, double* s, double* c) {
  *s = platform::ExactSin(x);
  *c = platform::ExactCos(x);
}

}  // extern "C"
