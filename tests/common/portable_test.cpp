// The stand-ins of common/portable.h (used where the standard library lacks
// the double forms of to_chars and from_chars, as in the WebAssembly build)
// against the standard library's own, on values of every kind: random bit
// patterns, short decimals as drawings hold them, integers, huge and tiny
// magnitudes, and the texts the readers see.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/portable.h"

namespace {

// Both tests draw on this one list. The generator's seed is fixed, so a failure comes back on
// every run of the same build, though the distributions may give other numbers under another
// standard library.
std::vector<double> Values() {
  // The literal 9007199254740993.0 lies halfway between two doubles and rounds to 2^53, so its
  // product is exactly 2^55. The last entry is the largest subnormal, just below min().
  std::vector<double> v = {0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 1e-7, 1e-5, 123456.0, 1e15, 1e16, 1e17, 1e21, 1e22, 1e23,
                           9007199254740992.0, 9007199254740993.0 * 4, 17025.0, 17024.999943720944, 255730.123,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(), 5e-324, 2.2250738585072009e-308};
  std::mt19937_64 rng(418);
  for (int i = 0; i < 20000; ++i) {
    double d;
    uint64_t bits = rng();
    std::memcpy(&d, &bits, sizeof d);
    // Random bits with all exponent bits set are infinities or NaNs and are dropped, so the list
    // may come out slightly shorter than the loop count.
    if (std::isfinite(d)) v.push_back(d);
  }
  std::uniform_real_distribution<double> coord(-1e6, 1e6);
  std::uniform_int_distribution<int> places(0, 9), power(-30, 30);
  for (int i = 0; i < 20000; ++i) {
    const double scale = std::pow(10.0, places(rng));
    // With scale 100, 1234.5678 becomes 123457 and then 1234.57, the double nearest a short
    // decimal.
    v.push_back(std::round(coord(rng) * scale) / scale);
    v.push_back(coord(rng) * std::pow(10.0, power(rng)));
    v.push_back(std::round(coord(rng)) * std::pow(10.0, places(rng) + 10));
  }
  // The magnitudes of drawings, log-uniform, and the doubles at and beside
  // powers of two (where the gap to the next double down halves).
  std::uniform_real_distribution<double> decade(-3, 15);
  for (int i = 0; i < 40000; ++i) v.push_back(std::pow(10.0, decade(rng)));
  // Below a power of two the doubles lie twice as dense: 1.0 has neighbours 1 + 2^-52 and 1 -
  // 2^-53. Shortest digits found with equal gaps on both sides would go wrong there; 3 * p has
  // equal gaps for contrast.
  for (int e = -12; e < 52; ++e) {
    const double p = std::ldexp(1.0, e);
    v.insert(v.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), 3 * p, std::nextafter(3 * p, 0.0)});
  }
  return v;
}

// to_chars writes no terminator, so the text ends at r.ptr. A failure becomes "?", which makes two
// failures compare equal.
std::string Text(std::to_chars_result r, const char* buf) {
  return r.ec == std::errc() ? std::string(buf, static_cast<const char*>(r.ptr)) : "?";
}

TEST(Portable, ShortestAndPrecisionFormsMatchTheStandardLibrary) {
  // The shortest fixed form of the tiniest values needs over 320 characters, mostly zeros after
  // the point, and max() needs 309 digits.
  char a[500], b[500];
  int failures = 0;
  for (double v : Values()) {
    for (const bool fixed : {false, true}) {
      const std::string mine = Text(k418::portable_detail::ShortestToChars(a, a + sizeof a, v, fixed), a);
      const std::string lib = Text(fixed ? std::to_chars(b, b + sizeof b, v, std::chars_format::fixed)
                                         : std::to_chars(b, b + sizeof b, v), b);
      // The counter rises only on a mismatch, and it goes on rising after the ten reported ones.
      if (mine != lib && failures++ < 10) ADD_FAILURE() << (fixed ? "fixed " : "shortest ") << lib << " vs " << mine;
    }
    // Scientific with 14 and general with 15 both mean 15 significant digits.
    for (auto [fmt, precision] : {std::pair{std::chars_format::scientific, 14}, std::pair{std::chars_format::general, 15},
                                  std::pair{std::chars_format::fixed, 1}, std::pair{std::chars_format::fixed, 2}}) {
      if (std::fabs(v) > 1e30 && fmt == std::chars_format::fixed) continue;
      const std::string mine = Text(k418::portable_detail::PrintfToChars(a, a + sizeof a, v, fmt, precision), a);
      const std::string lib = Text(std::to_chars(b, b + sizeof b, v, fmt, precision), b);
      if (mine != lib && failures++ < 10) ADD_FAILURE() << "precision " << precision << ": " << lib << " vs " << mine;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(Portable, ReadingMatchesTheStandardLibrary) {
  // strtod alone would accept "+1" and " 1" and read "0x10" as 16, while from_chars rejects the
  // first two and stops at the x. "1e" must read 1 and leave the e unread.
  std::vector<std::string> texts = {"0", "-0", "1", "1.", ".5", "-.5", "1e5", "1E-5", "1e", "1e+", "1.5e+3x", "+1",
                                    "", "-", ".", "e5", "inf", "-Infinity", "nan", "1e400", "-1e400", "1e-400",
                                    "4.9e-324", "17024.999943720944", "0000123.4500", "1.2.3", " 1", "0x10",
                                    "123456789012345678901234567890", "2.2250738585072011e-308"};
  char buf[64];
  for (double v : Values()) {
    texts.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    texts.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6).ptr);
  }
  int failures = 0;
  for (const std::string& t : texts) {
    // Both start at the same value, so a text such as "", which leaves lib at 7, also requires
    // mine to be untouched.
    double mine = 7, lib = 7;
    const auto m = k418::portable_detail::StrtodFromChars(t.data(), t.data() + t.size(), mine);
    const auto l = std::from_chars(t.data(), t.data() + t.size(), lib);
    // Error code, stopping point and value must all agree. Bits tell -0 from 0, while NaNs match
    // whatever their payload.
    const bool same = m.ec == l.ec && m.ptr == l.ptr &&
                      (std::isnan(mine) ? std::isnan(lib) : k418::BitCast<uint64_t>(mine) == k418::BitCast<uint64_t>(lib));
    if (!same && failures++ < 10)
      ADD_FAILURE() << '"' << t << "\": std " << lib << " (" << (l.ptr - t.data()) << ", " << static_cast<int>(l.ec)
                    << ") vs " << mine << " (" << (m.ptr - t.data()) << ", " << static_cast<int>(m.ec) << ")";
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
