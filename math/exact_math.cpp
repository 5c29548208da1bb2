// Correctly rounded sin, cos and atan2. A quick evaluation (tables and short
// polynomials, error below 2^-65 of the result) settles the rounding in all
// but about one case in 250; the rest is decided by a double-double
// evaluation (error about 2^-100), whose rounding is the exact value's except
// in cases too rare to meet. Only additions, multiplications and divisions of
// doubles are used, each rounded once (the build forbids contraction into
// fused multiply-adds), so the results are the same on every machine and
// with every C library.
#include "math/exact_math.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace math {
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

struct SinCosRow {
  DD s, c;
};

// sin and cos of i / 64, i = 0..51.
constexpr SinCosRow kSinCos64[52] = {
    {{0.0, 0.0}, {0x1.0000000000000p+0, 0.0}},
    {{0x1.fffaaaaeeeed5p-7, -0x1.2ab639a9f0776p-63}, {0x1.fff000155549fp-1, 0x1.28a28a03a5ef3p-55}},
    {{0x1.ffeaaaeeee86fp-6, -0x1.cd406fb224ae2p-60}, {0x1.ffc00155527d3p-1, -0x1.3b54492d89b5bp-55}},
    {{0x1.7fdc01032fba9p-5, -0x1.599bdf46e997ap-59}, {0x1.ff7006bfdf99fp-1, -0x1.8b3b560648d5fp-56}},
    {{0x1.ffaaaeeed4edbp-5, -0x1.2d16d32684b69p-59}, {0x1.ff0015549f4d3p-1, 0x1.328387b99426fp-55}},
    {{0x1.3facb12d1755bp-4, -0x1.921915299468bp-58}, {0x1.fe7034129ef6fp-1, -0x1.cbf4337c96f97p-57}},
    {{0x1.7f701032550e4p-4, 0x1.afc2d1800501ap-60}, {0x1.fdc06bf7e6b9bp-1, 0x1.31902b535f8dbp-55}},
    {{0x1.bf1b78568391dp-4, 0x1.e91841dea4cc8p-58}, {0x1.fcf0c800e99b1p-1, 0x1.ea3d786d186acp-57}},
    {{0x1.feaaeee86ee36p-4, -0x1.afcb2bcc6f03bp-59}, {0x1.fc015527d5bd3p-1, 0x1.b68f35094efb8p-55}},
    {{0x1.1f0d3d7afceafp-3, -0x1.6ef95099769a5p-57}, {0x1.faf22263c4bd3p-1, -0x1.52ace133a2769p-58}},
    {{0x1.3eb312c5d66cbp-3, 0x1.47d666b66cb91p-57}, {0x1.f9c340a7cc428p-1, 0x1.c5b6b063b7462p-55}},
    {{0x1.5e44fcfa126f3p-3, -0x1.6f443063f89b6p-57}, {0x1.f874c2e1eecf6p-1, -0x1.c6514e1332b16p-55}},
    {{0x1.7dc102fbaf2b5p-3, 0x1.5ab50e23c97c3p-59}, {0x1.f706bdf9ece1cp-1, -0x1.698c80c36dcb4p-55}},
    {{0x1.9d252d0cec312p-3, 0x1.9c43d80b1137dp-58}, {0x1.f57948cff6797p-1, 0x1.e3a0d3e03b1d4p-57}},
    {{0x1.bc6f84edc6199p-3, 0x1.9c1a56a7b0cabp-57}, {0x1.f3cc7c3b3d16ep-1, -0x1.21a3ad28a3494p-57}},
    {{0x1.db9e15fb5a5d0p-3, -0x1.32e20d6cc6fc2p-57}, {0x1.f20073086649fp-1, 0x1.b940416c1984bp-56}},
    {{0x1.faaeed4f31577p-3, -0x1.15d88508e32b8p-57}, {0x1.f01549f7deea1p-1, 0x1.d3c1e99e5cafdp-55}},
    {{0x1.0cd00cef36436p-2, -0x1.9fb0a0c93e2b4p-56}, {0x1.ee0b1fbc0f11cp-1, -0x1.bfd2380bbc3b1p-59}},
    {{0x1.1c37d64c6b876p-2, 0x1.46076fe0dcff4p-56}, {0x1.ebe214f76efa8p-1, -0x1.02f9f12ba543ep-55}},
    {{0x1.2b8ddc43eb49fp-2, 0x1.1553899f2d807p-57}, {0x1.e99a4c3a7cd83p-1, -0x1.2264b1bc53ce8p-55}},
    {{0x1.3ad129769d3d8p-2, 0x1.03d550487839ap-63}, {0x1.e733ea0193d40p-1, -0x1.6428b3546ce13p-55}},
    {{0x1.4a00c9b0f3d20p-2, 0x1.823ba6bb08eadp-56}, {0x1.e4af14b2a449cp-1, -0x1.68ca02e8a6833p-55}},
    {{0x1.591bc9fa2f597p-2, 0x1.7c74bac3fe0cbp-57}, {0x1.e20bf49acd6c1p-1, -0x1.660aec7ef636bp-58}},
    {{0x1.682138a38d7f7p-2, -0x1.d889202444aadp-56}, {0x1.df4ab3ebd875ep-1, -0x1.e2d8a7e6736c4p-55}},
    {{0x1.7710255764214p-2, -0x1.6ead7314bb6cep-57}, {0x1.dc6b7eb995912p-1, 0x1.4b364776dcd35p-58}},
    {{0x1.85e7a12826949p-2, 0x1.8a40e9b5face0p-56}, {0x1.d96e82f71a9dcp-1, 0x1.ff61bd5d2039dp-55}},
    {{0x1.94a6be9f546c5p-2, -0x1.69ce13e683f58p-56}, {0x1.d653f073e4040p-1, -0x1.76236434bec37p-55}},
    {{0x1.a34c91cc50ccap-2, -0x1.a310e3b50cecdp-58}, {0x1.d31bf8d8d7c06p-1, 0x1.e60dd3089cbddp-56}},
    {{0x1.b1d8305321617p-2, -0x1.ae242cb99f519p-56}, {0x1.cfc6cfa52ad9fp-1, 0x1.8b5b5508f2a0dp-55}},
    {{0x1.c048b17b140a3p-2, 0x1.19fe6757e9fa7p-57}, {0x1.cc54aa2b2972ep-1, 0x1.4ee162ba83a98p-57}},
    {{0x1.ce9d2e3d4a51fp-2, -0x1.2fc8a12dae298p-57}, {0x1.c8c5bf8ce1a84p-1, 0x1.ab3d1a1590123p-56}},
    {{0x1.dcd4c15329c9ap-2, 0x1.0d4c6e171fd9ap-56}, {0x1.c51a48b8b175ep-1, -0x1.1bbb43b9aa880p-57}},
    {{0x1.eaee8744b05f0p-2, -0x1.789b43c9b027dp-58}, {0x1.c1528065b7d50p-1, -0x1.892111312e828p-55}},
    {{0x1.f8e99e76abc97p-2, 0x1.9d950af2d00a3p-58}, {0x1.bd6ea310294f5p-1, 0x1.31bbcc88c109dp-56}},
    {{0x1.0362939c69955p-1, -0x1.2d8cd78397b01p-55}, {0x1.b96eeef58840ep-1, 0x1.45a3cc78fade0p-58}},
    {{0x1.0a4021e9e1001p-1, -0x1.6f643a13914f6p-55}, {0x1.b553a410c104ep-1, 0x1.8ff7947027a15p-58}},
    {{0x1.110d0c4b69c3bp-1, 0x1.d918998809981p-55}, {0x1.b11d04162a4c6p-1, 0x1.1dd561efbc0c2p-56}},
    {{0x1.17c8e5f2eedb0p-1, 0x1.35e57102e2488p-57}, {0x1.accb526f69de5p-1, 0x1.8fb6a8dd6b6ccp-55}},
    {{0x1.1e7343236574cp-1, 0x1.22a3fa4f41d5ap-56}, {0x1.a85ed4373e02dp-1, 0x1.9be06385ec792p-57}},
    {{0x1.250bb93788bbbp-1, 0x1.ea3d02457bccep-56}, {0x1.a3d7d0352bdcfp-1, -0x1.68dbaeca19669p-55}},
    {{0x1.2b91dea88421ep-1, -0x1.fa371db216ab0p-55}, {0x1.9f368ed912f85p-1, -0x1.1d200c5791606p-55}},
    {{0x1.32054b148bc4fp-1, 0x1.f6b42095a135bp-55}, {0x1.9a7b5a36a6514p-1, 0x1.722cfcc9fa7a9p-55}},
    {{0x1.386597456282bp-1, -0x1.10fada93b07a8p-56}, {0x1.95a67e00cb1fdp-1, -0x1.0befda21f862dp-55}},
    {{0x1.3eb25d36cd53ap-1, -0x1.be570e1570fc0p-58}, {0x1.90b84784ddaf7p-1, -0x1.0feb10ab93b87p-56}},
    {{0x1.44eb381cf386bp-1, -0x1.3ed6c1e6a5505p-55}, {0x1.8bb105a5dc900p-1, 0x1.863e03e9474c1p-55}},
    {{0x1.4b0fc46aab761p-1, 0x1.0da05738cc59cp-61}, {0x1.869108d77a6c6p-1, 0x1.338ffe2bfe9ddp-56}},
    {{0x1.511f9fd7b351cp-1, -0x1.5c0e861c48831p-55}, {0x1.8158a31916d5dp-1, -0x1.de8b90b8228dep-57}},
    {{0x1.571a6966d59b3p-1, 0x1.c843b4d0fb197p-58}, {0x1.7c0827f09e54fp-1, -0x1.c73d6d72aee68p-57}},
    {{0x1.5cffc16bf8f0dp-1, 0x1.96cb370eb578ap-55}, {0x1.769fec655211fp-1, -0x1.827d5cf8c68c5p-57}},
    {{0x1.62cf49921ac79p-1, -0x1.edd9855b6241ap-55}, {0x1.712046fa77678p-1, 0x1.425b0a5029c81p-55}},
    {{0x1.6888a4e134b2fp-1, -0x1.6b7d37644d5e6p-55}, {0x1.6b898fa9efb5dp-1, 0x1.15ac786ccf4b2p-56}},
    {{0x1.6e2b77c40bde1p-1, -0x1.0e729857fad53p-56}, {0x1.65dc1fdeb8cbap-1, -0x1.97c1b47337c77p-58}},
};
// atan(i / 64), i = 0..64.
constexpr DD kAtan64[65] = {
    {0.0, 0.0},
    {0x1.fff555bbb729bp-7, -0x1.220c39d4dff50p-61},
    {0x1.ffd55bba97625p-6, -0x1.5ec431444912cp-60},
    {0x1.7fb818430da2ap-5, -0x1.86ef8f794f105p-63},
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
    {0x1.3f59f0e7c559dp-4, 0x1.ac4ce285df847p-58},
    {0x1.7ee182602f10fp-4, -0x1.cfb654c0c3d98p-58},
    {0x1.be39ebe6f07c3p-4, 0x1.f7b8f29a05987p-58},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.1e1fafb043727p-3, -0x1.b485914dacf8cp-59},
    {0x1.3d6eee8c6626cp-3, 0x1.61a3b0ce9281bp-57},
    {0x1.5c9811e3ec26ap-3, -0x1.054ab2c010f3dp-58},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
    {0x1.9a6a8e96c8626p-3, 0x1.cf601e7b4348ep-59},
    {0x1.b90d7529260a2p-3, 0x1.17b10d2e0e5abp-61},
    {0x1.d77d5df205736p-3, 0x1.c648d1534597ep-57},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.09dc597d86362p-2, 0x1.62e47390cb865p-56},
    {0x1.18bf5a30bf178p-2, 0x1.30ca4748b1bf9p-57},
    {0x1.278372057ef46p-2, -0x1.077cdd36dfc81p-56},
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
    {0x1.44aa436c2af0ap-2, -0x1.5d5e43c55b3bap-56},
    {0x1.530ad9951cd4ap-2, -0x1.2566480884082p-57},
    {0x1.614840309cfe2p-2, -0x1.a725715711f00p-56},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.7d5604b63b3f7p-2, 0x1.69c885c2b249ap-56},
    {0x1.8b24d394a1b25p-2, 0x1.b6d0ba3748fa8p-56},
    {0x1.98cd5454d6b18p-2, 0x1.9e6c988fd0a77p-56},
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
    {0x1.b3a911da65c6cp-2, 0x1.ae187b1ca5040p-56},
    {0x1.c0db4c94ec9f0p-2, -0x1.cc1ce70934c34p-56},
    {0x1.cde53432c1351p-2, -0x1.a2cfa4418f1adp-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.e77eb7f175a34p-2, 0x1.0e53dc1bf3435p-56},
    {0x1.f40dd0b541418p-2, -0x1.a3992dc382a23p-57},
    {0x1.0039c73c1a40cp-1, -0x1.b32c949c9d593p-55},
    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56},
    {0x1.0c6145b5b43dap-1, 0x1.974fa13b5404fp-58},
    {0x1.1255d9bfbd2a9p-1, -0x1.2bdaee1c0ee35p-58},
    {0x1.1835a88be7c13p-1, 0x1.c621cec00c301p-55},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.23b71e2cc9e6ap-1, 0x1.c421c9f38224ep-57},
    {0x1.2958e59308e31p-1, -0x1.09e73b0c6c087p-56},
    {0x1.2ee628406cbcap-1, 0x1.c5d5e9ff0cf8dp-55},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
    {0x1.39c391cd4171ap-1, -0x1.2304331d8bf46p-55},
    {0x1.3f13fb89e96f4p-1, 0x1.ecf8b492644f0p-56},
    {0x1.445065b795b56p-1, -0x1.f76d0163f79c8p-56},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.4e8de5bb6ec04p-1, 0x1.4a33dbeb3796cp-55},
    {0x1.538f57b89061fp-1, -0x1.1bb74abda520cp-55},
    {0x1.587d81f732fbbp-1, -0x1.5e5c9d8c5a950p-56},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
    {0x1.6220d115d7b8ep-1, -0x1.2b785350ee8c1p-57},
    {0x1.66d663923e087p-1, -0x1.6ea6febe8bbbap-56},
    {0x1.6b798920b3d99p-1, -0x1.a80386188c50ep-55},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.748978fba8e0fp-1, 0x1.7b2a6165884a1p-59},
    {0x1.78f6bbd5d315ep-1, 0x1.406a089803740p-55},
    {0x1.7d528289fa093p-1, 0x1.560821e2f3aa9p-55},
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
    {0x1.85d69576cc2c5p-1, 0x1.6b66e7fc8b8c3p-57},
    {0x1.89ff5ff57f1f8p-1, -0x1.55b9a5e177a1bp-55},
    {0x1.8e17aa99cc05ep-1, -0x1.ec182ab042f61p-56},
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
  // The fraction as a double-double: shift its leading one to the top, then
  // the first 53 bits are exact in one double and the next 64 round into a
  // second (106 bits or more, all that a double-double holds).
  int lz = 0;
  while (lz < 128 && f[0] == 0) {  // whole words first
    f[0] = f[1];
    f[1] = f[2];
    f[2] = 0;
    lz += 64;
  }
  if (f[0] == 0) {
    r = {0, 0};  // not reached: no double is that close to a multiple of pi/2
    return k;
  }
  const int sh = __builtin_clzll(f[0]);
  const uint64_t top = sh == 0 ? f[0] : (f[0] << sh) | (f[1] >> (64 - sh));
  const uint64_t next = sh == 0 ? f[1] : (f[1] << sh) | (f[2] >> (64 - sh));
  lz += sh;
  const double hi = static_cast<double>(top >> 11);                       // 53 bits, exact
  const double lo = static_cast<double>(((top & 0x7FF) << 53) | (next >> 11)) * 0x1p-64;
  const double unit = FromBits(static_cast<uint64_t>(1023 - 53 - lz) << 52);  // 2^-(53 + lz)
  const DD frac = FastTwoSum(hi * unit, lo * unit);
  r = Mul(frac, kPiOver2);
  if (negative) r = Neg(r);
  return k;
}

