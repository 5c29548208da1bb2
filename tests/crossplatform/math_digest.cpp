// Prints a digest of what the build computes for the numeric functions a
// reply depends on, over the arguments of tests/reference/math_args (the ones
// the MPFR test checks on Linux): sin, cos, atan2, sqrt, fmod, trunc, floor,
// and Dbl2Str / Str2Dbl. The Windows test stage compares the Linux build's
// lines with the Windows build's: equal digests, equal bits.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/MyFunc.h"
#include "math/exact_math.h"
#include "tests/reference/math_args.h"

namespace {

// FNV-1a over the bits of each result.
struct Digest {
  uint64_t h = 0xcbf29ce484222325ULL;
  void Add(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    for (int i = 0; i < 8; ++i) {
      h ^= (u >> (8 * i)) & 0xFF;
      h *= 0x100000001b3ULL;
    }
  }
  void Add(const std::u16string& s) {
    for (char16_t c : s) Add(static_cast<double>(c));
  }
};

// Keeps the compiler from folding a call with constant arguments.
double Opaque(double d) {
  volatile double v = d;
  return v;
}

void Print(const char* name, size_t n, const Digest& d) {
  std::printf("%-8s %zu %016llx\n", name, n, static_cast<unsigned long long>(d.h));
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::vector<double> angles = SinCosArgs(n, 1);
  const std::vector<std::array<double, 2>> pairs = Atan2Args(n, 2);
  Digest sn, cs, at, sq, fm, tr, fl, text;
  for (double x : angles) {
    sn.Add(math::ExactSin(Opaque(x)));
    cs.Add(math::ExactCos(Opaque(x)));
    const double deg = x / kRadPerDeg;
    fm.Add(std::fmod(Opaque(deg * 1e3), 360.0));
    tr.Add(std::trunc(Opaque(deg * 1e3)));
    fl.Add(std::floor(Opaque(deg * 1e3)));
    const std::u16string s = Dbl2Str(deg);
    text.Add(s);
    text.Add(Str2Dbl(s));
  }
  for (const auto& p : pairs) {
    at.Add(math::ExactAtan2(Opaque(p[0]), Opaque(p[1])));
    sq.Add(std::sqrt(Opaque(p[0] * p[0] + p[1] * p[1])));
  }
  Print("sin", n, sn);
  Print("cos", n, cs);
  Print("atan2", n, at);
  Print("sqrt", n, sq);
  Print("fmod", n, fm);
  Print("trunc", n, tr);
  Print("floor", n, fl);
  Print("numtext", n, text);
  return 0;
}
