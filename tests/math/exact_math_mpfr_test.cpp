// The exact sin, cos and atan2 (math/) against MPFR's correctly rounded ones on
// a million arguments each in the ranges the tool uses (tests/reference/
// math_args), and on hard cases: arguments whose exact result lies within
// 2^-16 of a unit in the last place of a rounding midpoint (found by the
// disabled FindHardCases below). Prints how often the C library misrounds
// the same arguments, for comparison. K418_MATH_ARGS sets another count.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "math/exact_math.h"
#include "tests/reference/math_args.h"

namespace {

// Arguments per function (at least a million, as the comparison promises).
constexpr size_t kDefaultArgs = 1000000;

size_t ArgCount() {
  const char* v = std::getenv("K418_MATH_ARGS");
  return v != nullptr ? std::strtoull(v, nullptr, 10) : kDefaultArgs;
}

uint64_t Bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

double FromHex(const std::string& h) {
  const uint64_t u = std::stoull(h, nullptr, 16);
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// Correctly rounded results (53-bit MPFR numbers, rounded to nearest).
class Mpfr {
 public:
  Mpfr() {
    mpfr_init2(a_, 53);
    mpfr_init2(b_, 53);
    mpfr_init2(r_, 53);
  }
  ~Mpfr() {
    mpfr_clear(a_);
    mpfr_clear(b_);
    mpfr_clear(r_);
  }
  double Sin(double x) {
    mpfr_set_d(a_, x, MPFR_RNDN);
    mpfr_sin(r_, a_, MPFR_RNDN);
    return mpfr_get_d(r_, MPFR_RNDN);
  }
  double Cos(double x) {
    mpfr_set_d(a_, x, MPFR_RNDN);
    mpfr_cos(r_, a_, MPFR_RNDN);
    return mpfr_get_d(r_, MPFR_RNDN);
  }
  double Atan2(double y, double x) {
    mpfr_set_d(a_, y, MPFR_RNDN);
    mpfr_set_d(b_, x, MPFR_RNDN);
    mpfr_atan2(r_, a_, b_, MPFR_RNDN);
    return mpfr_get_d(r_, MPFR_RNDN);
  }

 private:
  mpfr_t a_, b_, r_;
};

// Keeps the compiler from folding the C library's calls.
double Opaque(double d) {
  volatile double v = d;
  return v;
}

struct Tally {
  size_t args = 0, exactWrong = 0, libcWrong = 0;
  std::string firstWrong;
};

void Report(const char* name, const Tally& t) {
  std::printf("%-6s %zu arguments: exact_math misrounds %zu, the C library %zu (%.3f %%)\n", name, t.args,
              t.exactWrong, t.libcWrong, 100.0 * static_cast<double>(t.libcWrong) / static_cast<double>(t.args));
  testing::Test::RecordProperty(std::string(name) + "_libc_misrounded", std::to_string(t.libcWrong));
}

template <typename Want, typename Exact, typename Libc>
void Count(Tally& t, const std::string& arg, Want want, Exact exact, Libc libc) {
  const double w = want();
  ++t.args;
  if (Bits(exact()) != Bits(w)) {
    if (t.exactWrong++ == 0) t.firstWrong = arg;
  }
  if (Bits(libc()) != Bits(w)) ++t.libcWrong;
}

std::string Hex(double d) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(Bits(d)));
  return buf;
}

TEST(ExactMathMpfr, SinAndCosOfTheToolsAngles) {
  Mpfr m;
  Tally s, c;
  for (double x : SinCosArgs(ArgCount(), 1)) {
    Count(s, Hex(x), [&] { return m.Sin(x); }, [&] { return math::ExactSin(x); },
          [&] { return std::sin(Opaque(x)); });
    Count(c, Hex(x), [&] { return m.Cos(x); }, [&] { return math::ExactCos(x); },
          [&] { return std::cos(Opaque(x)); });
  }
  Report("sin", s);
  Report("cos", c);
  EXPECT_EQ(s.exactWrong, 0u) << "first: sin " << s.firstWrong;
  EXPECT_EQ(c.exactWrong, 0u) << "first: cos " << c.firstWrong;
}