// The same for |x| < 2^20, faster: Cody and Waite's reduction with pi/2 in
// four pieces, the first two short enough (33 bits) that k times them is
// exact. What cancels is cancelled exactly; the rest is carried in
// double-double at the scale of k 2^-69, so r keeps some 96 bits even for the
// doubles nearest a multiple of pi/2.
constexpr double kMediumLimit = 0x1p20;
int ReduceMedium(double ax, DD& r) {
  constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
  constexpr double kP1 = 0x1.921fb54400000p+0, kP2 = 0x1.0b4611a600000p-34;
  constexpr double kP3 = 0x1.3198a2e037073p-69, kP4 = 0x1.129024e088a68p-123;
  constexpr double kRound = 0x1.8p52;  // adding and subtracting it rounds to an integer
  const double kd = (ax * kTwoOverPi + kRound) - kRound;
  const double t = ax - kd * kP1;  // both steps exact
  const DD s = TwoSum(t, -(kd * kP2));
  const DD p3 = TwoProd(kd, kP3);
  r = Add(Add(s, Neg(p3)), {-(kd * kP4), 0});
  return static_cast<int>(static_cast<int64_t>(kd) & 3);
}

DD SinKernel(DD r) { return Mul(r, Horner(kSinCoef, 15, Mul(r, r))); }
DD CosKernel(DD r) { return Horner(kCosCoef, 15, Mul(r, r)); }

