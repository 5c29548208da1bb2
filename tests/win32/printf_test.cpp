// The C library's printf of the Windows build is mingw-w64's own (C99, exact
// decimal expansion, ties to even), not the system DLL's, which rounds ties
// away from zero and writes three exponent digits: "%.14e" must read as on
// Linux, and agree with std::to_chars, wherever a number is formatted.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

std::string Printf14e(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", d);
  return buf;
}

std::string ToChars14e(double d) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 14);
  return std::string(buf, r.ptr);
}

TEST(Printf, TiesGoToEvenOnTheExactValue) {
  // 16 significant digits ending in 5, exact in binary.
  EXPECT_EQ(Printf14e(123456789012344.5), "1.23456789012344e+14");
  EXPECT_EQ(Printf14e(123456789012345.5), "1.23456789012346e+14");
  EXPECT_EQ(Printf14e(-0.0), "-0.00000000000000e+00");
  EXPECT_EQ(Printf14e(1e-300), "1.00000000000000e-300");
  EXPECT_EQ(Printf14e(0.1), "1.00000000000000e-01");
}

TEST(Printf, AgreesWithToChars) {
  std::mt19937_64 rng(418);
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (d != d || d - d != 0) continue;  // NaN and infinities are written differently
    ASSERT_EQ(Printf14e(d), ToChars14e(d)) << bits;
  }
}

}  // namespace