TEST(ExactMathMpfr, Atan2OfCoordinateDifferences) {
  Mpfr m;
  Tally t;
  for (const auto& a : Atan2Args(ArgCount(), 2)) {
    Count(t, Hex(a[0]) + " " + Hex(a[1]), [&] { return m.Atan2(a[0], a[1]); },
          [&] { return math::ExactAtan2(a[0], a[1]); }, [&] { return std::atan2(Opaque(a[0]), Opaque(a[1])); });
  }
  Report("atan2", t);
  EXPECT_EQ(t.exactWrong, 0u) << "first: atan2 " << t.firstWrong;
}

// tests/data/math/hard_cases.txt: "sin X", "cos X", "atan2 Y X" (bits in hex).
TEST(ExactMathMpfr, HardCases) {
  std::ifstream in(std::string(K418_TEST_DATA_DIR) + "/math/hard_cases.txt");
  ASSERT_TRUE(in) << "missing tests/data/math/hard_cases.txt";
  Mpfr m;
  Tally t;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string fn, a, b;
    f >> fn >> a >> b;
    const double x = FromHex(a);
    if (fn == "sin") {
      Count(t, line, [&] { return m.Sin(x); }, [&] { return math::ExactSin(x); }, [&] { return std::sin(Opaque(x)); });
    } else if (fn == "cos") {
      Count(t, line, [&] { return m.Cos(x); }, [&] { return math::ExactCos(x); }, [&] { return std::cos(Opaque(x)); });
    } else {
      const double y = x, xx = FromHex(b);
      Count(t, line, [&] { return m.Atan2(y, xx); }, [&] { return math::ExactAtan2(y, xx); },
            [&] { return std::atan2(Opaque(y), Opaque(xx)); });
    }
  }
  Report("hard", t);
  EXPECT_GT(t.args, 100u);
  EXPECT_EQ(t.exactWrong, 0u) << "first: " << t.firstWrong;
}

// Distance of the exact value of `v` (computed to 200 bits) from the nearest
// rounding midpoint of doubles, in units in the last place.
double MidpointDistance(mpfr_t v) {
  mpfr_t r, mid, d;
  mpfr_inits2(200, mid, d, static_cast<mpfr_ptr>(nullptr));
  mpfr_init2(r, 53);
  mpfr_set(r, v, MPFR_RNDZ);  // the double below |v|
  const double lo = mpfr_get_d(r, MPFR_RNDZ);
  const double ulp = std::nextafter(std::fabs(lo), INFINITY) - std::fabs(lo);
  mpfr_set_d(mid, std::fabs(lo) + 0.0, MPFR_RNDN);
  mpfr_add_d(mid, mid, ulp / 2, MPFR_RNDN);
  mpfr_abs(d, v, MPFR_RNDN);
  mpfr_sub(d, d, mid, MPFR_RNDN);
  const double dist = std::fabs(mpfr_get_d(d, MPFR_RNDN)) / ulp;
  mpfr_clears(r, mid, d, static_cast<mpfr_ptr>(nullptr));
  return dist;
}

// Writes the hard cases of K418_HARD_SCAN arguments per function to stdout:
//   K418_HARD_SCAN=30000000 test_math --gtest_filter='*FindHardCases'
//     --gtest_also_run_disabled_tests > cases
TEST(ExactMathMpfr, DISABLED_FindHardCases) {
  const char* v = std::getenv("K418_HARD_SCAN");
  const size_t n = v != nullptr ? std::strtoull(v, nullptr, 10) : 1000000;
  constexpr double kHard = 0x1p-16;  // within this many ulp of a midpoint
  mpfr_t a, b, r;
  mpfr_inits2(200, a, b, r, static_cast<mpfr_ptr>(nullptr));
  for (double x : SinCosArgs(n, 7)) {
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_sin(r, a, MPFR_RNDN);
    if (MidpointDistance(r) < kHard) std::printf("sin %s\n", Hex(x).c_str());
    mpfr_cos(r, a, MPFR_RNDN);
    if (MidpointDistance(r) < kHard) std::printf("cos %s\n", Hex(x).c_str());
  }
  for (const auto& p : Atan2Args(n, 8)) {
    mpfr_set_d(a, p[0], MPFR_RNDN);
    mpfr_set_d(b, p[1], MPFR_RNDN);
    mpfr_atan2(r, a, b, MPFR_RNDN);
    if (MidpointDistance(r) < kHard) std::printf("atan2 %s %s\n", Hex(p[0]).c_str(), Hex(p[1]).c_str());
  }
  mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace
