// Correctly rounded sine, cosine and arc tangent, written in plain double
// arithmetic so that every compiler and every C library gives the same bits.
// The C libraries differ: mingw-w64's sin/cos/atan2 use the x87 unit (wrong
// by up to 3e-5 relative near the zeros of sin and cos, e.g. cos(pi/2)), and
// glibc's are not always correctly rounded either (about one argument in a
// thousand of the tool's angles). Every target calls these by name, so the
// Linux and the Windows build compute the same bits.
#pragma once

namespace math {

// Each returns the double nearest to the exact value (ties to even), with the
// special values of C's sin, cos and atan2 (signed zeros, infinities, NaN).
double ExactSin(double x);
double ExactCos(double x);
double ExactAtan2(double y, double x);

}  // namespace math
