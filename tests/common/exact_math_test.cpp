// The one sin, cos and atan2 of every target: correctly rounded, bit for bit,
// special values included. (The MPFR comparison on a million arguments per
// function is tests/math.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "math/exact_math.h"

namespace {

// Compares the sine, cosine and arctangent of math/exact_math.h with expected doubles, with no
// tolerance at any point. A text table holds arguments and results as hexadecimal bit patterns;
// FromHex turns them into doubles and Bits turns results back into integers, so a mismatch in the
// last bit fails. Arguments pass through Opaque on their way into the functions. Zeros of cosine
// and special values are checked apart from the table.
double FromHex(const std::string& h) {
  const uint64_t u = std::stoull(h, nullptr, 16);
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

uint64_t Bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

// Keeps the compiler from evaluating a call at compile time.
double Opaque(double d) {
  volatile double v = d;
  return v;
}

TEST(ExactMath, CorrectlyRoundedOnTheTable) {
  std::ifstream in(std::string(K418_TEST_DATA_DIR) + "/math/exact_math_cases.txt");
  ASSERT_TRUE(in) << "missing tests/data/math/exact_math_cases.txt";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string f, a, b, c;
    fields >> f >> a >> b;
    if (f == "atan2") {
      fields >> c;
      const double y = FromHex(a), x = FromHex(b), want = FromHex(c);
      ASSERT_EQ(Bits(math::ExactAtan2(Opaque(y), Opaque(x))), Bits(want)) << line;
    } else {
      const double x = FromHex(a), want = FromHex(b);
      // The remaining rows are taken as cos; their third field is the expected result, where atan2
      // has its second argument.
      const double got = f == "sin" ? math::ExactSin(Opaque(x)) : math::ExactCos(Opaque(x));
      ASSERT_EQ(Bits(got), Bits(want)) << line;
    }
    ++checked;
  }
  // Without this count, a table that opens but is empty or cut short would pass.
  EXPECT_GT(checked, 1500);
}

// The double nearest pi/2 lies about 6.1e-17 below it, and the cosine there is that gap, not 0.
// The double for pi lies twice as far below pi, so the sine has the same digits with exponent -53
// instead of -54.
TEST(ExactMath, NearTheZerosOfCosine) {
  // The x87 unit's cos(pi/2) is 6.1230317691118863e-17.
  EXPECT_EQ(math::ExactCos(Opaque(0x1.921fb54442d18p+0)), 0x1.1a62633145c07p-54);
  EXPECT_EQ(math::ExactSin(Opaque(0x1.921fb54442d18p+1)), 0x1.1a62633145c07p-53);
}

TEST(ExactMath, SpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double pi = 0x1.921fb54442d18p+1, halfPi = 0x1.921fb54442d18p+0;
  // Plain == takes -0.0 and 0.0 as equal, so checks on the sign of a zero compare bits.
  EXPECT_EQ(Bits(math::ExactSin(Opaque(-0.0))), Bits(-0.0));
  EXPECT_EQ(math::ExactCos(Opaque(-0.0)), 1.0);
  EXPECT_EQ(math::ExactSin(Opaque(5e-324)), 5e-324);
  EXPECT_TRUE(std::isnan(math::ExactSin(Opaque(inf))));
  EXPECT_TRUE(std::isnan(math::ExactCos(Opaque(-inf))));
  EXPECT_TRUE(std::isnan(math::ExactCos(Opaque(std::nan("")))));
  // Signed zeros reach atan2 from the exchange file ("-0").
  EXPECT_EQ(Bits(math::ExactAtan2(Opaque(0.0), Opaque(0.0))), Bits(0.0));
  EXPECT_EQ(Bits(math::ExactAtan2(Opaque(-0.0), Opaque(0.0))), Bits(-0.0));
  EXPECT_EQ(math::ExactAtan2(Opaque(0.0), Opaque(-0.0)), pi);
  EXPECT_EQ(math::ExactAtan2(Opaque(-0.0), Opaque(-0.0)), -pi);
  EXPECT_EQ(math::ExactAtan2(Opaque(-0.0), Opaque(-5.0)), -pi);
  EXPECT_EQ(math::ExactAtan2(Opaque(3.0), Opaque(-0.0)), halfPi);
  EXPECT_EQ(math::ExactAtan2(Opaque(-3.0), Opaque(0.0)), -halfPi);
  EXPECT_EQ(math::ExactAtan2(Opaque(inf), Opaque(-inf)), 0x1.2d97c7f3321d2p+1);
  EXPECT_EQ(math::ExactAtan2(Opaque(-inf), Opaque(inf)), -0x1.921fb54442d18p-1);
  EXPECT_EQ(math::ExactAtan2(Opaque(1.0), Opaque(-inf)), pi);
  EXPECT_EQ(Bits(math::ExactAtan2(Opaque(-1.0), Opaque(inf))), Bits(-0.0));
  EXPECT_EQ(math::ExactAtan2(Opaque(1.0), Opaque(1.0)), 0x1.921fb54442d18p-1);
  EXPECT_TRUE(std::isnan(math::ExactAtan2(Opaque(std::nan("")), Opaque(1.0))));
}

}  // namespace