double Round(DD v) { return v.hi + v.lo; }

// The double nearest to v when an error of `relErr` of v cannot change it.
bool RoundingIsSafe(DD v, double relErr, double& out) {
  const double eps = Abs(v.hi) * relErr;
  const double up = v.hi + (v.lo + eps);
  const double down = v.hi + (v.lo - eps);
  if (up != down) return false;
  out = up;
  return true;
}

// Bound of the quick evaluations' error relative to the result (their error
// stays below 2^-65; the rest is room).
constexpr double kQuickError = 0x1p-62;

// sin r or cos r for |r| <= pi/4 + tiny: r = a + b with a = i/64 from the
// table and |b| <= 1/128, sin(a + b) = S + C b + (S (cos b - 1) + C (sin b - b)),
// cos(a + b) = C - S b + (C (cos b - 1) - S (sin b - b)).
bool QuickSinCos(DD r, bool cosine, double& out) {
  const bool negativeR = r.hi < 0;
  const DD ar = negativeR ? Neg(r) : r;
  const int i = static_cast<int>(ar.hi * 64 + 0.5);
  const DD b = TwoSum(ar.hi - i / 64.0, ar.lo);  // the difference is exact
  const double z = b.hi * b.hi;
  const double sinbMinusB =
      b.hi * z * (-1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040 + z * (1.0 / 362880)))) - 0.5 * z * b.lo;
  const double cosbMinus1 = z * (-0.5 + z * (1.0 / 24 + z * (-1.0 / 720 + z * (1.0 / 40320)))) - b.hi * b.lo;
  const SinCosRow& row = kSinCos64[i];
  DD v;
  if (cosine) {
    v = Add(row.c, Neg(Mul(row.s, b)));
    v = Add(v, {row.c.hi * cosbMinus1 - row.s.hi * sinbMinusB, 0});
  } else {
    v = Add(row.s, Mul(row.c, b));
    v = Add(v, {row.s.hi * cosbMinus1 + row.c.hi * sinbMinusB, 0});
    if (negativeR) v = Neg(v);
  }
  return RoundingIsSafe(v, kQuickError, out);
}

