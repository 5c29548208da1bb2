// Correctly rounded sin, cos and atan2 in double-double arithmetic (about 104
// bits), so that the final rounding to double is the exact value's except in
// cases too rare to meet (distance to a rounding midpoint below 2^-100).
// Only additions, multiplications and divisions of doubles are used, each
// rounded once (the build forbids contraction into fused multiply-adds), so
// the results are the same on every machine and with every C library.
#include "exact_math.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace platform {
namespace {

// ---------------------------------------------------------------------------
// Double-double numbers: hi + lo with |lo| <= ulp(hi) / 2.

struct DD {
  double hi, lo;
};

DD TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

DD FastTwoSum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}

// Dekker's exact product (no fused multiply-add needed). Operands stay far
// below 2^995 here, so the splitting cannot overflow.
DD TwoProd(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double p = a * b;
  const double ca = kSplitter * a, cb = kSplitter * b;
  const double ah = ca - (ca - a), al = a - ah;
  const double bh = cb - (cb - b), bl = b - bh;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD Add(DD a, DD b) {
  DD s = TwoSum(a.hi, b.hi);
  const DD t = TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = FastTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return FastTwoSum(s.hi, s.lo);
}

DD Neg(DD a) { return {-a.hi, -a.lo}; }

DD Mul(DD a, DD b) {
  DD p = TwoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return FastTwoSum(p.hi, p.lo);
}

DD Div(DD a, DD b) {
  const double q1 = a.hi / b.hi;
  DD r = Add(a, Neg(Mul({q1, 0}, b)));
  const double q2 = r.hi / b.hi;
  r = Add(r, Neg(Mul({q2, 0}, b)));
  const double q3 = r.hi / b.hi;
  return Add(FastTwoSum(q1, q2), {q3, 0});
}

DD Horner(const DD* c, int n, DD z) {  // c[0] + c[1] z + ... + c[n-1] z^(n-1)
  DD acc = c[n - 1];
  for (int i = n - 2; i >= 0; --i) acc = Add(Mul(acc, z), c[i]);
  return acc;
}

// ---------------------------------------------------------------------------
// Constants (the nearest double-doubles of the exact values).

constexpr DD kPi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
constexpr DD kPiOver2 = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr double kPiOver4Hi = 0x1.921fb54442d18p-1;
constexpr double kThreePiOver4Hi = 0x1.2d97c7f3321d2p+1;

// sin r = r * S(r^2), cos r = C(r^2) for |r| <= pi/4: Taylor coefficients
// (-1)^j / (2j+1)! and (-1)^j / (2j)!, j = 0..14; the first term left out is
// below 2^-112 of the result.
constexpr DD kSinCoef[15] = {
    {1.0, 0.0},
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
};
constexpr DD kCosCoef[15] = {
    {1.0, 0.0},
    {-0x1.0000000000000p-1, 0.0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd16540p-143},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
};

// atan u = u * A(u^2) for |u| <= 1/32: coefficients (-1)^j / (2j+1), j = 0..11.
constexpr DD kAtanCoef[12] = {
    {1.0, 0.0},
    {-0x1.5555555555555p-2, -0x1.5555555555555p-56},
    {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {-0x1.2492492492492p-3, -0x1.2492492492492p-57},
    {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {-0x1.745d1745d1746p-4, 0x1.745d1745d1746p-59},
    {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
    {-0x1.1111111111111p-4, -0x1.1111111111111p-60},
    {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},
    {-0x1.af286bca1af28p-5, -0x1.af286bca1af28p-59},
    {0x1.8618618618618p-5, 0x1.8618618618618p-59},
    {-0x1.642c8590b2164p-5, -0x1.642c8590b2164p-60},
};

// atan(i / 16), i = 0..16.
constexpr DD kAtanTable[17] = {
    {0.0, 0.0},
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

// The binary fraction of 2/pi, 1280 bits, most significant first: enough for
// the reduction of every finite double (exponents up to 1023 plus 256 bits).
constexpr uint64_t kTwoOverPi[20] = {
    0xa2f9836e4e441529ULL, 0xfc2757d1f534ddc0ULL, 0xdb6295993c439041ULL, 0xfe5163abdebbc561ULL,
    0xb7246e3a424dd2e0ULL, 0x06492eea09d1921cULL, 0xfe1deb1cb129a73eULL, 0xe88235f52ebb4484ULL,
    0xe99c7026b45f7e41ULL, 0x3991d639835339f4ULL, 0x9c845f8bbdf9283bULL, 0x1ff897ffde05980fULL,
    0xef2f118b5a0a6d1fULL, 0x6d367ecf27cb09b7ULL, 0x4f463f669e5fea2dULL, 0x7527bac7ebe5f17bULL,
    0x3d0739f78a5292eaULL, 0x6bfb5fb11f8d5d08ULL, 0x56033046fc7b6babULL, 0xf0cfbc209af4361dULL,
};

uint64_t Bits(double x) {
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

double FromBits(uint64_t u) {
  double x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

double Abs(double x) { return FromBits(Bits(x) & ~(uint64_t{1} << 63)); }
bool SignBit(double x) { return (Bits(x) >> 63) != 0; }
double CopySign(double magnitude, double sign) {
  return FromBits((Bits(magnitude) & ~(uint64_t{1} << 63)) | (Bits(sign) & (uint64_t{1} << 63)));
}
bool IsNaN(double x) { return x != x; }
bool IsInf(double x) { return Abs(x) == std::numeric_limits<double>::infinity(); }

// 64 bits of 2/pi from bit `pos` on (bit 1 is the first after the binary
// point; bits at positions 0 and below, before the point, are zero).
uint64_t TwoOverPiBits(int pos) {
  if (pos + 63 <= 0) return 0;
  if (pos < 1) return TwoOverPiBits(1) >> (1 - pos);
  const int q = pos - 1;
  const int w = q / 64, sh = q % 64;
  const uint64_t a = w < 20 ? kTwoOverPi[w] : 0;
  const uint64_t b = w + 1 < 20 ? kTwoOverPi[w + 1] : 0;
  return sh == 0 ? a : (a << sh) | (b >> (64 - sh));
}

// Splits |x| (finite, above pi/4) into k pi/2 + r with |r| <= pi/4 + tiny:
// returns k mod 4 and r. Exact integer arithmetic on x * 2/pi (Payne-Hanek)
// keeps 192 fraction bits, plenty even for the doubles nearest a multiple
// of pi/2, so r has its full double-double precision for every input.
int Reduce(double ax, DD& r) {
  const uint64_t u = Bits(ax);
  const int biased = static_cast<int>(u >> 52);
  const uint64_t m = (u & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int e = biased - 1075;  // ax = m * 2^e
  // Bits of 2/pi above position e - 1 only add multiples of 4 to x * 2/pi.
  const int s = e - 1;
  uint64_t w[4];
  for (int i = 0; i < 4; ++i) w[i] = TwoOverPiBits(s + 64 * i);
  // p = m * w, five words, most significant first; x * 2/pi = p / 2^254.
  uint64_t p[5];
  unsigned __int128 carry = 0;
  for (int i = 3; i >= 0; --i) {
    const unsigned __int128 t = static_cast<unsigned __int128>(m) * w[i] + carry;
    p[i + 1] = static_cast<uint64_t>(t);
    carry = t >> 64;
  }
  p[0] = static_cast<uint64_t>(carry);
  int k = static_cast<int>((p[1] >> 62) & 3);
  uint64_t f[3] = {(p[1] << 2) | (p[2] >> 62), (p[2] << 2) | (p[3] >> 62), (p[3] << 2) | (p[4] >> 62)};
  bool negative = false;
  if (f[0] >> 63) {  // fraction >= 1/2: the next multiple of pi/2 is nearer
    k = (k + 1) & 3;
    negative = true;
    // 1 - f in 192-bit two's complement.
    uint64_t c = 1;
    for (int i = 2; i >= 0; --i) {
      const uint64_t v = ~f[i] + c;
      c = (c != 0 && v == 0) ? 1 : 0;
      f[i] = v;
    }
  }
  // The fraction as a double-double: six exact 32-bit pieces, all of one sign.
  DD frac = {0, 0};
  double scale = 0x1p-32;
  for (int i = 0; i < 3; ++i) {
    frac = Add(frac, {static_cast<double>(f[i] >> 32) * scale, 0});
    scale *= 0x1p-32;
    frac = Add(frac, {static_cast<double>(f[i] & 0xFFFFFFFFu) * scale, 0});
    scale *= 0x1p-32;
  }
  r = Mul(frac, kPiOver2);
  if (negative) r = Neg(r);
  return k;
}

DD SinKernel(DD r) { return Mul(r, Horner(kSinCoef, 15, Mul(r, r))); }
DD CosKernel(DD r) { return Horner(kCosCoef, 15, Mul(r, r)); }

double Round(DD v) { return v.hi + v.lo; }

}  // namespace

double ExactSin(double x) {
  if (IsNaN(x) || IsInf(x)) return x - x;
  const double ax = Abs(x);
  if (ax < 0x1p-26) return x;  // sin x = x (1 - x^2/6 ...) rounds to x
  DD r = {ax, 0};
  int k = 0;
  if (ax > kPiOver4Hi) k = Reduce(ax, r);
  DD v = (k & 1) ? CosKernel(r) : SinKernel(r);
  if (k & 2) v = Neg(v);
  const double result = Round(v);
  return SignBit(x) ? -result : result;
}

double ExactCos(double x) {
  if (IsNaN(x) || IsInf(x)) return x - x;
  const double ax = Abs(x);
  if (ax < 0x1p-27) return 1.0;  // 1 - x^2/2 rounds to 1
  DD r = {ax, 0};
  int k = 0;
  if (ax > kPiOver4Hi) k = Reduce(ax, r);
  DD v = (k & 1) ? SinKernel(r) : CosKernel(r);
  if (((k + 1) & 2) != 0) v = Neg(v);  // k = 1, 2: negative
  return Round(v);
}

double ExactAtan2(double y, double x) {
  if (IsNaN(x) || IsNaN(y)) return x + y;
  const bool xNegative = SignBit(x);
  const double ay = Abs(y), ax = Abs(x);
  // The special values of C's atan2.
  if (ay == 0) return xNegative ? CopySign(kPi.hi, y) : CopySign(0.0, y);
  if (ax == 0) return CopySign(kPiOver2.hi, y);
  if (IsInf(ay)) return CopySign(IsInf(ax) ? (xNegative ? kThreePiOver4Hi : kPiOver4Hi) : kPiOver2.hi, y);
  if (IsInf(ax)) return xNegative ? CopySign(kPi.hi, y) : CopySign(0.0, y);

  // atan(num / den) with num <= den; the octant is restored afterwards.
  const bool swapped = ay > ax;
  double num = swapped ? ax : ay;
  double den = swapped ? ay : ax;
  const int eNum = static_cast<int>(Bits(num) >> 52);  // biased exponents
  const int eDen = static_cast<int>(Bits(den) >> 52);  // (0 for subnormals)
  DD a;
  if (eDen - eNum > 64) {
    // The quotient is below 2^-63: atan t = t (1 - t^2/3 ...) rounds like t.
    a = {num / den, 0};
  } else {
    // Scale both by one power of two so that den lies in [1, 2): exact, and
    // num stays above 2^-65, far from the subnormal range.
    const int shift = 1023 - (eDen == 0 ? 1 : eDen);
    const int half = shift / 2;
    const double s1 = FromBits(static_cast<uint64_t>(1023 + half) << 52);
    const double s2 = FromBits(static_cast<uint64_t>(1023 + shift - half) << 52);
    num = num * s1 * s2;
    den = den * s1 * s2;
    const DD t = Div({num, 0}, {den, 0});
    const int i = static_cast<int>(t.hi * 16 + 0.5);
    const double c = i / 16.0;
    // atan t = atan c + atan((t - c) / (1 + t c)), |(t - c) / (1 + t c)| <= 1/32.
    const DD q = Div(Add(t, {-c, 0}), Add({1, 0}, Mul(t, {c, 0})));
    a = Add(kAtanTable[i], Mul(q, Horner(kAtanCoef, 12, Mul(q, q))));
  }
  if (swapped) a = Add(kPiOver2, Neg(a));
  if (xNegative) a = Add(kPi, Neg(a));
  return CopySign(Round(a), y);
}

}  // namespace platform
