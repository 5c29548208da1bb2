// Arguments of sin, cos and atan2 as the tool meets them, for the MPFR test,
// the Linux/Windows digest and the benchmark. The same seed gives the same
// arguments everywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Radians: degrees in [-720, 720] (uniform, and with one to four decimals as
// files write them; near multiples of 15 degrees) times the radians-per-degree
// constant; angles of atan2 in [0, full turn); tilts ka / 180 * pi.
std::vector<double> SinCosArgs(size_t n, uint64_t seed);

// (y, x): coordinate differences of magnitude 2^-20 to 2^24 (1e-6 to 1.7e7),
// either sign,
// independent, nearly along an axis, or the difference of two coordinates.
// Generated with exact operations only.
std::vector<std::array<double, 2>> Atan2Args(size_t n, uint64_t seed);
