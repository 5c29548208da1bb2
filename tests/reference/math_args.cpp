// Arguments of sin, cos and atan2; see math_args.h.
#include "tests/reference/math_args.h"

#include <cmath>

#include "common/MyFunc.h"
#include "tests/reference/drawing_gen.h"

namespace {

// |v| in [2^lo, 2^hi), its binary exponent uniform, random sign. Only exact
// operations (ldexp), so the arguments are the same with every C library.
double LogUniform(GenRng& rng, int lo, int hi) {
  const double v = std::ldexp(rng.Uniform(1, 2), lo + rng.Int(hi - lo));
  return rng.Chance(0.5) ? -v : v;
}

// Binary exponents around 1e-6, 1e-3, 1e3 and 1e7.
constexpr int kExpMicro = -20, kExpMilli = -10, kExpKilo = 10, kExpTenMillion = 24;

}  // namespace

std::vector<double> SinCosArgs(size_t n, uint64_t seed) {
  GenRng rng(seed);
  std::vector<double> args(n);
  for (double& x : args) {
    const int kind = rng.Int(20);
    if (kind < 8) {
      x = rng.Uniform(-720, 720) * kRadPerDeg;
    } else if (kind < 12) {
      constexpr double kScales[] = {10, 100, 1000, 10000};
      const double scale = kScales[rng.Int(4)];
      x = std::trunc(rng.Uniform(-720, 720) * scale) / scale * kRadPerDeg;
    } else if (kind < 14) {
      x = (15.0 * (rng.Int(97) - 48) + LogUniform(rng, -30, -7)) * kRadPerDeg;
    } else if (kind < 17) {
      x = rng.Uniform(0, kFullTurn);
    } else {
      x = rng.Uniform(-360, 360) / 180 * kPi;
    }
  }
  return args;
}

std::vector<std::array<double, 2>> Atan2Args(size_t n, uint64_t seed) {
  GenRng rng(seed);
  std::vector<std::array<double, 2>> args(n);
  for (auto& a : args) {
    const int kind = rng.Int(10);
    if (kind < 6) {
      a = {LogUniform(rng, kExpMicro, kExpTenMillion), LogUniform(rng, kExpMicro, kExpTenMillion)};
    } else if (kind < 8) {
      const double big = LogUniform(rng, kExpMilli, kExpTenMillion);
      const double small = big * LogUniform(rng, -43, kExpMilli);
      a = rng.Chance(0.5) ? std::array<double, 2>{small, big} : std::array<double, 2>{big, small};
    } else {
      const double x1 = rng.Uniform(-1e5, 1e5), y1 = rng.Uniform(-1e5, 1e5);
      a = {(y1 + LogUniform(rng, kExpMicro, kExpKilo)) - y1, (x1 + LogUniform(rng, kExpMicro, kExpKilo)) - x1};
      if (a[0] == 0 && a[1] == 0) a[1] = 1;
    }
  }
  return args;
}