// atan2 for num <= den, den in [1, 2), num above 2^-65: t = num/den = c + ...
// with c = i/64, atan t = atan c + atan u, u = (t - c) / (1 + t c), |u| <= 1/128.
bool QuickAtan(double num, double den, bool swapped, bool xNegative, double& out) {
  const double th = num / den;
  const DD p = TwoProd(th, den);
  const double tl = ((num - p.hi) - p.lo) / den;  // t = th + tl
  const int i = static_cast<int>(th * 64 + 0.5);
  const double c = i / 64.0;
  const DD numer = TwoSum(th - c, tl);  // the difference is exact
  const DD tc = TwoProd(th, c);
  const DD denom = Add({1.0, 0}, {tc.hi, tc.lo + tl * c});
  const double uh = numer.hi / denom.hi;
  const DD rem = Add(numer, Neg(Mul({uh, 0}, denom)));
  const double ul = rem.hi / denom.hi;
  const double z = uh * uh;
  const double tail = uh * z * (-1.0 / 3 + z * (1.0 / 5 + z * (-1.0 / 7 + z * (1.0 / 9)))) - z * ul;
  DD a = Add(kAtan64[i], TwoSum(uh, ul));
  a = Add(a, {tail, 0});
  if (swapped) a = Add(kPiOver2, Neg(a));
  if (xNegative) a = Add(kPi, Neg(a));
  return RoundingIsSafe(a, kQuickError, out);
}

}  // namespace

double ExactSin(double x) {
  if (IsNaN(x) || IsInf(x)) return x - x;
  const double ax = Abs(x);
  if (ax < 0x1p-26) return x;  // sin x = x (1 - x^2/6 ...) rounds to x
  DD r = {ax, 0};
  int k = 0;
  if (ax > kPiOver4Hi) k = ax < kMediumLimit ? ReduceMedium(ax, r) : Reduce(ax, r);
  double result;
  if (!QuickSinCos(r, (k & 1) != 0, result)) result = Round((k & 1) ? CosKernel(r) : SinKernel(r));
  if (k & 2) result = -result;
  return SignBit(x) ? -result : result;
}

double ExactCos(double x) {
  if (IsNaN(x) || IsInf(x)) return x - x;
  const double ax = Abs(x);
  if (ax < 0x1p-27) return 1.0;  // 1 - x^2/2 rounds to 1
  DD r = {ax, 0};
  int k = 0;
  if (ax > kPiOver4Hi) k = ax < kMediumLimit ? ReduceMedium(ax, r) : Reduce(ax, r);
  double result;
  if (!QuickSinCos(r, (k & 1) == 0, result)) result = Round((k & 1) ? SinKernel(r) : CosKernel(r));
  return ((k + 1) & 2) != 0 ? -result : result;  // k = 1, 2: negative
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
    double quick;
    if (QuickAtan(num, den, swapped, xNegative, quick)) return CopySign(quick, y);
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

}  // namespace math
